/*
 * Checks how tax amounts are rounded and totalled, and how the settings behind them are read,
 * edited and saved. The computation tests build settings in memory, tick tax ids and compare the
 * resulting breakdown. The reading and dialog tests use a temporary store, where the settings sit
 * under keys::fiscalite and are reached through a Collections object. The dialog test depends on
 * its order: refused additions, accepted ones, a reopen, a removal, then failing writes.
 */
#include "core/commerce/taxes.h"

#include <gtest/gtest.h>

#include "core/store/held.h"

#include "core/store/collections.h"
#include "../temp_store.h"

using namespace jardinor;
using namespace jardinor::commerce;
using jardinor::testing::TempStore;

namespace {

struct RoundCase {
  double amount;
  double expected;
};

class RoundFranc : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundFranc, HalvesGoUp) { EXPECT_EQ(round_franc(GetParam().amount), GetParam().expected) << GetParam().amount; }

// Halves go towards positive infinity, so -2.5 gives -2 while -2.6 gives -3. The last value is
// 2^53 - 1: adding 0.5 to it in a double already lands on 2^53, so a plain floor(x + 0.5) would
// come out one too high.
INSTANTIATE_TEST_SUITE_P(Cases, RoundFranc,
                         ::testing::Values(RoundCase{1000.5, 1001}, RoundCase{0.5, 1}, RoundCase{2.5, 3},
                                           RoundCase{1.4999, 1}, RoundCase{180.18, 180}, RoundCase{-2.5, -2},
                                           RoundCase{-2.6, -3}, RoundCase{0.7 * 215, 151},  // 150.5 on paper
                                           RoundCase{1.005 * 1000, 1005}, RoundCase{0, 0},
                                           RoundCase{9007199254740991.0, 9007199254740991.0}));

TaxSettings settings() {
  TaxSettings s;
  s.taxes = {Tax{"a", "A", 5}, Tax{"b", "B", 10}, Tax{"tva", "TVA", 18}, Tax{"half", "Demi", 50}};
  return s;
}

// The pre-tax amount is rounded first, 1000.5 to 1001, and the total adds whole amounts: 1001 +
// 180 = 1181.
TEST(TaxComputation, RoundsEachTaxOnThePreTaxAmount) {
  TaxBreakdown b = compute_taxes(1000.5, settings(), {"tva"});
  EXPECT_EQ(b.ht, 1001);
  ASSERT_EQ(b.taxes.size(), 1u);
  EXPECT_EQ(b.taxes[0].montant, 180);  // 180.18
  EXPECT_EQ(b.ttc, 1181);
  EXPECT_EQ(b.pays, "Niger");

  struct Case {
    double ht;
    const char* tax;
    double rate;
    double expected;
  };
  for (const Case& c : {Case{25, "r", 2, 1},           // 0.5 exactly
                        Case{1001, "r", 50, 501},      // 500.5
                        Case{3, "r", 16.5, 0},         // 0.495
                        Case{10, "r", 18.05, 2},       // 1.805
                        Case{1000, "r", 0.05, 1},      // 0.5 from a rate that is not exact in binary
                        Case{100, "r", 0.5, 1},        // 0.5
                        Case{30, "r", 0.1, 0},         // 0.03
                        Case{7, "r", 100, 7}, Case{7, "r", 0, 0}}) {
    TaxSettings s;
    s.taxes = {Tax{"r", "R", c.rate}};
    TaxBreakdown b2 = compute_taxes(c.ht, s, {"r"});
    // A tax that rounds to 0, or whose rate is 0, still keeps its line in the breakdown.
    ASSERT_EQ(b2.taxes.size(), 1u);
    EXPECT_EQ(b2.taxes[0].montant, c.expected) << c.ht << " × " << c.rate << " %";
    EXPECT_EQ(b2.ttc, c.ht + c.expected);
  }
}

TEST(TaxComputation, SettingsOrderWhateverTheTickingOrderAndFrozenRecord) {
  TaxSettings s = settings();
  s.identifiantFiscal = "NIF-123";
  // Ticked as b then a, the lines still come out as A then B: 5 % of 2000 is 100, 10 % is 200,
  // hence 2300.
  TaxBreakdown b = compute_taxes(2000, s, {"b", "a"});
  ASSERT_EQ(b.taxes.size(), 2u);
  EXPECT_EQ(b.taxes[0].nom, "A");
  EXPECT_EQ(b.taxes[1].nom, "B");
  EXPECT_EQ(b.ttc, 2300);
  Record r = to_record(b);
  // Comparing the whole text also pins the key order and the decimal form of the numbers.
  EXPECT_EQ(r.dump(), R"({"pays":"Niger","identifiantFiscal":"NIF-123","ht":2000.0,"taxes":[{"nom":"A","taux":5.0,"montant":100.0},{"nom":"B","taux":10.0,"montant":200.0}],"ttc":2300.0})");
  EXPECT_TRUE(compute_taxes(2000, s, {}).taxes.empty());
}

struct SettingsCase {
  const char* name;
  std::optional<std::string> stored;
  const char* pays;
  const char* identifiant;
  // How many taxes remain once the invalid ones are dropped, not how many are stored.
  size_t taxes;
};

class ReadingSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ReadingSettings, FallsBackToDefaultsAndDropsInvalidTaxes) {
  const auto& c = GetParam();
  TempStore s;
  if (c.stored) s.kv->set(keys::fiscalite, *c.stored);
  store::Collections data(*s.kv);
  TaxSettings t = read_tax_settings(data);
  EXPECT_EQ(t.pays, c.pays);
  EXPECT_EQ(t.identifiantFiscal, c.identifiant);
  EXPECT_EQ(t.taxes.size(), c.taxes);
}

// mixedTaxes holds eight entries and keeps three, with rates 18, 0 and 100, since both bounds are
// allowed. The rate 100.01, the rate given as text, the entry without a nom, the rate -1 and the
// bare number 7 are dropped without losing the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingSettings,
    ::testing::Values(
        SettingsCase{"absent", std::nullopt, "Niger", "", 0}, SettingsCase{"notJson", "{pays", "Niger", "", 0},
        SettingsCase{"array", "[]", "Niger", "", 0},
        SettingsCase{"wrongTypes", R"({"pays":3,"identifiantFiscal":null,"taxes":"TVA"})", "Niger", "", 0},
        SettingsCase{"mixedTaxes",
                     R"({"pays":"Mali","identifiantFiscal":"X1","taxes":[{"id":"1","nom":"TVA","taux":18},{"id":"2","nom":"Zéro","taux":0},{"id":"3","nom":"Tout","taux":100},{"id":"4","nom":"Trop","taux":100.01},{"id":"5","nom":"Texte","taux":"18"},{"id":"6","taux":5},{"id":"7","nom":"Négatif","taux":-1},7]})",
                     "Mali", "X1", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaxSettingsDialog, AddRemoveAndFailedSave) {
  TempStore s;
  store::Collections data(*s.kv);
  for (const char* bad : {"100,01", "-1", "abc"})
    EXPECT_EQ(add_tax(data, "TVA", bad).message, "Nom ou taux invalide") << bad;
  EXPECT_EQ(add_tax(data, "   ", "18").message, "Nom ou taux invalide");
  // A refused addition must leave the key unwritten, not store default settings.
  EXPECT_FALSE(s.kv->get(keys::fiscalite).has_value());

  ActionResult r = add_tax(data, " TVA ", "18");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Paramètres fiscaux enregistrés");
  ASSERT_TRUE(add_tax(data, "Taxe locale", "0").ok);
  ASSERT_TRUE(add_tax(data, "Tout", "100").ok);
  TaxSettings t = read_tax_settings(data);
  ASSERT_EQ(t.taxes.size(), 3u);
  EXPECT_EQ(t.taxes[0].nom, "TVA");
  EXPECT_EQ(tax_label(t.taxes[0]), "TVA — 18 %");
  s.reopen();
  // A new Collections on the reopened store makes the values come from what was saved, not from
  // what data holds.
  store::Collections reopened(*s.kv);
  TaxSettings reread = read_tax_settings(reopened);
  ASSERT_EQ(reread.taxes.size(), 3u);
  EXPECT_EQ(reread.taxes[1].id, t.taxes[1].id);

  ASSERT_TRUE(remove_tax(reopened, t.taxes[1].id).ok);
  EXPECT_EQ(read_tax_settings(reopened).taxes.size(), 2u);

  s.kv->fail_writes_of(keys::fiscalite);
  TaxSettings changed = read_tax_settings(reopened);
  changed.pays = "Mali";
  r = save_tax_settings(reopened, changed);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Échec de sauvegarde des paramètres fiscaux");
  // Read through the same Collections that took the failed save: the refused country must not
  // linger there.
  EXPECT_EQ(read_tax_settings(reopened).pays, "Niger");
  EXPECT_FALSE(add_tax(reopened, "Autre", "5").ok);
  EXPECT_EQ(read_tax_settings(reopened).taxes.size(), 2u);
}

}  // namespace
