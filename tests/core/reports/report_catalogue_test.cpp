// The fifteen reports' tables on a small structure, the values they share,
// and the general report of an empty store.
#include <gtest/gtest.h>

#include "core/production/cycle_state.h"
#include "core/reports/report_catalogue.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "../temp_store.h"

namespace jardinor::reports {
namespace {

// One store per test. Tests write raw JSON with put, take a snapshot with sources, derive
// shared_values from it and pass both to the report functions.
struct ReportWorld {
  testing::TempStore store;
  // Built from store.kv, so it must be declared after store: members are initialised in the order
  // they are declared.
  store::Collections data{*store.kv};
  void put(const std::string& key, const std::string& json) {
    store.kv->set(key, json);
    // The write goes straight to the key-value store, past the collections, so they are told to
    // drop what they hold before the next read.
    data.forget_all();
  }
  // The date is fixed so that totals for "this year" do not depend on the day the tests run.
  ReportSources sources(const std::string& today = "2026-12-16") { return read_report_sources(data, today); }
};

// Compares rows by their printed form: a number cell such as 1.25 reads "1.25", and an empty cell
// reads as an empty string.
std::vector<std::string> texts(const Row& row) {
  std::vector<std::string> out;
  for (const Cell& c : row) out.push_back(cell_text(c));
  return out;
}

// The first record of each collection is the one whose table row ReportTables checks. Later
// records are deliberately incomplete, point to nothing or fall outside a filter, and
// LookUpsWithoutTargetAndCardTexts and the totals rely on them. Changing one value here usually
// moves expectations in several tests.
void fill_small_structure(ReportWorld& w) {
  w.put(keys::structure, R"({"nom":"Coopérative de Saga"})");
  w.put(keys::maraichers,
        R"([{"id":"g1","code":"MAR-0001","prenom":"Aïssa","nom":"Maïga","telephone":"90 00 00 01","region":"Niamey",)"
        R"("commune":"Niamey IV","village":"Saga","especePrincipale":"Tomate","statut":"Actif"}])");
  // An empty commune makes f1 show its region, Niamey. The area of f2 is stored as text but still
  // counts: 1.25 + 0.5 = 1.75 ha.
  w.put(keys::exploitations,
        R"([{"id":"f1","code":"EXP-0001","nom":"Jardin de Saga","maraicherId":"g1","type":"Familiale","systeme":"Irrigué",)"
        R"("sourceEau":"Puits","commune":"","region":"Niamey","superficie":1.25,"orientation":"Maraîchage"},)"
        R"({"id":"f2","code":"EXP-0002","nom":"Sans maraîcher","maraicherId":"gone","type":"Collective","systeme":"Pluvial",)"
        R"("commune":"Kollo","superficie":"0.5"}])");
  // Only p1 is active, so the active area is 500 m² and the 200 of p2 stay out.
  w.put(keys::parcelles,
        R"([{"id":"p1","code":"PAR-0001","nom":"Planche nord","type":"Planche","exploitationId":"f1","surface":500,)"
        R"("nbPlanches":4,"irrigation":"Goutte-à-goutte","statut":"Actif"},)"
        R"({"id":"p2","code":"PAR-0002","nom":"Vieille parcelle","type":"Parcelle","exploitationId":"x","surface":200,)"
        R"("nbPlanches":1,"irrigation":"Arrosoir","statut":"Inactif"}])");
  // c1 takes 300 of the 500 m² of p1, which leaves 200 free. c2 is finished, has no plants and
  // names a plot that does not exist.
  w.put(keys::cultures,
        R"([{"id":"c1","code":"CUL-0001","nom":"Tomates saison sèche","espece":"Tomate","variete":"Roma","parcelleId":"p1",)"
        R"("dateMiseEnPlace":"2026-10-01","surface":300,"nombrePlants":1000,"rendementObjectif":4,"statut":"En cours"},)"
        R"({"id":"c2","code":"CUL-0002","espece":"Oignon","parcelleId":"p9","dateMiseEnPlace":"2026-01-10",)"
        R"("surface":100,"nombrePlants":0,"statut":"Terminée"}])");
  // Each record tests one condition for the year's losses: t1 is done and in 2026, t2 is done but
  // in 2025, t3 is in 2026 but only planned. The result is 100.
  w.put(keys::protection,
        R"([{"id":"t1","code":"PRO-0001","date":"2026-11-02","type":"Perte","cultureId":"c1","plantsPerdus":100,)"
        R"("motif":"Chaleur","produit":"","darJours":0,"cout":0,"statut":"Réalisé"},)"
        R"({"id":"t2","code":"PRO-0002","date":"2025-12-30","type":"Perte","cultureId":"zz","plantsPerdus":7,"statut":"Réalisé"},)"
        R"({"id":"t3","code":"PRO-0003","date":"2026-12-20","type":"Traitement","cultureId":"c1","plantsPerdus":5,"statut":"Planifié"}])");
  // A germination rate of 0 is shown as an empty cell, whereas 85 is shown as "85 %".
  w.put(keys::semences,
        R"([{"id":"s1","code":"SEM-0001","espece":"Tomate","variete":"Roma","fournisseur":"Agri-Sahel","numeroLot":"L-7",)"
        R"("quantite":250,"unite":"g","datePeremption":"2027-06-30","tauxGermination":0,"statut":"Disponible"},)"
        R"({"id":"s2","code":"SEM-0002","espece":"Oignon","quantite":1.5,"unite":"kg","tauxGermination":85}])");
  w.put(keys::pepiniere,
        R"([{"id":"n1","code":"PEP-0001","espece":"Tomate","variete":"Roma","contenant":"Plateau","dateSemis":"2026-09-01",)"
        R"("grainesSemees":1200,"plantsLeves":1100,"plantsRepiques":1000,"statut":"Repiqué","cultureId":"c1"},)"
        R"({"id":"n2","code":"PEP-0002","espece":"Chou","contenant":"Planche","statut":"En pépinière","cultureId":""}])");
  // The estimate of 4.5 takes the place of the target of 4 in the expected harvest of c1. The
  // second record belongs to an unknown cycle and has no estimate.
  w.put(keys::observations,
        R"([{"id":"o1","code":"OBS-0001","cultureId":"c1","date":"2026-11-15","stade":"Floraison","vigueur":4,"rendementEstime":4.5},)"
        R"({"id":"o2","code":"OBS-0002","cultureId":"c9","date":"2026-11-16","stade":"Levée","vigueur":3,"rendementEstime":0}])");
  w.put(keys::irrigation,
        R"([{"id":"a1","code":"ARR-0001","parcelleId":"p1","date":"2026-12-15","heure":"07:30","volume":1200,"duree":45,"mode":"Goutte-à-goutte"}])");
  // The dates sit on the edges of the year, 2025-12-31, 2026-01-01 and 2026-12-31, so a comparison
  // that is off by one day changes the total. The three units check that amounts are not mixed.
  w.put(keys::production,
        R"([{"id":"h1","code":"REC-0001","produit":"Tomate","typeRecolte":"Partielle","qualite":"Extra","cultureId":"c1",)"
        R"("exploitationId":"f1","dateProduction":"2026-01-01","quantite":120.5,"unite":"kg","prixUnitaire":350},)"
        R"({"id":"h2","code":"REC-0002","produit":"Oignon","cultureId":"","exploitationId":"","dateProduction":"2025-12-31",)"
        R"("quantite":2,"unite":"tonnes","prixUnitaire":200},)"
        R"({"id":"h3","code":"REC-0003","produit":"Chou","dateProduction":"2026-06-01","quantite":4,"unite":"caisses","prixUnitaire":5000},)"
        R"({"id":"h4","code":"REC-0004","produit":"Oignon","dateProduction":"2026-12-31","quantite":0.5,"unite":"tonnes","prixUnitaire":200}])");
  // Two lines hold the same product and the third has no product name, so three lines make one
  // product in stock.
  w.put(keys::stocks,
        R"([{"id":"k1","code":"STK-0001","produit":"Tomate","categorie":"Légume frais","quantite":20,"unite":"kg","emplacement":"Magasin","seuilAlerte":25},)"
        R"({"id":"k2","code":"STK-0002","produit":"Tomate","quantite":100,"unite":"kg","seuilAlerte":0},)"
        R"({"id":"k3","code":"STK-0003","produit":"","quantite":1,"unite":"sacs","seuilAlerte":1}])");
  w.put(keys::ventes,
        R"([{"id":"v1","code":"VTE-0001","date":"2026-12-01","client":"Hôtel Gaweye","produit":"Tomate","quantite":50,"unite":"kg","total":23600}])");
  // The negative payment is left out: the sales report shows 10000 as received, not 9995.
  w.put(keys::encaissements,
        R"([{"id":"e1","code":"REC-0001","venteId":"v1","financeId":"fin1","montant":10000},)"
        R"({"id":"e2","code":"REC-0002","venteId":"v1","financeId":"fin2","montant":-5}])");
  w.put(keys::achats,
        R"([{"id":"b1","code":"ACH-0001","date":"2026-11-20","fournisseur":"Agri-Sahel","nature":"Intrant","libelle":"Engrais NPK","montant":45000,"financeCode":"FIN-0002"}])");
  w.put(keys::finances,
        R"([{"id":"fin1","code":"FIN-0001","dateOperation":"2026-12-01","type":"Recette","libelle":"Vente VTE-0001","categorie":"Vente de légumes","montant":1234567.5,"modePaiement":"Espèces"},)"
        R"({"id":"fin3","code":"FIN-0002","dateOperation":"2026-11-20","type":"Dépense","libelle":"Engrais","categorie":"Intrants","montant":45000,"modePaiement":"Mobile money"}])");
}

// The general report has fifteen rows even without data, while the reports after it have one row
// per record and so are empty. The breakdown says "aucune" instead of being blank, and the year in
// two of the labels comes from the date given to sources.
TEST(ReportCatalogue, EmptyStoreStillListsTheFifteenIndicators) {
  ReportWorld w;
  auto s = w.sources();
  auto v = shared_values(s);
  ReportTable t = report_table(0, s, v);
  EXPECT_EQ(t.headers, (std::vector<std::string>{"Indicateur", "Valeur"}));
  std::vector<std::vector<std::string>> expected = {
      {"Maraîchers", "0"},
      {"Exploitations maraîchères", "0"},
      {"Parcelles actives", "0 (0 m²)"},
      {"Cultures en cours", "0"},
      {"Surface en culture", "0 m²"},
      {"Répartition par légume", "aucune"},
      {"Récolte attendue (cultures en cours)", "0 kg"},
      {"Légumes récoltés 2026", "0 kg"},
      {"Plants perdus 2026", "0"},
      {"Interventions de protection", "0"},
      {"Valeur estimée des récoltes", "0 FCFA"},
      {"Produits en stock", "0"},
      {"Recettes", "0 FCFA"},
      {"Dépenses", "0 FCFA"},
      {"Solde", "0 FCFA"},
  };
  // Checked first so that the loop below can index both lists with the same bound.
  ASSERT_EQ(t.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts(t.rows[i]), expected[i]) << i;
  EXPECT_EQ(t.summary, (std::vector<std::string>{"Structure : "}));
  for (size_t i = 1; i < kReportCount; ++i) EXPECT_TRUE(report_table(i, s, v).rows.empty()) << i;
  EXPECT_EQ(v.harvest_quantities, "0");
}

TEST(ReportCatalogue, UnreadableCollectionsCountAsEmpty) {
  ReportWorld w;
  // Three kinds of bad data: text that is not JSON, an object where a list is expected, and below
  // it a list whose first three entries are not objects.
  w.put(keys::maraichers, "{not json");
  w.put(keys::stocks, R"({"id":"k1"})");
  w.put(keys::production, R"([null, 3, "x", {"id":"h1","produit":"Tomate","quantite":"abc","unite":"kg"}])");
  auto s = w.sources();
  auto v = shared_values(s);
  EXPECT_TRUE(report_table(1, s, v).rows.empty());
  EXPECT_TRUE(report_table(11, s, v).rows.empty());
  auto harvests = report_table(10, s, v);
  ASSERT_EQ(harvests.rows.size(), 1u);  // only the object; its unreadable quantity is shown as stored
  EXPECT_EQ(texts(harvests.rows[0])[7], "abc kg");
  // The record has neither a numeric quantity nor a date, so it adds nothing to the year even
  // though its row is listed.
  EXPECT_EQ(v.harvested_this_year_kg, 0);
}

TEST(ReportCatalogue, SharedValuesKeepTheYearAndTheUnitsApart) {
  ReportWorld w;
  fill_small_structure(w);
  auto v = shared_values(w.sources("2026-12-16"));
  EXPECT_EQ(v.active_parcels, 1u);
  EXPECT_DOUBLE_EQ(v.active_parcel_area, 500);
  EXPECT_EQ(v.ongoing_cycles, 1u);
  EXPECT_DOUBLE_EQ(v.area_under_crops, 300);
  // The finished onion cycle is absent: the breakdown covers ongoing cycles only.
  EXPECT_EQ(v.breakdown, "Tomate : 300 m²");
  // 4,5 kg/m² (latest estimate) × 300 m² × 900 live plants of 1000.
  EXPECT_DOUBLE_EQ(v.expected_harvest, 1215);
  // 2026-01-01 and 2026-12-31 are this year, 2025-12-31 is not; tonnes × 1000; caisses count 0 kg.
  EXPECT_DOUBLE_EQ(v.harvested_this_year_kg, 120.5 + 500);
  // This text covers all years, unlike the total above it: 2 tonnes from 2025 and 0.5 from 2026
  // make 2,5. Equal units are added up and different ones are listed side by side.
  EXPECT_EQ(v.harvest_quantities, "120,5 kg · 2,5 tonnes · 4 caisses");
  EXPECT_DOUBLE_EQ(v.plants_lost_this_year, 100);  // planned and last year's losses left out
  // Each quantity is multiplied by its price in the stored unit, with no conversion of tonnes to
  // kg: 42175 + 400 + 20000 + 100 = 62675.
  EXPECT_DOUBLE_EQ(v.estimated_harvest_value, 120.5 * 350 + 2 * 200 + 4 * 5000 + 0.5 * 200);
  EXPECT_EQ(v.products_in_stock, 1u);
  EXPECT_EQ(v.stock_alerts, 2u);  // 20 ≤ 25 and 1 ≤ 1; a 0 threshold never alerts
  EXPECT_DOUBLE_EQ(v.balance, 1234567.5 - 45000);
  EXPECT_DOUBLE_EQ(v.farm_area, 1.75);
  // A year later the same harvests are all last year's.
  EXPECT_DOUBLE_EQ(shared_values(w.sources("2027-01-01")).harvested_this_year_kg, 0);
}

// The expected harvest is the sum of each ongoing cycle's own state: losses
// of completed treatments only, the latest estimate (later stored wins on the
// same date), other cycles' records and unreadable entries ignored.
TEST(ReportCatalogue, ExpectedHarvestFollowsEachCycleState) {
  ReportWorld w;
  // Two regular ongoing cycles, one of them with its area stored as text, then a finished cycle, a
  // bare number and an ongoing cycle without an id.
  w.put(keys::cultures,
        R"([{"id":"a","statut":"En cours","surface":100,"nombrePlants":200,"rendementObjectif":3},)"
        R"({"id":"b","statut":"En cours","surface":"50","nombrePlants":0,"rendementObjectif":2},)"
        R"({"id":"c","statut":"Terminée","surface":400,"nombrePlants":10,"rendementObjectif":9},)"
        R"(7,{"statut":"En cours","surface":10,"rendementObjectif":1}])");
  // Only the 50 plants of the completed treatment reduce cycle a, leaving 150 of 200. The loss "x"
  // of cycle b counts as nothing.
  w.put(keys::protection,
        R"([{"cultureId":"a","statut":"Réalisé","plantsPerdus":50},{"cultureId":"a","statut":"Planifié","plantsPerdus":90},)"
        R"({"cultureId":"c","statut":"Réalisé","plantsPerdus":5},null,{"cultureId":"b","statut":"Réalisé","plantsPerdus":"x"}])");
  // For cycle a the 6 wins over the 5 of the same day because it is stored later. The 8 is older,
  // and the newest record is passed over because its estimate is 0. The last record has no
  // cultureId and pairs with the cycle without an id, replacing its target of 1 by 4.
  w.put(keys::observations,
        R"([{"cultureId":"a","date":"2026-11-02","rendementEstime":5},{"cultureId":"a","date":"2026-11-02","rendementEstime":6},)"
        R"({"cultureId":"a","date":"2026-10-30","rendementEstime":8},{"cultureId":"a","date":"2026-12-01","rendementEstime":0},)"
        R"({"cultureId":"b","date":"2026-12-01","rendementEstime":2.5},"x",{"date":"2026-12-01","rendementEstime":4}])");
  auto s = w.sources();
  // Adds up cycle_state one cycle at a time and compares it with the shared total, so the two ways
  // of computing cannot drift apart. The hand-worked sum at the end guards against both being
  // wrong in the same way.
  double expected = 0;
  for (const Record& c : *s.all_cycles)
    if (c.is_object() && text_of(c, "statut") == "En cours")
      expected += production::cycle_state(c, *s.all_protection, *s.all_observations, Collection{}, s.today).kgAttendus;
  EXPECT_DOUBLE_EQ(shared_values(s).expected_harvest, expected);
  // a: 6 kg/m² × 100 m² × 150 of 200 plants; b: 2,5 × 50; the cycle without id: 4 × 10.
  EXPECT_DOUBLE_EQ(expected, 450 + 125 + 40);
}

// What one report must produce from the small structure. The rows are compared as printed text, so
// number formats are part of the expectation.
struct TableCase {
  // Position of the report, used for both report_table and report_row_count.
  // LookUpsWithoutTargetAndCardTexts uses the same numbers for its tables.
  size_t index;
  const char* pdf_title;
  const char* csv_file;
  std::vector<std::string> headers;
  std::vector<std::string> first_row;
  std::vector<std::string> summary;
};

// Has no members of its own; it only ties the TableCase parameter to the test below.
class ReportTables : public ::testing::TestWithParam<TableCase> {};

// Runs once per table case, each time on a freshly filled store, so the cases do not influence one
// another.
TEST_P(ReportTables, ColumnsFirstRowAndSummary) {
  ReportWorld w;
  fill_small_structure(w);
  auto s = w.sources();
  auto v = shared_values(s);
  const TableCase& c = GetParam();
  ReportTable t = report_table(c.index, s, v);
  EXPECT_EQ(t.pdf_title, c.pdf_title);
  EXPECT_EQ(t.csv_file, c.csv_file);
  EXPECT_EQ(t.headers, c.headers);
  // Stops here if there are no rows, because the first one is read below.
  ASSERT_FALSE(t.rows.empty());
  // The count is obtained from the sources alone, without building the table, and has to agree
  // with the table's real size.
  EXPECT_EQ(t.rows.size(), report_row_count(c.index, s));
  EXPECT_EQ(texts(t.rows[0]), c.first_row);
  EXPECT_EQ(t.summary, c.summary);
  // CSV and PDF output both accept rows shorter than the header, so a forgotten cell would go
  // unnoticed there. This catches it for every row, not just the first.
  for (const Row& r : t.rows) EXPECT_EQ(r.size(), t.headers.size());
}

// Stored numbers and computed ones are written differently. The harvest row keeps "120.5 kg" with
// a point, while totals use a comma and U+202F between thousands. For the cycle, 120.5 kg is
// rounded to 121, 120.5 / 300 m² gives 0,4 kg/m², and 900 of 1000 plants give 90 %. Its harvest is
// dated before planting and still counts, since the link is by id and not by date.
INSTANTIATE_TEST_SUITE_P(
    Fifteen, ReportTables,
    ::testing::Values(
        TableCase{0, "Rapport général ZEKORA Jardinor", "rapport-general-jardinor.csv", {"Indicateur", "Valeur"},
                  {"Maraîchers", "1"}, {"Structure : Coopérative de Saga"}},
        TableCase{1, "Rapport des maraîchers", "maraichers-jardinor.csv",
                  {"Code", "Nom", "Téléphone", "Région", "Commune", "Village", "Légume principal", "Statut"},
                  {"MAR-0001", "Aïssa Maïga", "90 00 00 01", "Niamey", "Niamey IV", "Saga", "Tomate", "Actif"},
                  {"Total : 1"}},
        TableCase{2, "Rapport des exploitations maraîchères", "exploitations-jardinor.csv",
                  {"Code", "Exploitation", "Maraîcher", "Type / système", "Source d'eau", "Localisation",
                   "Surface (ha)", "Orientation", "Parcelles"},
                  {"EXP-0001", "Jardin de Saga", "Aïssa Maïga", "Familiale · Irrigué", "Puits", "Niamey", "1.25",
                   "Maraîchage", "1"},
                  {"Total : 2", "Surface : 1,75 ha"}},
        TableCase{3, "Rapport des parcelles", "parcelles-jardinor.csv",
                  {"Code", "Parcelle", "Type", "Exploitation", "Surface (m²)", "Planches", "Irrigation",
                   "Surface libre (m²)", "État"},
                  {"PAR-0001", "Planche nord", "Planche", "Jardin de Saga", "500", "4", "Goutte-à-goutte", "200",
                   "En culture"},
                  {"Total : 2"}},
        TableCase{4, "Rapport des cultures", "cultures-jardinor.csv",
                  {"Code", "Culture", "Espèce / variété", "Parcelle", "Mise en place", "Surface (m²)",
                   "Plants mis en place", "Plants vivants", "Reprise", "Récolté", "Rendement", "Statut"},
                  {"CUL-0001", "Tomates saison sèche", "Tomate · Roma", "Planche nord", "2026-10-01", "300", "1000",
                   "900", "90 %", "121 kg", "0,4 kg/m²", "En cours"},
                  {"Surface en culture : 300 m²", "Récolte attendue : 1\u202F215 kg", "Par légume : Tomate : 300 m²"}},
        TableCase{5, "Rapport de protection des cultures", "protection-jardinor.csv",
                  {"Code", "Date", "Type", "Culture", "Plants perdus", "Cause / motif", "Produit", "DAR (j)", "Coût"},
                  {"PRO-0001", "2026-11-02", "Perte", "CUL-0001", "100", "Chaleur", "", "0", "0"},
                  {"Interventions : 3", "Plants perdus 2026 : 100"}},
        TableCase{6, "Rapport des semences", "semences-jardinor.csv",
                  {"Code", "Espèce", "Variété", "Fournisseur", "N° de lot", "Quantité", "Péremption", "Germination",
                   "Statut"},
                  {"SEM-0001", "Tomate", "Roma", "Agri-Sahel", "L-7", "250 g", "2027-06-30", "", "Disponible"},
                  {"Lots : 2"}},
        TableCase{7, "Rapport de pépinière", "pepiniere-jardinor.csv",
                  {"Code", "Espèce / variété", "Contenant", "Semis", "Graines", "Plants levés", "Plants repiqués",
                   "Statut", "Culture créée"},
                  {"PEP-0001", "Tomate · Roma", "Plateau", "2026-09-01", "1200", "1100", "1000", "Repiqué",
                   "CUL-0001"},
                  {"Semis : 2"}},
        TableCase{8, "Rapport du suivi des cultures", "suivi-jardinor.csv",
                  {"Code", "Culture", "Date", "Stade", "Vigueur", "Rendement estimé (kg/m²)"},
                  {"OBS-0001", "CUL-0001", "2026-11-15", "Floraison", "4/5", "4,5"}, {"Observations : 2"}},
        TableCase{9, "Rapport d'irrigation", "irrigation-jardinor.csv",
                  {"Code", "Parcelle", "Date", "Volume (L)", "Durée (min)", "Mode"},
                  {"ARR-0001", "Planche nord", "2026-12-15 07:30", "1200", "45", "Goutte-à-goutte"},
                  {"Arrosages : 1"}},
        TableCase{10, "Rapport des récoltes", "recoltes-jardinor.csv",
                  {"Code", "Légume", "Type", "Qualité", "Culture", "Exploitation", "Date", "Quantité",
                   "Prix unitaire"},
                  {"REC-0001", "Tomate", "Partielle", "Extra", "CUL-0001", "Jardin de Saga", "2026-01-01", "120.5 kg",
                   "350 FCFA"},
                  {"Quantités : 120,5 kg · 2,5 tonnes · 4 caisses", "Valeur estimée : 62\u202F675 FCFA"}},
        TableCase{11, "Rapport des stocks", "stocks-jardinor.csv",
                  {"Code", "Produit", "Catégorie", "Quantité", "Unité", "Emplacement", "Seuil"},
                  {"STK-0001", "Tomate", "Légume frais", "20", "kg", "Magasin", "25"}, {"Lignes : 3", "Alertes : 2"}},
        TableCase{12, "Rapport des ventes", "ventes-jardinor.csv",
                  {"Facture", "Date", "Client", "Objet", "Quantité", "Total TTC (FCFA)", "Encaissé (FCFA)"},
                  {"VTE-0001", "2026-12-01", "Hôtel Gaweye", "Tomate", "50 kg", "23600", "10000"}, {"Ventes : 1"}},
        TableCase{13, "Rapport des achats", "achats-jardinor.csv",
                  {"Code", "Date", "Fournisseur", "Nature", "Objet", "Montant (FCFA)", "Écriture"},
                  {"ACH-0001", "2026-11-20", "Agri-Sahel", "Intrant", "Engrais NPK", "45000", "FIN-0002"},
                  {"Achats : 1"}},
        TableCase{14, "Rapport financier", "finances-jardinor.csv",
                  {"Code", "Date", "Type", "Libellé", "Catégorie", "Montant", "Paiement"},
                  {"FIN-0001", "2026-12-01", "Recette", "Vente VTE-0001", "Vente de légumes",
                   "1\u202F234\u202F567,5 FCFA", "Espèces"},
                  {"Recettes : 1\u202F234\u202F567,5 FCFA", "Dépenses : 45\u202F000 FCFA",
                   "Solde : 1\u202F189\u202F567,5 FCFA"}}));

// Looks at the second rows, which the table cases above do not compare. A missing farm or grower
// reads "Non rattaché", a missing plot or cycle reads as a dash, and a value that was not entered
// stays empty.
TEST(ReportCatalogue, LookUpsWithoutTargetAndCardTexts) {
  ReportWorld w;
  fill_small_structure(w);
  auto s = w.sources();
  auto v = shared_values(s);
  // A farm whose grower is gone, a plot of an unknown farm out of service,
  // a cycle without a name on an unknown plot, a harvest without a cycle.
  EXPECT_EQ(texts(report_table(2, s, v).rows[1])[2], "Non rattaché");
  // f2 has a commune and no region, so the commune is shown; f1 is the opposite case.
  EXPECT_EQ(texts(report_table(2, s, v).rows[1])[5], "Kollo");
  auto plot = texts(report_table(3, s, v).rows[1]);
  EXPECT_EQ(plot[3], "Non rattaché");
  // The stored status "Inactif" becomes "Hors service", just as the active plot with an ongoing
  // cycle reads "En culture".
  EXPECT_EQ(plot[8], "Hors service");
  auto cycle = texts(report_table(4, s, v).rows[1]);
  EXPECT_EQ(cycle[0], "CUL-0002");
  // A missing name stays blank and is not replaced by the species or the code.
  EXPECT_EQ(cycle[1], "");
  EXPECT_EQ(cycle[3], "—");
  EXPECT_EQ(cycle[8], "");  // no plants: no take rate
  // This loss refers to the cycle id "zz", which does not exist. The row is still listed, with a
  // dash in place of the cycle's code.
  EXPECT_EQ(texts(report_table(5, s, v).rows[1])[3], "—");
  EXPECT_EQ(texts(report_table(6, s, v).rows[1])[7], "85 %");
  // A nursery batch that has not led to a cycle leaves the cell empty, whereas a harvest without a
  // cycle shows a dash.
  EXPECT_EQ(texts(report_table(7, s, v).rows[1])[8], "");
  EXPECT_EQ(texts(report_table(8, s, v).rows[1])[5], "");  // estimate 0
  auto harvest = texts(report_table(10, s, v).rows[1]);
  EXPECT_EQ(harvest[4], "—");
  EXPECT_EQ(harvest[5], "Non rattaché");
  EXPECT_EQ(harvest[2], "");  // no type

  // Cards come in the order of the table indexes, so cards[4] describes the same report as
  // report_table(4, …).
  auto cards = report_cards(s, v);
  ASSERT_EQ(cards.size(), kReportCount);
  EXPECT_EQ(cards[2].description, "2 exploitation(s), 1,75 ha.");
  // The two figures have different scopes: both plots are counted, but only the area of the active
  // one is given.
  EXPECT_EQ(cards[3].description, "2 parcelle(s), 500 m² actifs.");
  EXPECT_EQ(cards[4].description, "1 culture(s) en cours sur 2.");
  EXPECT_EQ(cards[11].description, "3 ligne(s), 2 alerte(s).");
  EXPECT_EQ(cards[14].description, "Solde : 1\u202F189\u202F567,5 FCFA.");
  // The balance tile shows the bare number, 1234567.5 − 45000 = 1189567.5, while the card for the
  // same balance adds FCFA.
  auto tiles = report_tiles(s, v);
  EXPECT_EQ(tiles[0].value, "300 m²");
  EXPECT_EQ(tiles[0].small, "1 culture(s)");
  EXPECT_EQ(tiles[1].value, "4");
  EXPECT_EQ(tiles[3].value, "1\u202F189\u202F567,5");
}

}  // namespace
}  // namespace jardinor::reports
