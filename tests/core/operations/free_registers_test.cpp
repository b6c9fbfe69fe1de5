// Quality checks, deliveries and processing lots: one pattern, three descriptions.
#include <gtest/gtest.h>

#include "core/operations/free_register.h"
#include "core/store/keys.h"
#include "ops_world.h"

namespace jardinor::operations {
namespace {

using testing::OpsWorld;

// Starts from a blank form that already carries a date, then lays the given values over it. Tests
// therefore name only the fields they care about, and clear the date explicitly when they want it
// missing.
FreeForm form_with(const FreeRegister& reg, std::initializer_list<std::pair<const std::string, std::string>> values) {
  FreeForm f = new_free_form(reg, "2026-03-10");
  for (const auto& [k, v] : values) f[k] = v;
  return f;
}

struct CheckCase {
  const FreeRegister* reg;
  FreeForm form;
  std::string message;  // "" when accepted
};

TEST(FreeRegisters, ChecksInOrderWithTheirTexts) {
  const auto& q = quality_register();
  const auto& d = delivery_register();
  const auto& t = processing_register();
  // Three forms that pass the check. The rows below start from them and spoil a field or two, so a
  // refusal can be traced to what was changed.
  const FreeForm good_q = form_with(q, {{"produitLot", "Tomates"}});
  const FreeForm good_d = form_with(d, {{"reference", "BL-1"}, {"produit", "Oignons"}, {"destination", "Niamey"}});
  const FreeForm good_t = form_with(t, {{"reference", "TR-1"}, {"matiere", "Tomates"}, {"produitFini", "Purée"}});
  // Takes the form by value, so the accepted form stays intact for the rows that follow.
  auto with = [](FreeForm f, const std::string& k, const std::string& v) {
    f[k] = v;
    return f;
  };
  const std::string qmsg = "Renseignez la date et le produit / lot avant d'enregistrer.";
  const std::string dmsg = "Veuillez renseigner la date, la référence, le produit et la destination.";
  const std::string tmsg = "Renseignez la date, la référence, la matière première et le produit fini.";
  const std::string in_msg = "La quantité entrante doit être un nombre positif ou nul.";
  const std::string out_msg = "La quantité sortante doit être un nombre positif ou nul.";
  // 2026-02-30 has the right shape but is no calendar day, and is refused like an empty date. When
  // both quantities are negative, the incoming one is reported. Quantities are optional, so blank
  // ones pass, and they may use a comma, a point or grouping spaces.
  const std::vector<CheckCase> cases{
      {&q, good_q, ""},
      {&q, with(good_q, "date", ""), qmsg},
      {&q, with(good_q, "date", "2026-02-30"), qmsg},
      {&q, with(good_q, "produitLot", "   "), qmsg},
      {&d, good_d, ""},
      {&d, with(good_d, "reference", " "), dmsg},
      {&d, with(good_d, "produit", ""), dmsg},
      {&d, with(good_d, "destination", ""), dmsg},
      {&d, with(good_d, "date", ""), dmsg},
      {&t, good_t, ""},
      {&t, with(good_t, "matiere", "  "), tmsg},
      {&t, with(good_t, "produitFini", ""), tmsg},
      // Required fields come before quantities.
      {&t, with(with(good_t, "reference", ""), "quantiteEntree", "-3"), tmsg},
      {&t, with(good_t, "quantiteEntree", "-3"), in_msg},
      {&t, with(good_t, "quantiteEntree", "abc"), in_msg},
      {&t, with(with(good_t, "quantiteEntree", "-1"), "quantiteSortie", "-1"), in_msg},
      {&t, with(good_t, "quantiteSortie", "-0,5"), out_msg},
      {&t, with(good_t, "quantiteEntree", "1 250,5"), ""},
      {&t, with(good_t, "quantiteEntree", "12.5"), ""},
      {&t, with(good_t, "quantiteEntree", "   "), ""},
  };
  for (const auto& c : cases) {
    // An accepted form gives no message at all, which value_or turns into the "" used in the
    // table.
    auto got = check_free_form(*c.reg, c.form);
    EXPECT_EQ(got.value_or(""), c.message) << c.reg->title;
  }
}

TEST(FreeRegisters, RefusedInputChangesNothingStored) {
  OpsWorld w;
  const auto& t = processing_register();
  // One accepted lot first, so that the comparison below is made against real stored text and not
  // an empty key.
  ASSERT_TRUE(save_free(w.data, t, form_with(t, {{"reference", "TR-1"}, {"matiere", "M"}, {"produitFini", "P"}}), {}).ok);
  const std::string before = w.raw(keys::transformation);
  auto r = save_free(w.data, t, form_with(t, {{"reference", "TR-2"}, {"matiere", "M"}, {"produitFini", "P"},
                                              {"quantiteEntree", "-3"}}), {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "La quantité entrante doit être un nombre positif ou nul.");
  // The raw text is compared, so even rewriting the same records in another layout would fail.
  EXPECT_EQ(w.raw(keys::transformation), before);
}

TEST(FreeRegisters, NewRecordsGoLastExceptLotsWhichGoFirst) {
  for (const FreeRegister* reg : {&quality_register(), &delivery_register(), &processing_register()}) {
    OpsWorld w;
    FreeForm f = new_free_form(*reg, "2026-03-10");
    // Fills the required fields with a marker that tells the two saves apart. The date is left as
    // the new form set it, because "premier" would be refused there.
    for (const auto& field : reg->fields)
      if (field.required && field.kind != FreeField::Date) f[field.name] = "premier";
    ASSERT_TRUE(save_free(w.data, *reg, f, {}).ok);
    for (const auto& field : reg->fields)
      if (field.required && field.kind != FreeField::Date) f[field.name] = "second";
    auto r = save_free(w.data, *reg, f, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, reg->saved_new);
    auto stored = w.stored(reg->key);
    ASSERT_EQ(stored.size(), 2u);
    // This relies on the second field of each register being required and not a date; otherwise it
    // would carry no marker and the order could not be read from it.
    const std::string probe = reg->fields[1].name;
    // With new_first set, the second save is found at position 0; without it, the first save stays
    // there.
    EXPECT_EQ(text_of(stored[0], probe), reg->new_first ? "second" : "premier") << reg->title;
  }
}

TEST(FreeRegisters, TrimmingFollowsEachRegister) {
  OpsWorld w;
  const auto& d = delivery_register();
  const auto& t = processing_register();
  ASSERT_TRUE(save_free(w.data, d, form_with(d, {{"reference", " BL-1 "}, {"produit", " Oignons "},
                                                 {"destination", " Niamey "}, {"transporteur", "  "}}), {}).ok);
  auto del = w.stored(keys::logistique);
  // Deliveries are trimmed before they are stored, so a carrier made only of spaces becomes empty.
  EXPECT_EQ(text_of(del[0], "reference"), "BL-1");
  EXPECT_EQ(text_of(del[0], "transporteur"), "");
  ASSERT_TRUE(save_free(w.data, t, form_with(t, {{"reference", " TR-1 "}, {"matiere", "M"}, {"produitFini", "P"},
                                                 {"quantiteEntree", "   "}}), {}).ok);
  auto lot = w.stored(keys::transformation);
  // Processing lots are stored just as typed, outer spaces included. The check still ignores such
  // spaces when it decides whether a required field is filled.
  EXPECT_EQ(text_of(lot[0], "reference"), " TR-1 ");
  EXPECT_EQ(text_of(lot[0], "quantiteEntree"), "   ");
}

TEST(FreeRegisters, EditKeepsIdAndDeleteRemovesByIdWithTheirTexts) {
  OpsWorld w;
  const auto& q = quality_register();
  ASSERT_TRUE(save_free(w.data, q, form_with(q, {{"produitLot", "Tomates"}}), {}).ok);
  // The id is given when the record is saved and is not a form field, so it is read back from the
  // store to address the record later.
  const std::string id = text_of(w.stored(keys::qualite)[0], "id");
  auto edited = save_free(w.data, q, form_with(q, {{"produitLot", "Oignons"}, {"resultat", "Conforme"}}), id);
  EXPECT_EQ(edited.message, "Contrôle qualité modifié avec succès.");
  auto stored = w.stored(keys::qualite);
  // Still one record: passing an id replaces the record in place instead of adding a second one.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(text_of(stored[0], "id"), id);
  EXPECT_EQ(text_of(stored[0], "resultat"), "Conforme");
  auto deleted = delete_free(w.data, q, id);
  EXPECT_EQ(deleted.message, "Contrôle qualité supprimé avec succès.");
  EXPECT_TRUE(w.stored(keys::qualite).empty());
}

TEST(FreeRegisters, RefusedWritesGiveEachRegistersMessage) {
  OpsWorld w;
  const auto& d = delivery_register();
  // This save has to come before write failures are switched on, so that there is a record whose
  // deletion can be refused.
  ASSERT_TRUE(save_free(w.data, d, form_with(d, {{"reference", "BL"}, {"produit", "P"}, {"destination", "D"}}), {}).ok);
  const std::string id = text_of(w.stored(keys::logistique)[0], "id");
  const std::string before = w.raw(keys::logistique);
  w.store.kv->fail_writes_of(keys::logistique);
  EXPECT_EQ(save_free(w.data, d, form_with(d, {{"reference", "X"}, {"produit", "P"}, {"destination", "D"}}), {}).message,
            "Échec de l'enregistrement. Vérifiez l'espace de stockage disponible.");
  EXPECT_EQ(delete_free(w.data, d, id).message, "La suppression n'a pas pu être enregistrée.");
  w.store.kv->clear_write_failures();
  // Once writes work again, the stored text must show no trace of either refused change.
  EXPECT_EQ(w.raw(keys::logistique), before);
  // The list held in memory must agree with the store: a refused save may not leave a second
  // record in it, nor a refused deletion an empty list.
  EXPECT_EQ(w.data.get(keys::logistique)->size(), 1u);
}

// Records that fail the read check are not shown, but a save writes them back
// untouched: the store keeps what another version wrote.
TEST(FreeRegisters, RecordsFailingTheReadCheckAreHiddenAndKeptOnWrite) {
  OpsWorld w;
  const auto& q = quality_register();
  // Only "a" passes the read check: "b" has a result the register does not know, "c" has no date,
  // and 42 is not an object.
  w.put(keys::qualite,
        R"([{"id":"a","date":"2026-01-02","produitLot":"Tomates","resultat":"Conforme","observations":""},)"
        R"({"id":"b","date":"2026-01-03","produitLot":"Oignons","resultat":"Douteux","observations":""},)"
        R"({"id":"c","produitLot":"Sans date","resultat":"Conforme","observations":""},42])");
  auto list = w.data.get(keys::qualite);
  EXPECT_EQ(filter_free(q, *list), std::vector<size_t>{0});
  // The counter covers the readable records only, 1 out of the 4 stored.
  EXPECT_EQ(free_cards(q, *list)[0].value, "1");
  // The hidden records cannot be edited through the register.
  EXPECT_FALSE(save_free(w.data, q, form_with(q, {{"produitLot", "X"}}), "b").ok);
  ASSERT_TRUE(save_free(w.data, q, form_with(q, {{"produitLot", "Gombo"}}), {}).ok);
  auto stored = w.stored(keys::qualite);
  // The four stored entries, hidden ones included, plus the new one, which this register adds at
  // the end.
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(text_of(stored[1], "resultat"), "Douteux");
  // Even an entry that is not an object is written back in its place.
  EXPECT_EQ(stored[3], Record(42));
  EXPECT_EQ(text_of(stored[4], "produitLot"), "Gombo");
}

TEST(FreeRegisters, UnreadableStoredTextIsNeverWrittenOver) {
  OpsWorld w;
  const auto& t = processing_register();
  // This is not JSON, so the register reads as an empty list although the key does hold text.
  w.put(keys::transformation, "{pas du json");
  EXPECT_TRUE(filter_free(t, *w.data.get(keys::transformation)).empty());
  // The form itself is valid. The save must still be refused, because writing a list with one lot
  // would destroy text that could not be read.
  auto r = save_free(w.data, t, form_with(t, {{"reference", "R"}, {"matiere", "M"}, {"produitFini", "P"}}), {});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, t.save_failed);
  EXPECT_EQ(w.raw(keys::transformation), "{pas du json");
}

TEST(FreeRegisters, ProcessingYieldAtItsEdges) {
  // Outgoing divided by incoming, in percent with at most two decimals: 1 / 3 gives 33,33 and
  // 250,5 / 1 000 gives 25,05. There is no cap, so 5 / 4 gives 125. An incoming quantity that is
  // zero, blank or unreadable gives a dash, as does a negative outgoing one, while a blank
  // outgoing quantity counts as 0.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"100", "25", "25 %"},   {"3", "1", "33,33 %"},  {"0", "5", "—"},        {"", "5", "—"},
      {"100", "0", "0 %"},     {"100", "", "0 %"},     {"abc", "1", "—"},      {"10", "-1", "—"},
      {"1 000", "250,5", "25,05 %"}, {"4.0", "5", "125 %"}, {"  ", "  ", "—"},
  };
  for (const auto& [in, out, expected] : cases) EXPECT_EQ(processing_yield(in, out), expected) << in << " / " << out;
}

TEST(FreeRegisters, RowsCountersAndHeadings) {
  const auto& t = processing_register();
  Record lot = {{"id", "x"}, {"date", "2026-03-09"}, {"reference", "TR-1"}, {"matiere", "Tomates"},
                {"produitFini", "Purée"}, {"quantiteEntree", "100"}, {"quantiteSortie", ""}, {"statut", "Terminée"}};
  auto row = t.row(lot);
  EXPECT_EQ(row[0], "09/03/2026");
  EXPECT_EQ(row[4], "100 / —");  // no unit stored: nothing after the quantities
  // The same blank outgoing quantity appears as a dash in the quantities cell but counts as 0 in
  // the yield.
  EXPECT_EQ(row[5], "0 %");
  lot["unite"] = "kg";
  EXPECT_EQ(t.row(lot)[4], "100 / — kg");
  const auto& d = delivery_register();
  Record del = {{"id", "y"}, {"date", "2026-03-09"}, {"reference", "BL"}, {"produit", "Oignons"}, {"quantite", "30 sacs"},
                {"origine", ""}, {"destination", "Niamey"}, {"transporteur", ""}, {"statut", "Livrée"}, {"observations", ""}};
  auto drow = d.row(del);
  EXPECT_EQ(drow[2], "Oignons · 30 sacs");
  // A missing origin keeps its place as a dash, so the arrow still has two sides.
  EXPECT_EQ(drow[3], "— → Niamey");
  EXPECT_EQ(drow[4], "—");
  auto cards = free_cards(d, Collection{del});
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].title, "Total livraisons");
  EXPECT_EQ(cards[3].value, "1");
  // The count is passed in by the caller, so the heading can show 3 although only one delivery
  // exists here.
  EXPECT_EQ(free_heading(d, 3), "Registre des livraisons (3)");
  // Lots with any status text are read; deliveries need one of theirs.
  Record odd = lot;
  odd["statut"] = "Autre";
  EXPECT_TRUE(passes_read_check(t, odd));
  del["statut"] = "Perdue";
  // Only the status has changed since this delivery was shown and counted above, so the status
  // alone makes it fail.
  EXPECT_FALSE(passes_read_check(d, del));
}

}  // namespace
}  // namespace jardinor::operations
