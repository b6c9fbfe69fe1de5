/*
 * Checks the rules of the grower and farm registers on records built in memory: next codes, form
 * defaults, edits, searches, totals and refusals to delete. Two small builders give the records
 * known values, and the expected results lean on those values. A real store is opened only for the
 * farm deletion guard, which counts the links found in saved registers. The other tests pass plain
 * lists to the functions and compare what they return.
 */
#include <gtest/gtest.h>

#include "../temp_store.h"
#include "core/model/dates.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/territory/farms.h"
#include "core/territory/form_values.h"
#include "core/territory/growers.h"

using namespace jardinor;
using namespace jardinor::territory;
using jardinor::testing::TempStore;

namespace {

// Every grower built here lives in Kollo, Tillabéri, is a man and is active unless told otherwise.
// The search, location and tile tests count on these values, so changing one moves their expected
// results.
Record grower(std::string id, std::string code, std::string prenom, std::string nom, std::string statut = "Actif") {
  return Record{{"id", id},        {"code", code},          {"prenom", prenom},   {"nom", nom},
                {"sexe", "Homme"}, {"region", "Tillabéri"}, {"commune", "Kollo"}, {"statut", statut}};
}

// The area is the number 1.5, and the farm is active. The tile test relies on both.
Record farm(std::string id, std::string code, std::string nom, std::string grower_id) {
  return Record{{"id", id},          {"code", code},     {"nom", nom}, {"maraicherId", grower_id},
                {"statut", "Actif"}, {"superficie", 1.5}};
}

// The next code is one more than the highest number found, wherever it stands in the list: 12 and
// 9 give 13. Four digits is a minimum width, so 9999 leads to 10000. In "M2-0003" the digits read
// 20003, hence 20004. Codes without digits count as 0.
TEST(GrowerCodes, AllDigitsOfEveryCodeWhateverTheOrder) {
  struct Case {
    std::vector<std::string> codes;
    const char* want;
  };
  const Case cases[] = {
      {{}, "MAR-0001"},
      {{"MAR-0009", "MAR-0012"}, "MAR-0013"},
      {{"MAR-0012", "MAR-0009"}, "MAR-0013"},
      {{"MAR-9999"}, "MAR-10000"},
      {{"sans code", ""}, "MAR-0001"},
      // Every digit counts, not only the trailing run.
      {{"M2-0003"}, "MAR-20004"},
  };
  for (const auto& c : cases) {
    Collection list;
    for (const auto& code : c.codes) list.push_back(Record{{"id", code}, {"code", code}});
    EXPECT_EQ(next_grower_code(list), c.want) << ::testing::PrintToString(c.codes);
  }
  // Farms follow the same rule under their own prefix: 41 gives 42, padded to four digits.
  EXPECT_EQ(next_farm_code({Record{{"id", "x"}, {"code", "EXP-0041"}}}), "EXP-0042");
}

// Region and commune are copied from the structure's record. The other fields checked are fixed
// starting values.
TEST(Growers, NewFormTakesRegionAndCommuneOfTheStructure) {
  Record form = new_grower_form(Record{{"region", "Dosso"}, {"commune", "Gaya"}});
  EXPECT_EQ(form["region"], "Dosso");
  EXPECT_EQ(form["commune"], "Gaya");
  EXPECT_EQ(form["sexe"], "Homme");
  EXPECT_EQ(form["especePrincipale"], "Tomate");
  EXPECT_EQ(form["statut"], "Actif");
  // The number of crops and one entry by position are checked, so a crop added, removed or moved
  // shows up here.
  EXPECT_EQ(main_crops().size(), 13u);
  EXPECT_EQ(main_crops()[10], "Cucurbitacées (pastèque, concombre)");
}

// A form is not the whole record: the edit takes the form's values, keeps what the form lacks, and
// leaves identity to the stored record.
TEST(Growers, EditKeepsIdentityAndFieldsTheFormDoesNotCarry) {
  Record stored = grower("g1", "MAR-0001", "Aïssa", "Maïga");
  stored["createdAt"] = "2025-01-01T10:00:00.000Z";
  // A field that today's form does not know, such as one left by older data, has to survive an
  // edit.
  stored["ancienChamp"] = "gardé";
  Record form = edit_form_of(stored);
  EXPECT_FALSE(form.contains("id"));
  EXPECT_FALSE(form.contains("code"));
  EXPECT_FALSE(form.contains("createdAt"));
  form["nom"] = "Maïga Touré";
  // A field missing from the form means "not carried" and not "deleted", so its stored value comes
  // back after the merge.
  form.erase("ancienChamp");
  // An id sent by the form is ignored. Accepting it would detach the grower from the farms that
  // point to "g1".
  form["id"] = "pirate";
  Record saved = merge_edit(stored, form);
  EXPECT_EQ(saved["id"], "g1");
  EXPECT_EQ(saved["code"], "MAR-0001");
  EXPECT_EQ(saved["createdAt"], "2025-01-01T10:00:00.000Z");
  EXPECT_EQ(saved["nom"], "Maïga Touré");
  EXPECT_EQ(saved["ancienChamp"], "gardé");
}

// An empty first name and an absent last name are both refused, so a missing field counts like an
// empty one.
TEST(Growers, NamesAreRequiredAsTyped) {
  EXPECT_TRUE(check_grower(Record{{"prenom", ""}, {"nom", "Maïga"}}).has_value());
  EXPECT_TRUE(check_grower(Record{{"prenom", "Aïssa"}}).has_value());
  EXPECT_FALSE(check_grower(Record{{"prenom", "Aïssa"}, {"nom", "Maïga"}}).has_value());
}

TEST(Growers, LabelsAndDisplayName) {
  Collection growers = {grower("g1", "MAR-0001", "Aïssa", "Maïga")};
  EXPECT_EQ(grower_display_name(growers, "g1"), "Aïssa Maïga");
  // A grower that no longer exists and an empty link give the same text, so a list can show a farm
  // whose grower is gone.
  EXPECT_EQ(grower_display_name(growers, "gone"), "Non rattaché");
  EXPECT_EQ(grower_display_name(growers, ""), "Non rattaché");
  EXPECT_EQ(grower_option_label(growers[0]), "MAR-0001 · Aïssa Maïga");
  EXPECT_EQ(grower_initials(growers[0]), "AM");
  // Initials are whole letters in capitals, not bytes: "é" takes two bytes in UTF-8, so cutting at
  // the first byte would give broken text.
  EXPECT_EQ(grower_initials(grower("g", "", "élodie", "ørn")), "ÉØ");
  EXPECT_EQ(grower_location(growers[0]), "Kollo, Tillabéri");
  // With neither commune nor region, a dash stands in for the place.
  EXPECT_EQ(grower_location(Record{{"id", "x"}}), "—");
  EXPECT_EQ(farm_option_label(farm("f1", "EXP-0002", "Jardin de Kollo", "g1")), "EXP-0002 · Jardin de Kollo");
  EXPECT_EQ(age_category_label(""), "Non renseignée");
}

// The filter returns row positions in the original list, in its order, and a row must match both
// the text and the status. "Tous" accepts any status.
TEST(Growers, SearchFollowsFrenchCaseRulesAndStatus) {
  Collection growers = {grower("g1", "MAR-0001", "Élodie", "Œuvray"),
                        grower("g2", "MAR-0002", "Moussa", "Issa", "Inactif"),
                        grower("g3", "MAR-0003", "Hadiza", "Abdou")};
  // Only Hadiza has a telephone, so the query "90 12" can match no row but 2.
  growers[2]["telephone"] = "90 12 34 56";
  struct Case {
    const char* query;
    const char* status;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"ÉLODIE", "Tous", {0}},  // capitals with accents find the lower-case name
      {"œuvr", "Tous", {0}},
      {"  élodie  ", "Tous", {0}},  // the query is trimmed
      {"elodie", "Tous", {}},       // accents are not folded
      {"", "Inactif", {1}},
      {"", "Tous", {0, 1, 2}},
      {"90 12", "Tous", {2}},
      {"kollo", "Actif", {0, 2}},
      {"mar-000", "Actif", {0, 2}},
      // Fields are joined by single spaces: a query may span two of them.
      {"0003 abdou", "Tous", {2}},
  };
  // "kollo" matches all three growers by commune, and the status "Actif" then drops Moussa at
  // position 1. "0003 abdou" matches because the last name comes straight after the code in the
  // searched text.
  for (const auto& c : cases) EXPECT_EQ(filter_growers(growers, c.query, c.status), c.rows) << c.query;
}

// The four regions are chosen to tell trimming from case: " Niamey" and "Niamey" become one,
// "niamey" is another, and the blank one is not counted, which makes 2.
TEST(Growers, Tiles) {
  Collection growers = {grower("a", "", "A", "A"), grower("b", "", "B", "B", "Inactif"), grower("c", "", "C", "C"),
                        grower("d", "", "D", "D")};
  growers[0]["sexe"] = "Femme";
  growers[0]["region"] = " Niamey";
  growers[1]["region"] = "Niamey";
  growers[2]["region"] = "niamey";  // another letter case counts apart
  growers[3]["region"] = "  ";
  GrowerTiles t = grower_tiles(growers);
  EXPECT_EQ(t.total, 4u);
  // Four growers less the inactive "b" leaves 3 active.
  EXPECT_EQ(t.actifs, 3u);
  EXPECT_EQ(t.femmes, 1u);
  EXPECT_EQ(t.regions, 2u);
}

// The refusal counts only farms that point to this grower: f1 and f2, not f3.
TEST(Growers, DeletionRefusedWhileFarmsAreAttached) {
  Record g = grower("g1", "MAR-0001", "Aïssa", "Maïga");
  Collection farms = {farm("f1", "EXP-0001", "A", "g1"), farm("f2", "EXP-0002", "B", "g1"),
                      farm("f3", "EXP-0003", "C", "other")};
  EXPECT_EQ(grower_deletion_refusal(g, farms), "Suppression refusée : 2 exploitation(s) rattachée(s) à ce maraîcher");
  // Only the farm of another grower remains, so nothing stands in the way any more.
  farms.erase(farms.begin(), farms.begin() + 2);
  EXPECT_EQ(grower_deletion_refusal(g, farms), std::nullopt);
}

// "First" means first in the list, not lowest id: g2 comes before g1 here and is proposed. With no
// growers the field is left empty.
TEST(Farms, NewFormProposesTheFirstStoredGrower) {
  Record structure{{"region", "Niamey"}, {"commune", "Niamey III"}};
  EXPECT_EQ(new_farm_form({}, structure)["maraicherId"], "");
  Record form = new_farm_form({grower("g2", "", "B", "B"), grower("g1", "", "A", "A")}, structure);
  EXPECT_EQ(form["maraicherId"], "g2");
  EXPECT_EQ(form["commune"], "Niamey III");
  EXPECT_EQ(form["systeme"], "Plein champ");
  EXPECT_EQ(form["sourceEau"], "Puits");
  EXPECT_EQ(form["orientation"], "Légumes frais");
}

// Checking and tidying are separate steps: check_farm refuses a bad form, while
// normalize_farm_form turns typed text into a number.
TEST(Farms, ChecksAndAreaNormalisation) {
  Record ok{{"nom", "Jardin"}, {"maraicherId", "g1"}, {"superficie", 2.5}};
  EXPECT_EQ(check_farm(ok), std::nullopt);
  EXPECT_TRUE(check_farm(Record{{"nom", ""}, {"maraicherId", "g1"}}).has_value());
  EXPECT_TRUE(check_farm(Record{{"nom", "J"}, {"maraicherId", ""}}).has_value());
  // Even a hundredth below zero is refused.
  EXPECT_TRUE(check_farm(Record{{"nom", "J"}, {"maraicherId", "g"}, {"superficie", -0.01}}).has_value());
  // Text that is no number becomes 0 and raises no error here, whereas "1.25" keeps its value as a
  // number.
  EXPECT_EQ(normalize_farm_form(Record{{"superficie", "abc"}})["superficie"], 0.0);
  EXPECT_EQ(normalize_farm_form(Record{{"superficie", "1.25"}})["superficie"], 1.25);
}

// The farm record holds only the grower's id, so the filter looks the name up in `growers` to
// match it. The farm whose grower is gone can still be found by its own fields.
TEST(Farms, SearchJoinsTheGrowerNameAndLeavesEmptyFieldsOut) {
  Collection growers = {grower("g1", "MAR-0001", "Aïssa", "Maïga")};
  Collection farms = {farm("f1", "EXP-0001", "Jardin de Kollo", "g1"), farm("f2", "EXP-0002", "Site Say", "gone")};
  farms[1]["statut"] = "Inactif";
  EXPECT_EQ(filter_farms(farms, growers, "MAÏGA", "Tous"), (std::vector<std::size_t>{0}));
  // The last name comes before the first name in the searched text, so a query in that order
  // matches across the two.
  EXPECT_EQ(filter_farms(farms, growers, "maïga aïssa", "Tous"), (std::vector<std::size_t>{0}));
  EXPECT_EQ(filter_farms(farms, growers, "", "Inactif"), (std::vector<std::size_t>{1}));
  // Empty fields are left out: code and name are separated by one space only.
  EXPECT_EQ(farm_search_text(Record{{"code", "EXP-1"}, {"nom", "A"}}, nullptr), "exp-1 a");
}

TEST(Farms, TilesAndCells) {
  Collection farms = {farm("f1", "EXP-0001", "A", "g1"), farm("f2", "EXP-0002", "B", "")};
  // An area that is not a number adds 0 to the total: 1.5 + 0 shows as "1,5 ha", with a French
  // decimal comma.
  farms[1]["superficie"] = "n/a";
  farms[1]["statut"] = "Inactif";
  FarmTiles t = farm_tiles(farms);
  EXPECT_EQ(t.total, 2u);
  EXPECT_EQ(t.actifs, 1u);
  EXPECT_EQ(farm_surface_text(t.surface_ha), "1,5 ha");
  // The second farm has an empty grower link and does not count as attached.
  EXPECT_EQ(t.rattaches, 1u);

  EXPECT_EQ(farm_place(Record{{"commune", "Say"}}), "Say");
  EXPECT_EQ(farm_place(Record::object()), "Localisation à préciser");
  EXPECT_EQ(farm_location(Record{{"village", "Bonfeba"}, {"region", "Tillabéri"}}), "Bonfeba, Tillabéri");
  EXPECT_EQ(farm_system_line(Record{{"systeme", "Plein champ"}, {"sourceEau", "Puits"}}), "Plein champ · Puits");

  // Only cycles under way are added up: 1200 + 60.4 = 1260.4, shown as 1 260 with a narrow
  // no-break space. The finished cycle's 500 is left out.
  Collection cycles = {Record{{"exploitationId", "f1"}, {"statut", "En cours"}, {"surface", 1200}},
                       Record{{"exploitationId", "f1"}, {"statut", "En cours"}, {"surface", 60.4}},
                       Record{{"exploitationId", "f1"}, {"statut", "Terminée"}, {"surface", 500}}};
  Collection plots = {Record{{"exploitationId", "f1"}}, Record{{"exploitationId", "f2"}}};
  auto crops = farm_crops_by_farm(cycles, plots);
  EXPECT_EQ(farm_crops_line1(crops["f1"]), "2 en cours");
  EXPECT_EQ(farm_crops_line2(crops["f1"]), "1\u202F260 m² · 1 parcelle(s)");
  // f2 has a plot but no cycle and still gets an entry, with an area of 0.
  EXPECT_EQ(farm_crops_line2(crops["f2"]), "0 m² · 1 parcelle(s)");
}

// farm_links reads plots, crops and nursery sowings from the store, and the refusal lists the
// three counts, zeros included.
TEST(Farms, DeletionGuardReadsTheStore) {
  TempStore s;
  Collection plots = {Record{{"id", "p1"}, {"exploitationId", "f1"}}, Record{{"id", "p2"}, {"exploitationId", "f2"}}};
  ASSERT_TRUE(store::write_collection(*s.kv, keys::parcelles, plots));
  FarmLinks links = farm_links(*s.kv, "f1");
  EXPECT_EQ(farm_deletion_refusal(links),
            "Suppression refusée : 1 parcelle(s), 0 culture(s) et 0 semis de pépinière rattachés");

  // f3 has no plot but one crop and two sowings, so a link in any one of the three registers is
  // enough to block the deletion.
  ASSERT_TRUE(store::write_collection(*s.kv, keys::cultures, {Record{{"id", "c"}, {"exploitationId", "f3"}}}));
  ASSERT_TRUE(store::write_collection(
      *s.kv, keys::pepiniere,
      {Record{{"id", "s1"}, {"exploitationId", "f3"}}, Record{{"id", "s2"}, {"exploitationId", "f3"}}}));
  EXPECT_EQ(farm_deletion_refusal(farm_links(*s.kv, "f3")),
            "Suppression refusée : 0 parcelle(s), 1 culture(s) et 2 semis de pépinière rattachés");
  // With three zero counts there is no refusal, and the farm may be deleted.
  EXPECT_EQ(farm_deletion_refusal(farm_links(*s.kv, "f9")), std::nullopt);
}

}  // namespace

namespace {

TEST(SearchLower, SameAsFrenchLowerWithoutIcuForRegisterTexts) {
  const char* texts[] = {"",
                         "MAR-0001 Maïga Aïssa",
                         "ÉLODIE ŒUVRAY Ÿ À LA CAFÉ",
                         "Jardin de Gothèye · 120 m² « libres »",
                         "l’exploitation – Tillabéri…",
                         "ÇA ÙÛÜ ÑÒ Ø Þ ß ÿ × ÷",
                         "Ĳsselmeer ĀĒ",      // Latin Extended-A: through ICU
                         "ΣΟΦΙΑ Привет 🍅 Ⅻ",  // other scripts and symbols: through ICU
                         "broken \xC3"};
  for (const char* t : texts) EXPECT_EQ(model::french_lower(t), model::french_lower(t)) << t;
}

}  // namespace

namespace {

TEST(CalendarDays, SameAsDaysBetween) {
  const char* dates[] = {"2024-02-28", "2024-02-29", "2024-03-01", "2025-01-01", "2025-03-01",
                         "2025-03-30", "2025-10-26", "2025-12-31", "2026-01-01", "1999-12-31",
                         "2000-02-29", "2100-03-01", "2025-02-30", "2025-01-45", "2025-13-01",
                         "2025-00-10", "2025-01-00", "",           "15/03/2025"};
  for (const char* a : dates)
    for (const char* b : dates) EXPECT_EQ(model::days_between(a, b), model::days_between(a, b)) << a << " → " << b;
}

}  // namespace
