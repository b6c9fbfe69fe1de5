/*
 * Checks the national overview, which filters the registers by place, sector and species and sums
 * them up per region. A shared fill() writes a small country into a temporary store;
 * read_national_sources reads it once, and the views and filter choices are then derived from that
 * one reading under different filters. The records are uneven on purpose, with varied spellings,
 * broken links and unusable numbers, so many expected figures depend on one particular record in
 * fill().
 */
#include "core/decision/national.h"

#include <gtest/gtest.h>

#include "core/store/keys.h"
#include "decision_world.h"

namespace jardinor::decision {
namespace {

using testing::DecisionWorld;

// Compares two keys with each other instead of with a fixed text, so the form of the key may
// change as long as the same names still meet.
TEST(National, NamesMatchWithoutCaseAccentsOrApostrophes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Matching is on the whole name: Dosso-Ville must not fall under Dosso. An apostrophe counts
  // like a space, so N’Konni equals "n konni", and runs of spaces collapse to one.
  for (const Case& c : {Case{"Tillaberi", "Tillabéri", true}, Case{"tillabéri ", "Tillabéri", true},
                        Case{"TILLABÉRI", "Tillabéri", true}, Case{"Dosso-Ville", "Dosso", false},
                        Case{"Birni N’Konni", "birni n konni", true}, Case{"  Niamey   IV ", "niamey iv", true}})
    EXPECT_EQ(name_key(c.a) == name_key(c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(name_key("  "), "");
}

// Abbreviations, singulars and capitals come down to one spelling per unit, so that their
// quantities can be added. A blank unit gets a label of its own.
TEST(National, UnitsAreNormalised) {
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{{"T", "tonnes"},
                                                                        {"Tonne", "tonnes"},
                                                                        {"tonnes", "tonnes"},
                                                                        {"Sac", "sacs"},
                                                                        {"KG", "kg"},
                                                                        {" caisses ", "caisses"},
                                                                        {"", "unité non renseignée"}})
    EXPECT_EQ(national_unit(in), out) << in;
}

// Changing a record here moves the expected values of several tests. By region, g1 and g4 belong
// to Tillabéri, g2 to Niamey, and g3 matches none of the listed regions.
void fill(DecisionWorld& w) {
  w.put(keys::maraichers, R"([{"id":"g1","region":"Tillaberi","departement":"Kollo","commune":"Kollo"},)"
                          R"({"id":"g2","region":"Niamey","commune":"Niamey IV"},)"
                          R"({"id":"g3","region":"Dosso-Ville","commune":"Dosso"},)"
                          R"({"id":"g4","region":"TILLABÉRI","commune":"Hamdallaye"}])");
  // A negative area counts as 0 and a decimal comma is read: 2.5 + 1.5 + 0 = 4 in total. The farm
  // f3 itself still counts.
  w.put(keys::exploitations,
        R"([{"id":"f1","maraicherId":"g1","region":"tillabéri ","departement":"Kollo","commune":"Kollo","superficie":2.5},)"
        R"({"id":"f2","maraicherId":"g2","region":"Niamey","departement":"Niamey","commune":"Niamey IV","superficie":"1,5"},)"
        R"({"id":"f3","region":"Tillabéri","departement":"kollo","commune":"Hamdallaye","superficie":-3}])");
  // The farm named by c2 is unknown, so its place comes from its grower g2. With no link, c3
  // counts nationally but in no region. c4 is finished and left out, and the unreadable surface of
  // c5 counts as 0: 300 + 200 + 50 = 550 m².
  w.put(keys::cultures,
        R"([{"id":"c1","exploitationId":"f1","espece":"Tomate","surface":300,"statut":"En cours"},)"
        R"({"id":"c2","exploitationId":"unknown","maraicherId":"g2","espece":"Oignon","surface":"200","statut":"En cours"},)"
        R"({"id":"c3","espece":"Chou","surface":50,"statut":"En cours"},)"
        R"({"id":"c4","exploitationId":"f1","espece":"Tomate","surface":999,"statut":"Terminée"},)"
        R"({"id":"c5","exploitationId":"f2","espece":"tomate","surface":"abc","statut":"En cours"}])");
  // A harvest finds its place through its farm or its grower. "T" and "tonnes" are the same unit,
  // so 2 + 3 gives 5. The last one counts as a harvest although its quantity is taken as 0.
  w.put(keys::production,
        R"([{"produit":"Oignon","quantite":2,"unite":"T","exploitationId":"f2","cultureId":"c2"},)"
        R"({"produit":"Oignon","quantite":"3","unite":"tonnes","maraicherId":"g2"},)"
        R"({"produit":"Oignon","quantite":200,"unite":"kg","exploitationId":"f1"},)"
        R"({"produit":" ","quantite":-5,"unite":"","exploitationId":"f1"}])");
  // Only the onions are at or below their threshold, 4 against 5.
  w.put(keys::stocks, R"([{"produit":"Oignon","quantite":4,"unite":"Sac","seuilAlerte":5},)"
                      R"({"produit":"Tomate","quantite":40,"unite":"kg","seuilAlerte":10}])");
  w.put(keys::transformation, R"([{"produitFini":"Tomate séchée"}])");
}

std::vector<std::string> tile_values(const NationalView& v) {
  std::vector<std::string> out;
  for (const auto& t : v.tiles) out.push_back(t.value);
  return out;
}

TEST(National, FiltersCombineOverPlacesSectorsAndSpecies) {
  DecisionWorld w;
  fill(w);
  auto sources = read_national_sources(w.data);
  struct Case {
    NationalFilters f;
    std::vector<std::string> tiles;  // growers, farms, site area, cropped area, harvests, stock alerts
  };
  auto filters = [](std::string region, std::string dep, std::string commune, std::string sector,
                    std::string species) {
    NationalFilters f;
    f.region = region;
    f.departement = dep;
    f.commune = commune;
    f.sector = sector;
    f.species = species;
    return f;
  };
  // Sector and species narrow crops and harvests, not growers, farms, site area or stock alerts.
  // Under Tillabéri and Kollo one grower remains, as g4 has no department, but both farms do. The
  // harvests there are the two of f1. Stocks have no place, so any place filter turns their tile
  // into a dash.
  const std::vector<Case> cases = {
      {filters("", "", "", "toutes", ""), {"4", "3", "4", "550 m²", "4", "1"}},
      {filters("Tillabéri", "", "", "toutes", ""), {"2", "2", "2,5", "300 m²", "2", "—"}},
      {filters("Tillabéri", "Kollo", "", "toutes", ""), {"1", "2", "2,5", "300 m²", "2", "—"}},
      {filters("Tillabéri", "", "Hamdallaye", "toutes", ""), {"1", "1", "0", "0 m²", "0", "—"}},
      {filters("Niamey", "", "", "toutes", ""), {"1", "1", "1,5", "200 m²", "2", "—"}},
      {filters("", "", "", "fruits", ""), {"4", "3", "4", "300 m²", "0", "1"}},
      {filters("", "", "", "bulbes", ""), {"4", "3", "4", "200 m²", "3", "1"}},
      {filters("Niamey", "", "", "fruits", "Tomate"), {"1", "1", "1,5", "0 m²", "0", "—"}},
      {filters("", "", "", "toutes", "oignon"), {"4", "3", "4", "200 m²", "3", "1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tile_values(national_view(*sources, c.f)), c.tiles)
        << c.f.region << "/" << c.f.departement << "/" << c.f.commune << "/" << c.f.sector << "/" << c.f.species;
}

TEST(National, HarvestVolumesRegionsAndStocks) {
  DecisionWorld w;
  fill(w);
  auto sources = read_national_sources(w.data);
  auto v = national_view(*sources, NationalFilters{});
  // Harvests are grouped per product and unit without conversion, so onions take two lines. The
  // record without name or unit keeps a line of its own, at 0.
  ASSERT_EQ(v.harvests.size(), 3u);
  EXPECT_EQ(v.harvests[0].name, "Oignon · kg");
  EXPECT_EQ(v.harvests[0].shown, "200");
  EXPECT_EQ(v.harvests[1].name, "Oignon · tonnes");
  EXPECT_EQ(v.harvests[1].shown, "5");
  EXPECT_EQ(v.harvests[2].name, "Produit non renseigné · unité non renseignée");
  EXPECT_EQ(v.harvests[2].shown, "0");
  ASSERT_EQ(v.areas.size(), 4u);  // areas group on the species as written
  // The largest area comes first, which puts Tomate before Oignon.
  EXPECT_EQ(v.areas[0].name + " " + v.areas[0].shown, "Tomate 300 m²");
  EXPECT_EQ(v.areas[1].name + " " + v.areas[1].shown, "Oignon 200 m²");
  EXPECT_EQ(v.stock_line, "2 ligne(s) de stock · 1 alerte(s) au regard des seuils enregistrés.");
  EXPECT_EQ(v.stock_alerts, (std::vector<std::string>{"⚠️ Oignon — 4 sacs · Seuil : 5 sacs"}));

  // The table lists all eight regions, including those without records.
  ASSERT_EQ(v.regions.size(), 8u);
  // Looks a region up by name so that the checks do not depend on the table's order; a name not
  // found gives an empty summary.
  auto region = [&](const char* name) {
    for (const auto& r : v.regions)
      if (r.region == name) return r;
    return RegionSummary{};
  };
  EXPECT_EQ(region("Tillabéri").growers, 2u);
  EXPECT_EQ(region("Tillabéri").farms, 2u);
  // The 300 m² come from c1 alone, since the 999 m² of the finished c4 do not count.
  EXPECT_EQ(region("Tillabéri").area, 300);
  EXPECT_EQ(region("Niamey").area, 200);  // through the grower: its farm is unknown
  // The ratio is relative to the region with the largest area, Tillabéri with 300 m², and not to
  // the national total.
  EXPECT_DOUBLE_EQ(region("Niamey").ratio, 200.0 / 300.0);
  EXPECT_EQ(region("Dosso").growers, 0u);  // Dosso-Ville is not Dosso
  EXPECT_EQ(region("Dosso").coverage(), "Non renseigné");
  EXPECT_EQ(region("Niamey").coverage(), "Données locales");

  // A region without data makes the contrast visible: stock alerts disappear because stocks cannot
  // be split by place, even though one exists nationally.
  NationalFilters f;
  f.region = "Dosso";
  auto filtered = national_view(*sources, f);
  EXPECT_TRUE(filtered.stock_alerts.empty());
  EXPECT_EQ(filtered.tiles[5].caption, "Non ventilables par territoire");
  EXPECT_TRUE(filtered.stock_line.rfind("Les stocks du registre ne possèdent pas", 0) == 0);
  // Niamey has exactly one grower, g2, and keeps it here although the filter asks for Dosso.
  EXPECT_EQ(filtered.regions[4].growers, 1u);  // the table ignores the territory
  EXPECT_EQ(filtered.tiles[3].caption, "0 culture(s) · tous légumes");

  // The transformation sector switches the view over to counting lots; fill() wrote one.
  f = NationalFilters{};
  f.sector = "transformation";
  auto lots = national_view(*sources, f);
  EXPECT_TRUE(lots.transformation);
  EXPECT_EQ(lots.transformation_lots, 1u);
}

TEST(National, FilterChoicesKeepTheFirstSpellingInFrenchOrder) {
  DecisionWorld w;
  fill(w);
  auto sources = read_national_sources(w.data);
  NationalFilters f;
  // Departments come from farms as well as growers: g2 has none, and Niamey is found through f2.
  // "kollo" merges into the earlier spelling "Kollo".
  EXPECT_EQ(department_choices(*sources, f), (std::vector<std::string>{"Kollo", "Niamey"}));
  f.region = "Tillabéri";
  EXPECT_EQ(department_choices(*sources, f), (std::vector<std::string>{"Kollo"}));
  // The chosen region limits the communes, so Niamey IV and Dosso drop out.
  EXPECT_EQ(commune_choices(*sources, f), (std::vector<std::string>{"Hamdallaye", "Kollo"}));
  f.departement = "Kollo";
  // g4 has no department but a farm of Kollo is in its commune.
  EXPECT_EQ(commune_choices(*sources, f), (std::vector<std::string>{"Hamdallaye", "Kollo"}));
  f = NationalFilters{};
  f.sector = "fruits";
  // "Tomate" and "tomate" become one choice here, whereas the area list keeps them apart.
  EXPECT_EQ(species_choices(*sources, f), (std::vector<std::string>{"Tomate"}));
  f.sector = "toutes";
  EXPECT_EQ(species_choices(*sources, f), (std::vector<std::string>{"Chou", "Oignon", "Tomate"}));
}

// Broken text and an object in place of a list both read as no records, and the view is still
// built.
TEST(National, UnreadableCollectionsAreEmptyWithoutMessage) {
  DecisionWorld w;
  w.put(keys::maraichers, "{");
  w.put(keys::cultures, R"({"id":"c1"})");
  // The number and the text are skipped. The object counts as one harvest even though its quantity
  // cannot be read.
  w.put(keys::production, R"([1, "x", {"quantite":"n/a","unite":"kg"}])");
  auto v = national_view(*read_national_sources(w.data), NationalFilters{});
  // The stock tile shows 0 and not a dash, because no place filter is set.
  EXPECT_EQ(tile_values(v), (std::vector<std::string>{"0", "0", "0", "0 m²", "1", "0"}));
  ASSERT_EQ(v.harvests.size(), 1u);
  EXPECT_EQ(v.harvests[0].name, "Produit non renseigné · kg");
}

}  // namespace
}  // namespace jardinor::decision
