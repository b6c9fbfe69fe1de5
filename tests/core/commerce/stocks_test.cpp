/*
 * Checks the stock register: creating, editing and deleting lines, recording movements, and the
 * texts its screens show. Tests that save work on a TempStore through Held, which runs an action
 * on the collections and then copies both lists again, so expectations can compare the held lists
 * with what is stored. The central rule is that a line's balance equals the outcome of its
 * movements, and expect_register_consistent replays them to prove it. Actions must therefore go
 * through the local wrappers, or the copied lists would be out of date.
 */
#include "core/commerce/stocks.h"

#include <gtest/gtest.h>

#include <map>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::TempStore;

namespace {

// The fields not set here keep the defaults of StockForm.
StockForm form(const char* produit, const char* quantite, const char* unite = "kg") {
  StockForm f;
  f.produit = produit;
  f.quantite = quantite;
  f.unite = unite;
  return f;
}

// The two lists of the register, and the register as a screen holds it: each
// action runs on the held collections, then the lists are read again.
struct StockBook {
  Collection stocks;
  // Newest first: index 0 is the latest movement, and the replay below walks the list backwards.
  Collection mouvements;
};
// Reads straight from the store and bypasses the held collections, so a difference between memory
// and storage shows up.
StockBook read_stock_book(const store::KvStore& kv) {
  return StockBook{store::read_collection_plain(kv, keys::stocks), store::read_collection_plain(kv, keys::mouvements)};
}
// The inherited lists are copies of the held collections. Each refresh replaces them, so a
// reference to one of their records must not be used across an action.
struct Held : StockBook {
  store::Collections data;
  explicit Held(store::KvStore& kv) : data(kv) { refresh(); }
  // Hands its argument back so that a wrapper can act, refresh and return in one expression. The
  // argument is evaluated before the body runs, so the lists are read after the action has
  // finished.
  ActionResult refresh(ActionResult r = {}) {
    stocks = *data.get(keys::stocks);
    mouvements = *data.get(keys::mouvements);
    return r;
  }
};
// The qualified call selects the function under test, which works on the collections and not on
// Held.
ActionResult save_stock_line(Held& b, const StockForm& f, std::string_view id = {}) {
  return b.refresh(commerce::save_stock_line(b.data, f, id));
}
ActionResult record_movement(Held& b, std::string_view id, const MovementForm& f) {
  return b.refresh(commerce::record_movement(b.data, id, f));
}
ActionResult delete_stock_line(Held& b, std::string_view id) { return b.refresh(commerce::delete_stock_line(b.data, id)); }

// Every line's movements, replayed oldest first, chain their balances and
// end on the line's balance; every movement names an existing line.
void expect_register_consistent(const StockBook& b) {
  std::map<std::string, double> running;
  for (auto it = b.mouvements.rbegin(); it != b.mouvements.rend(); ++it) {
    const std::string id = text_of(*it, "stockId");
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(find_by_id(b.stocks, id), nullptr) << "movement on a missing line";
    // A line's first movement must start from 0, because a nonzero initial quantity is itself
    // recorded as an entry.
    double before = running.count(id) ? running[id] : 0;
    EXPECT_DOUBLE_EQ(number_of(*it, "avant"), before) << text_of(*it, "motif");
    double q = number_of(*it, "quantite");
    std::string type = text_of(*it, "type");
    // For an adjustment the quantity is the new balance, not a difference. Entry 10, exit 4,
    // adjustment 5 gives 10, 6, 5.
    double expected = type == "Entrée" ? before + q : type == "Sortie" ? before - q : q;
    EXPECT_DOUBLE_EQ(number_of(*it, "apres"), expected);
    EXPECT_FALSE(text_of(*it, "motif").empty());
    running[id] = number_of(*it, "apres");
  }
  for (const Record& line : b.stocks) {
    // A line without movements must have balance 0.
    double balance = running.count(text_of(line, "id")) ? running[text_of(line, "id")] : 0;
    EXPECT_DOUBLE_EQ(number_of(line, "quantite"), balance) << text_of(line, "code");
    EXPECT_GE(number_of(line, "quantite"), 0);
  }
}

// A line created with 0 gets no movement and can be deleted; one created with 12,5 starts with an
// entry from 0 to 12.5, and that history blocks its deletion.
TEST(StockLine, InitialQuantityDecidesMovementAndDeletion) {
  TempStore s;
  Held b(*s.kv);
  ActionResult r = save_stock_line(b, form("  Oignon violet ", "0"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Article créé");
  EXPECT_EQ(b.stocks[0]["code"], "STK-0001");
  EXPECT_EQ(b.stocks[0]["produit"], "Oignon violet");
  EXPECT_TRUE(b.mouvements.empty());

  ASSERT_TRUE(save_stock_line(b, form("NPK 15-15-15", "12,5", "sacs")).ok);
  ASSERT_EQ(b.mouvements.size(), 1u);
  // Refers to the copied list, so it is used up before the next action replaces that list.
  const Record& m = b.mouvements[0];
  EXPECT_EQ(m["type"], "Entrée");
  EXPECT_EQ(m["motif"], "Stock initial");
  EXPECT_EQ(m["avant"], 0);
  EXPECT_EQ(m["apres"], 12.5);
  EXPECT_EQ(m["stockCode"], "STK-0002");
  EXPECT_EQ(m["createdAt"], b.stocks[0]["createdAt"]);
  EXPECT_EQ(read_stock_book(*s.kv).stocks, b.stocks);
  EXPECT_EQ(read_stock_book(*s.kv).mouvements, b.mouvements);

  // The newest line comes first, so index 0 is the NPK line with a history and index 1 the onion
  // line without one.
  r = delete_stock_line(b, text_of(b.stocks[0], "id"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Suppression refusée : cet article possède un historique");
  EXPECT_EQ(b.stocks.size(), 2u);
  r = delete_stock_line(b, text_of(b.stocks[1], "id"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Article supprimé");
  EXPECT_EQ(store::read_collection_plain(*s.kv, keys::stocks).size(), 1u);
  expect_register_consistent(b);
}

TEST(StockLine, BadFormInputIsRefusedAndStoresNothing) {
  TempStore s;
  Held b(*s.kv);
  // An empty quantity is refused, unlike an explicit 0, and a product name made of spaces counts
  // as missing.
  for (auto f : {form("Tomate", "abc"), form("Tomate", "-1"), form("   ", "3"), form("Tomate", "")}) {
    ActionResult r = save_stock_line(b, f);
    EXPECT_EQ(r.message, "Vérifiez le produit et les quantités.") << f.quantite;
    EXPECT_FALSE(r.close_form);
  }
  StockForm threshold = form("Tomate", "3");
  threshold.seuilAlerte = "-0,5";
  EXPECT_EQ(save_stock_line(b, threshold).message, "Vérifiez le produit et les quantités.");
  EXPECT_TRUE(b.stocks.empty());
  // The key itself is absent, which shows that no refusal wrote even an empty list.
  EXPECT_FALSE(s.kv->get(keys::stocks).has_value());
}

TEST(StockLine, EditKeepsBalanceAndUnit) {
  TempStore s;
  Held b(*s.kv);
  ASSERT_TRUE(save_stock_line(b, form("Tomate", "0")).ok);
  // A copy, because the edits below replace the list it comes from.
  const Record created = b.stocks[0];
  const std::string id = text_of(created, "id");

  StockForm edit = stock_form_from(created);
  // The unit is locked even though this line has balance 0 and no movement yet.
  edit.unite = "caisses";
  EXPECT_EQ(save_stock_line(b, edit, id).message,
            "Changement d’unité interdit : créez une nouvelle fiche pour éviter une incohérence d’historique.");
  // Rebuilt from the record to drop the refused unit change.
  edit = stock_form_from(created);
  edit.quantite = "500";  // the field is shown but never changes the balance
  edit.produit = "Tomate ronde";
  edit.seuilAlerte = "10";
  ActionResult r = save_stock_line(b, edit, id);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Fiche article modifiée");
  EXPECT_EQ(b.stocks[0]["quantite"], 0);
  EXPECT_EQ(b.stocks[0]["produit"], "Tomate ronde");
  EXPECT_EQ(b.stocks[0]["seuilAlerte"], 10);
  for (const char* kept : {"id", "code", "createdAt"}) EXPECT_EQ(b.stocks[0][kept], created[kept]);
  EXPECT_EQ(save_stock_line(b, edit, "gone").message, "Article introuvable");
  // Editing a line adds nothing to its history.
  EXPECT_TRUE(b.mouvements.empty());
}

struct MoveCase {
  // Becomes the test name suffix, so it must be unique and free of spaces and punctuation.
  const char* name;
  double balance;
  const char* type;
  const char* quantite;
  const char* motif;
  const char* refusal;  // "" when accepted
  // Read for accepted cases only; refused ones leave them at 0.
  double recorded = 0, avant = 0, apres = 0;
};

class Movements : public ::testing::TestWithParam<MoveCase> {};

// Runs one movement on a line whose starting balance comes from the case. A refusal must leave
// both the held lists and the stored texts unchanged; an accepted movement must agree with the
// line, the store and the replay.
TEST_P(Movements, BeforeAndAfterAlwaysMatchTheBalance) {
  const auto& c = GetParam();
  TempStore s;
  Held b(*s.kv);
  ASSERT_TRUE(save_stock_line(b, form("Oignon", model::js_number(c.balance).c_str())).ok);
  // Both stored texts are joined so that one comparison covers both keys. An absent movement list
  // counts as empty text.
  const std::string stored_before = *s.kv->get(keys::stocks) + s.kv->get(keys::mouvements).value_or("");
  // Copies just the two lists of the Held; a reference would follow the refresh and compare the
  // lists with themselves.
  const StockBook before = static_cast<const StockBook&>(b);
  ActionResult r = record_movement(b, text_of(b.stocks[0], "id"), MovementForm{c.type, c.quantite, c.motif});
  // Tests the first character: an empty string means that the movement is accepted.
  if (*c.refusal) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.refusal);
    EXPECT_EQ(b.stocks, before.stocks);
    EXPECT_EQ(b.mouvements, before.mouvements);
    EXPECT_EQ(*s.kv->get(keys::stocks) + s.kv->get(keys::mouvements).value_or(""), stored_before);
    return;
  }
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Mouvement enregistré");
  const Record& m = b.mouvements[0];
  EXPECT_EQ(m["type"], c.type);
  EXPECT_DOUBLE_EQ(number_of(m, "quantite"), c.recorded);
  EXPECT_DOUBLE_EQ(number_of(m, "avant"), c.avant);
  EXPECT_DOUBLE_EQ(number_of(m, "apres"), c.apres);
  EXPECT_EQ(m["motif"], model::trim(c.motif));
  EXPECT_DOUBLE_EQ(number_of(b.stocks[0], "quantite"), c.apres);
  EXPECT_EQ(read_stock_book(*s.kv).stocks, b.stocks);
  EXPECT_EQ(read_stock_book(*s.kv).mouvements, b.mouvements);
  expect_register_consistent(b);
}

// The cases fix the order of checks: quantity, then balance, then reason. Zero is valid for an
// adjustment but not for an entry or exit. An exit may take the whole balance, 12 - 12 = 0, but
// 12.01 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Movements,
    ::testing::Values(
        MoveCase{"entry", 12, "Entrée", "3,5", "Réception", "", 3.5, 12, 15.5},
        MoveCase{"exitOfWholeBalance", 12, "Sortie", "12", "Vente marché", "", 12, 12, 0},
        MoveCase{"exitAboveBalance", 12, "Sortie", "12.01", "Vente", "Mouvement refusé : stock insuffisant ou invalide", 0, 0, 0},
        MoveCase{"adjustmentRecordsNewBalance", 12, "Ajustement", "10", " inventaire ", "", 10, 12, 10},
        MoveCase{"adjustmentToZero", 12, "Ajustement", "0", "perte", "", 0, 12, 0},
        MoveCase{"entryOfZero", 12, "Entrée", "0", "rien", "Quantité invalide", 0, 0, 0},
        MoveCase{"exitOfZero", 12, "Sortie", "0", "rien", "Quantité invalide", 0, 0, 0},
        MoveCase{"notANumber", 12, "Entrée", "abc", "x", "Quantité invalide", 0, 0, 0},
        MoveCase{"negative", 12, "Ajustement", "-1", "x", "Quantité invalide", 0, 0, 0},
        MoveCase{"quantityCheckedBeforeReason", 12, "Entrée", "abc", "  ", "Quantité invalide", 0, 0, 0},
        MoveCase{"balanceCheckedBeforeReason", 1, "Sortie", "2", "", "Mouvement refusé : stock insuffisant ou invalide", 0, 0, 0},
        MoveCase{"blankReason", 12, "Entrée", "1", "   ", "Indiquez le motif du mouvement", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Interleaves two lines to show that their balances do not mix: Tomate goes 10, 6, 5 and Neem 2,
// 2.5, 0.
TEST(Movements, ChainOfMovementsStaysConsistentAndAFailedWriteChangesNothing) {
  TempStore s;
  Held b(*s.kv);
  ASSERT_TRUE(save_stock_line(b, form("Tomate", "10")).ok);
  ASSERT_TRUE(save_stock_line(b, form("Neem", "2", "litres")).ok);
  // The ids are copied as strings, so they stay valid when the lists are refreshed.
  const std::string tomate = text_of(b.stocks[1], "id"), neem = text_of(b.stocks[0], "id");
  record_movement(b, tomate, {"Sortie", "4", "vente"});
  record_movement(b, neem, {"Entrée", "0,5", "achat"});
  record_movement(b, tomate, {"Ajustement", "5", "inventaire"});
  record_movement(b, tomate, {"Sortie", "9", "trop"});  // refused
  record_movement(b, neem, {"Sortie", "2,5", "traitement"});
  // Two initial entries plus four accepted movements; the exit of 9 from a balance of 5 is refused
  // and leaves no trace.
  EXPECT_EQ(b.mouvements.size(), 6u);
  expect_register_consistent(b);
  expect_register_consistent(read_stock_book(*s.kv));

  // The balance and its movement are written together or not at all.
  s.kv->fail_writes_of(keys::mouvements);
  const StockBook before = static_cast<const StockBook&>(b);
  const std::string stored = *s.kv->get(keys::stocks);
  ActionResult r = record_movement(b, tomate, {"Entrée", "1", "réception"});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Erreur : impossible de sauvegarder.");
  EXPECT_EQ(b.stocks, before.stocks);
  EXPECT_EQ(b.mouvements, before.mouvements);
  EXPECT_EQ(*s.kv->get(keys::stocks), stored);
  // Creating a line with a nonzero quantity also writes a movement, so it fails as a whole and the
  // new line must not remain in the store.
  EXPECT_FALSE(save_stock_line(b, form("Chou", "3")).ok);
  EXPECT_EQ(*s.kv->get(keys::stocks), stored);
  expect_register_consistent(read_stock_book(*s.kv));

  // Writes still fail here, yet the answer is about the unknown id, which is found out before any
  // write.
  EXPECT_EQ(record_movement(b, "gone", {"Entrée", "1", "x"}).message, "Article introuvable");
}

// plan_movement is tried on a bare record without a store; an empty refusal means that the
// movement may go ahead.
TEST(Movements, BalanceThatIsNotANumberRefusesAnyMovement) {
  Record line{{"id", "s"}, {"quantite", "douze"}};
  EXPECT_EQ(plan_movement(line, "Entrée", 1.0, "x").refusal, "Mouvement refusé : stock insuffisant ou invalide");
  line["quantite"] = "12";  // a number kept as text still counts
  EXPECT_FALSE(plan_movement(line, "Sortie", 1.0, "x").refusal.has_value());
  line.erase("quantite");
  // Even an adjustment, whose result does not depend on the old balance, needs a readable one,
  // since the movement records it as avant.
  EXPECT_EQ(plan_movement(line, "Ajustement", 1.0, "x").refusal, "Mouvement refusé : stock insuffisant ou invalide");
}

TEST(StockScreen, CardsThresholdsAndSearch) {
  Collection stocks{
      Record{{"id", "1"}, {"code", "STK-0001"}, {"produit", "Tomate"}, {"quantite", 1.5}, {"unite", "tonnes"},
             {"seuilAlerte", 0}},
      Record{{"id", "2"}, {"code", "STK-0002"}, {"produit", "NPK 15-15-15"}, {"quantite", 4}, {"unite", "sacs"},
             {"seuilAlerte", 4}, {"categorie", "Intrant"}, {"emplacement", "Magasin à intrants"}},
      Record{{"id", "3"}, {"code", "STK-0003"}, {"produit", "Tomate"}, {"quantite", 250.25}, {"unite", "kg"},
             {"seuilAlerte", 300}},
      Record{{"id", "4"}, {"code", "STK-0004"}, {"produit", "Laitue"}, {"quantite", 20}, {"unite", "caisses"}},
      Record{{"id", "5"}, {"code", "STK-0005"}, {"produit", "Neem"}, {"quantite", 2.5}, {"unite", "litres"}},
  };
  auto cards = stock_cards(stocks);
  EXPECT_EQ(cards[0].value, "5");
  // Tonnes are converted before adding: 1.5 × 1000 + 250.25 = 1750.25 kg. The caption lists litres
  // and sacs apart; caisses are in neither text.
  EXPECT_EQ(cards[1].value, "1\u202F750,25 kg");
  EXPECT_EQ(cards[1].caption, "2,5 litres · 4 sacs");
  EXPECT_EQ(cards[2].value, "4");
  // Two lines have reached their threshold: 4 against 4 and 250.25 against 300. Lines without a
  // threshold do not count.
  EXPECT_EQ(cards[3].value, "2");
  EXPECT_EQ(stock_cards({stocks[3]})[1].caption, "kg et tonnes convertis en kg");

  auto rows = stock_rows(stocks);
  EXPECT_EQ(rows[1].badge, "À réapprovisionner");  // balance equal to threshold
  EXPECT_EQ(rows[0].badge, "Disponible");          // threshold 0 never alerts
  EXPECT_EQ(rows[0].emplacement, "—");
  EXPECT_EQ(rows[0].detail, "Sans observation");
  EXPECT_EQ(rows[2].quantite, "250,25 kg");
  // The search text is trimmed here, and the match ignores case.
  auto found = stock_rows(stocks, " npk ");
  ASSERT_EQ(found.size(), 1u);
  // The index is the position in the full list, not among the results, so it still points at the
  // right record after filtering.
  EXPECT_EQ(found[0].index, 1u);
  EXPECT_EQ(stock_rows(stocks, "intrants").size(), 1u);  // place
  EXPECT_EQ(stock_rows(stocks, "zzz").size(), 0u);
  // The argument is the number of lines in the register: with 5 the search found nothing, with 0
  // there is nothing yet and creation is offered.
  EXPECT_EQ(stock_empty_state(5).title, "Aucun résultat");
  EXPECT_TRUE(stock_empty_state(0).offer_create);
}

// These movements carry no unit, so it is looked up by stockId in the current lines.
TEST(StockScreen, MovementHistoryUsesTheLinesCurrentUnit) {
  Collection stocks{Record{{"id", "s1"}, {"unite", "sacs"}}};
  Collection moves{
      Record{{"stockId", "s1"}, {"stockCode", "STK-0001"}, {"produit", "NPK"}, {"type", "Sortie"}, {"quantite", 2.5},
             {"avant", 10}, {"apres", 7.5}, {"motif", "Apport"}, {"createdAt", "2026-03-15T08:30:00.000Z"}},
      Record{{"stockId", "gone"}, {"quantite", 5}},
  };
  auto rows = movement_rows(moves, stocks);
  EXPECT_EQ(rows[0].date, "15/03/2026 09:30:00");  // Niamey time
  EXPECT_EQ(rows[0].article, "STK-0001 · NPK");
  // History quantities keep the decimal point, unlike the stock rows and the balance text below,
  // which use a comma.
  EXPECT_EQ(rows[0].quantite, "2.5 sacs");
  EXPECT_EQ(rows[0].avant, "10");
  EXPECT_EQ(rows[0].apres, "7.5");
  // With its line gone the unit is empty, and the separating space remains.
  EXPECT_EQ(rows[1].quantite, "5 ");
  EXPECT_EQ(movement_history_title(2), "Historique des mouvements (2)");
  EXPECT_EQ(movement_form_balance(Record{{"produit", "NPK"}, {"quantite", 1250.5}, {"unite", "kg"}}),
            "Quantité actuelle : 1\u202F250,5 kg");
}

}  // namespace
