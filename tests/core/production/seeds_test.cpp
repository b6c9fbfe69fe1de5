/*
 * Checks the seed lot register: expiry flags, form checks, building and labelling a lot, listing,
 * counting uses, and the actions that save. The flag, form and list functions work on plain
 * records and, where dates matter, a fixed day, while the deletion guard and the actions go
 * through store::Collections over a TempStore. Lots are tied to cultures and sowings by the
 * semenceId those records carry: uses are counted from it, and a lot that is still referenced
 * cannot be deleted.
 */
#include "core/production/seeds.h"

#include <gtest/gtest.h>

#include "../temp_store.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::production;
using jardinor::testing::TempStore;

namespace {

constexpr const char* kToday = "2025-03-15";

// The id doubles as the tail of the code, so lot("0009", ...) has code SEM-0009 and the next
// number can be predicted.
Record lot(std::string id, std::string expiry, std::string statut = "Disponible") {
  return Record{{"id", id},        {"code", "SEM-" + id}, {"espece", "Tomate"},      {"variete", "Mongal F1"},
                {"numeroLot", ""}, {"statut", statut},    {"datePeremption", expiry}};
}

TEST(SeedExpiry, Flags) {
  struct Case {
    const char* expiry;
    const char* statut;
    bool expired, soon, green;
  };
  // The warning window runs from today to day 60, both included. An expired lot no longer counts
  // as expiring soon. Expiry goes by the date alone, so an exhausted lot is still flagged as
  // expired.
  const Case cases[] = {
      {"2025-03-15", "Disponible", false, true, true},   // expiring today: not expired yet
      {"2025-03-14", "Disponible", true, false, false},  // yesterday: expired, badge no longer green
      {"2025-05-14", "Disponible", false, true, true},   // D + 60
      {"2025-05-15", "Disponible", false, false, true},  // D + 61
      {"", "Disponible", false, false, true},           {"2025-03-14", "Épuisé", true, false, false},
  };
  for (const auto& c : cases) {
    Record l = lot("1", c.expiry, c.statut);
    EXPECT_EQ(seed_expired(l, kToday), c.expired) << c.expiry;
    EXPECT_EQ(seed_expiring_soon(l, kToday), c.soon) << c.expiry;
    EXPECT_EQ(seed_badge_green(l, kToday), c.green) << c.expiry;
  }
}

TEST(SeedSave, ChecksInOrder) {
  // Applies the changes to a new form that passes as it is, so a refusal can only come from the
  // listed fields.
  auto form = [](std::initializer_list<std::pair<const char*, Record>> changes) {
    Record f = new_seed_form(kToday);
    for (const auto& [k, v] : changes) f[k] = v;
    return f;
  };
  struct Case {
    const char* name;
    Record form;
    std::optional<std::string> want;
  };
  // The negativeQuantity case also sets a rate of 101, and the quantity message wins, so quantity
  // is checked before the rate. A rate of exactly 100 is accepted, and so is an expiry on the day
  // of purchase; one day earlier is refused.
  const Case cases[] = {
      {"defaults", form({}), std::nullopt},
      {"negativeQuantity", form({{"quantite", -1}, {"tauxGermination", 101}}), "Quantité invalide."},
      {"rate100", form({{"tauxGermination", 100}}), std::nullopt},
      {"rate101", form({{"tauxGermination", 101}}), "Le taux de germination va de 0 à 100 %."},
      {"rateMinus1", form({{"tauxGermination", -1}}), "Le taux de germination va de 0 à 100 %."},
      {"futurePurchase", form({{"dateAchat", "2025-03-16"}}), "Date d’achat dans le futur."},
      {"expiryDayBefore", form({{"dateAchat", "2025-03-10"}, {"datePeremption", "2025-03-09"}}),
       "La péremption doit suivre l’achat."},
      {"expirySameDay", form({{"dateAchat", "2025-03-10"}, {"datePeremption", "2025-03-10"}}), std::nullopt},
      {"noPurchaseAnyExpiry", form({{"dateAchat", ""}, {"datePeremption", "2001-01-01"}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_seed_save(c.form, kToday), c.want) << c.name;
}

TEST(SeedSave, RecordsAndStatus) {
  Record f = new_seed_form(kToday);
  f["variete"] = "  Roma VF ";
  f["fournisseur"] = " Agro Niamey ";
  f["numeroLot"] = " A12 ";
  f["quantite"] = "250";
  // Building the lot trims the text fields, turns the typed "250" into a number and takes the code
  // after SEM-0009.
  Record made = build_new_seed_lot(f, {lot("0009", "")}, "id1", "2025-03-15T08:00:00.000Z");
  EXPECT_EQ(made["code"], "SEM-0010");
  EXPECT_EQ(made["variete"], "Roma VF");
  EXPECT_EQ(made["fournisseur"], "Agro Niamey");
  EXPECT_EQ(made["numeroLot"], "A12");
  EXPECT_EQ(made["quantite"], 250.0);
  EXPECT_EQ(new_seed_message(made), "Lot de semences SEM-0010 enregistré.");
  EXPECT_EQ(seed_option_label(made), "SEM-0010 · Roma VF · lot A12");
  // With no variety the label falls back to the species, and with no lot number that part is
  // dropped instead of ending in a bare "lot".
  made["variete"] = "";
  made["numeroLot"] = "";
  EXPECT_EQ(seed_option_label(made), "SEM-0010 · Tomate");

  // The time of the change is passed in and stored in updatedAt, so the test can compare it
  // exactly.
  Record spent = set_seed_status(made, "Épuisé", "2025-03-16T08:00:00.000Z");
  EXPECT_EQ(spent["statut"], "Épuisé");
  EXPECT_EQ(spent["updatedAt"], "2025-03-16T08:00:00.000Z");
  EXPECT_EQ(seed_status_message(spent, "Épuisé"), "SEM-0010 marqué épuisé.");
  EXPECT_EQ(seed_status_message(spent, "Disponible"), "SEM-0010 de nouveau disponible.");
  // French number format: a comma for the decimals and U+202F, a narrow no-break space, between
  // thousands. An ordinary space would not match.
  EXPECT_EQ(seed_quantity_text(Record{{"quantite", 1250.5}, {"unite", "g"}}), "1\u202F250,5 g");
}

TEST(SeedList, ExpiryOrderFilterAndSearch) {
  Collection lots = {lot("1", ""), lot("2", "2025-06-01"), lot("3", "2025-04-01", "Épuisé"), lot("4", "2025-04-01")};
  lots[1]["fournisseur"] = "Semencier Sahel";
  // The results are positions in lots, nearest expiry first. Lots 3 and 4 share 2025-04-01 and
  // come out in their original order.
  EXPECT_EQ(filter_seed_lots(lots, "", "Tous"), (std::vector<std::size_t>{2, 3, 1, 0}));
  EXPECT_EQ(filter_seed_lots(lots, "", "Disponibles"), (std::vector<std::size_t>{3, 1, 0}));
  EXPECT_EQ(filter_seed_lots(lots, "", "Épuisés"), (std::vector<std::size_t>{2}));
  // The search ignores case and surrounding spaces, and it covers the supplier, the one field here
  // that contains this word.
  EXPECT_EQ(filter_seed_lots(lots, " SAHEL ", "Tous"), (std::vector<std::size_t>{1}));
}

TEST(SeedUses, TilesAndDeletionGuard) {
  TempStore s;
  // A finished culture still counts as a use, because the lot must stay traceable afterwards.
  // Culture d names no lot and adds to no count, so lot 1 has two uses, one culture and one
  // sowing, and the total is three.
  Collection cycles = {Record{{"id", "c"}, {"semenceId", "1"}, {"statut", "Terminée"}}, Record{{"id", "d"}}};
  Collection sowings = {Record{{"id", "s"}, {"semenceId", "1"}}, Record{{"id", "t"}, {"semenceId", "2"}}};
  store::write_collection(*s.kv, keys::cultures, cycles);
  store::write_collection(*s.kv, keys::pepiniere, sowings);
  store::Collections data(*s.kv);
  EXPECT_EQ(seed_lot_deletion_refusal(data, "1"),
            "Lot utilisé par une culture ou une pépinière : suppression refusée (traçabilité).");
  EXPECT_EQ(seed_lot_deletion_refusal(data, "9"), std::nullopt);
  auto counts = seed_use_counts(cycles, sowings);
  EXPECT_EQ(counts["1"], 2u);
  EXPECT_EQ(counts["2"], 1u);

  Collection lots = {lot("1", "2025-03-14"), lot("2", "2025-04-01"), lot("3", "2025-03-14", "Épuisé")};
  lots[2]["espece"] = "Oignon";
  // Availability goes by status alone, so the expired lot 1 is one of the two. The species tile
  // also takes in exhausted lots: onion exists just on lot 3 and still brings the count to 2.
  SeedTiles t = seed_tiles(lots, cycles, sowings, kToday);
  EXPECT_EQ(t.disponibles, 2u);
  EXPECT_EQ(t.especes, 2u);
  EXPECT_EQ(t.perimes, 1u);  // the exhausted expired lot counts in neither
  EXPECT_EQ(t.peremption_proche, 1u);
  EXPECT_EQ(t.utilisations, 3u);
}

// The register's actions end to end on a real store: a new lot at the head
// with its code, a refusal that writes nothing, the status buttons, and the
// deletion guard that keeps a used lot.
TEST(SeedActions, SaveStatusAndDeleteThroughTheStore) {
  TempStore s;
  store::Collections data(*s.kv);
  Record form = new_seed_form(kToday);
  form["espece"] = "Oignon";
  form["quantite"] = 2.5;
  form["tauxGermination"] = 85;
  auto first = save_seed_lot(data, form, "", kToday);
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.message, "Lot de semences SEM-0001 enregistré.");
  // Saving the same form again without an id creates a second lot instead of updating the first.
  // It goes in at the head, so lots[0] is the newer SEM-0002.
  ASSERT_TRUE(save_seed_lot(data, form, "", kToday).ok);
  auto lots = store::read_collection(*s.kv, keys::semences);
  ASSERT_EQ(lots.size(), 2u);
  EXPECT_EQ(text_of(lots[0], "code"), "SEM-0002");
  const std::string used = text_of(lots[1], "id"), unused = text_of(lots[0], "id");

  Record bad = form;
  bad["tauxGermination"] = 120;
  // The id of an existing lot is passed this time. A refused edit leaves the form open, so the
  // entry can be corrected, and the stored lots stay as they were.
  auto refusal = save_seed_lot(data, bad, used, kToday);
  EXPECT_FALSE(refusal.ok);
  EXPECT_FALSE(refusal.close_form);
  EXPECT_EQ(refusal.message, "Le taux de germination va de 0 à 100 %.");
  EXPECT_EQ(store::read_collection(*s.kv, keys::semences), lots);

  EXPECT_EQ(set_seed_lot_status(data, used, "Épuisé").message, "SEM-0001 marqué épuisé.");
  EXPECT_EQ(set_seed_lot_status(data, used, "Disponible").message, "SEM-0001 de nouveau disponible.");

  store::write_collection(*s.kv, keys::pepiniere, Collection{Record{{"id", "s"}, {"semenceId", used}}});
  // The sowing was written directly to the store, so the held collections must be dropped or the
  // deletion guard could miss it. One sowing, with no culture, is enough to keep the lot.
  data.forget_all();
  EXPECT_EQ(delete_seed_lot(data, used).message,
            "Lot utilisé par une culture ou une pépinière : suppression refusée (traçabilité).");
  EXPECT_EQ(delete_seed_lot(data, unused).message, "Lot supprimé.");
  ASSERT_EQ(store::read_collection(*s.kv, keys::semences).size(), 1u);
}

}  // namespace
