// Spreadsheet import of growers, farms and plots: reading real files, the
// form's checks row by row, duplicates, links across files, one write.
#include <gtest/gtest.h>

#include <fstream>

#include "core/model/record.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/import/csv_reader.h"
#include "core/territory/import/importer.h"
#include "../temp_store.h"

namespace jardinor {
namespace {

using namespace territory::import;

std::string fixture(const std::string& name) { return std::string(JARDINOR_IMPORT_FIXTURES) + "/" + name; }

// A backup saver that records its calls instead of writing a file.
struct FakeBackups {
  // Counts attempts, failed ones included, so a test can tell "no backup was tried" from "the
  // backup failed".
  int calls = 0;
  bool fail = false;
  // The returned function keeps a pointer to this object, which must outlive it.
  store::SaveBackupFn fn() {
    return [this](const std::string&, const std::string& h, const std::string&) {
      ++calls;
      if (fail) return store::BackupSaveAnswer{false, {}, {}, "disque plein"};
      return store::BackupSaveAnswer{true, "/tmp/sauvegarde-" + h + ".json", "/tmp", {}};
    };
  }
};

// `data` is built from the store inside `s`, and members are built in the order they are declared,
// so `s` has to stay first.
struct ImportFixture : ::testing::Test {
  testing::TempStore s;
  store::Collections data{*s.kv};
  FakeBackups backups;

  // Follows the path of a real import: read the table, match its headers to fields, then run. The
  // table's error is not checked here, because run_import has to turn it into the outcome's
  // message.
  ImportOutcome import_file(const std::string& path, Target t, ImportOptions o = {}) {
    CsvTable table = read_csv_file(path);
    return run_import(data, t, table, guess_mapping(t, table.header.cells), o, backups.fn());
  }
  ImportOutcome import_text(const std::string& text, Target t, ImportOptions o = {}) {
    CsvTable table = read_csv(text);
    return run_import(data, t, table, guess_mapping(t, table.header.cells), o, backups.fn());
  }
  // Reads the store directly and not through `data`, so it shows what was really written.
  Collection stored(const char* key) { return store::read_collection(*s.kv, key); }
  // Returns the first match, or null. The result points into a list shared by all calls, and the
  // next call replaces that list, so copy the record before looking up another.
  const Record* by(const char* key, const std::string& field, const std::string& value) {
    static Collection keep;
    keep = stored(key);
    for (const Record& r : keep)
      if (text_of(r, field) == value) return &r;
    return nullptr;
  }
};

// `row` and `column` count from 0 and exclude the header. The cells picked are the awkward ones: a
// separator inside quotes, a line break inside quotes, doubled quotes, and a space between
// thousands.
TEST(ImportReading, FilesAsSpreadsheetProgramsWriteThem) {
  struct Case {
    const char* file;
    const char* encoding;
    char separator;
    std::size_t rows;
    std::size_t row, column;
    const char* cell;
  };
  const Case cases[] = {
      {"maraichers-excel-fr.csv", "windows-1252", ';', 3, 2, 5, "Goudel; quartier nord"},
      {"maraichers-excel-utf8-bom.csv", "UTF-8 (BOM)", ';', 2, 0, 3, "Tondibia\r\nsite 2"},
      {"maraichers-libreoffice-en.csv", "UTF-8", ',', 2, 0, 1, "Sani \"Baba\""},
      {"exploitations-excel-fr.csv", "windows-1252", ';', 3, 1, 0, "Périmètre de Saga"},
      {"parcelles-tabulations.txt", "UTF-8", '\t', 3, 0, 2, "1 200,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CsvTable t = read_csv_file(fixture(c.file));
    // Fatal, because the lines below index into the rows.
    ASSERT_TRUE(t.ok()) << t.error;
    EXPECT_EQ(t.encoding, c.encoding);
    EXPECT_EQ(t.separator, c.separator);
    ASSERT_EQ(t.rows.size(), c.rows);
    EXPECT_EQ(t.rows[c.row].cells.at(c.column), c.cell);
  }
  // Accented headers survive Windows-1252, and the record after a quoted
  // line break starts on its own line of the file.
  CsvTable fr = read_csv_file(fixture("maraichers-excel-fr.csv"));
  EXPECT_EQ(fr.header.cells[0], "Prénom");
  CsvTable bom = read_csv_file(fixture("maraichers-excel-utf8-bom.csv"));
  EXPECT_EQ(bom.header.cells[0], "Prénom");
  EXPECT_EQ(bom.rows[0].line, 2u);
  EXPECT_EQ(bom.rows[1].line, 4u);
}

TEST(ImportReading, NumbersDatesAndHeaderKeys) {
  // When both signs appear, the last one is the decimal mark: "1.250,5" and "1,250.5" both give
  // 1250.5. Ordinary and no-break spaces between digits are dropped. Some literals are split in
  // two because a hex escape would otherwise swallow the digits after it.
  const std::pair<const char*, const char*> numbers[] = {
      {"1 250,75", "1250.75"}, {"1\xE2\x80\xAF" "250,5", "1250.5"}, {"1\xC2\xA0" "000", "1000"}, {"12.5", "12.5"},
      {"1.250,5", "1250.5"},   {"1,250.5", "1250.5"},  {"-3,5", "-3.5"},   {",5", "0.5"},  {"abc", ""},
      {"1,2,3.4,5", ""},       {"", ""},               {"12 m²", ""}};
  // A refused text comes back without a value and is compared as "". Units are not stripped, so
  // "12 m²" is refused and not read as 12.
  for (auto [in, out] : numbers) EXPECT_EQ(read_number_text(in).value_or(""), out) << in;
  // Day comes first unless the text is already in year-month-day form with hyphens. Days that do
  // not exist are refused and not moved on: 29 February passes in 2024 but not in 2025, and 31
  // April never does.
  const std::pair<const char*, const char*> dates[] = {{"05/03/2025", "2025-03-05"}, {"5/3/2025", "2025-03-05"},
                                                       {"2025-03-05", "2025-03-05"}, {"29/02/2024", "2024-02-29"},
                                                       {"29/02/2025", ""}, {"2025/03/05", ""}, {"31-04-2025", ""}};
  for (auto [in, out] : dates) EXPECT_EQ(read_date_text(in).value_or(""), out) << in;
  // The folded key drops case, accents and outer spaces, turns punctuation into single spaces and
  // spells "œ" as "oe". Headers and names typed differently then compare as equal.
  EXPECT_EQ(fold_key("  Tél. "), "tel");
  EXPECT_EQ(fold_key("Village / site"), "village site");
  EXPECT_EQ(fold_key("SOURCE D’EAU"), fold_key("source d'eau"));
  EXPECT_EQ(fold_key("Cœur"), "coeur");
}

// The mapping has one entry per column, in order, and "" means that the column is ignored.
TEST(ImportReading, HeadersFindTheirFields) {
  auto m = guess_mapping(Target::Maraichers,
                         {"N°", "PRENOM", "nom", "Tel", "Localité", "Téléphone", "Légume principal", "Observation"});
  // A field goes to the first column that fits: "Tel" takes the telephone, so the later
  // "Téléphone" is left without a field. "N°" and "Observation" match none.
  EXPECT_EQ(m, (ColumnMapping{"", "prenom", "nom", "telephone", "village", "", "especePrincipale", ""}));
  auto f = guess_mapping(Target::Exploitations, {"Nom de l’exploitation", "Maraicher", "Superficie (ha)"});
  EXPECT_EQ(f, (ColumnMapping{"nom", "maraicher", "superficie"}));
  EXPECT_FALSE(mapping_refusal(Target::Exploitations, f));
  // A mapping without a required field is refused, and the message uses the form's label, so the
  // user knows which column to add.
  auto missing = mapping_refusal(Target::Parcelles, guess_mapping(Target::Parcelles, {"Nom", "Irrigation"}));
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("« Surface cultivable (m²) »"), std::string::npos);
  // A mapping made by hand can give one field to two columns. That is refused, since one value
  // would overwrite the other.
  auto twice = mapping_refusal(Target::Maraichers, {"prenom", "nom", "nom"});
  ASSERT_TRUE(twice);
  EXPECT_NE(twice->find("« Nom »"), std::string::npos);
}

// Each case must stop before the backup and before any write, with a message saying what is wrong
// with the file.
TEST_F(ImportFixture, BadFilesAreRefusedWithAMessageAndNothingIsStored) {
  // The explicit length 20 keeps the NUL bytes, which would otherwise end the string early.
  std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20);
  // 50 million bytes against a limit of 20 MB, with a separator every 7 bytes so that it looks
  // like a table and the size alone decides.
  std::string garbage(50'000'000, 'x');
  for (std::size_t i = 0; i < garbage.size(); i += 7) garbage[i] = ';';
  struct Case {
    std::string name, bytes, message;
  };
  const Case cases[] = {
      {"empty", "", "Le fichier est vide : aucune ligne à importer."},
      {"blank", "\xEF\xBB\xBF\r\n  \r\n", "Le fichier est vide : aucune ligne à importer."},
      {"binary", binary, "Ce fichier n’est pas un tableau CSV lisible (contenu binaire)."},
      {"headers only", "Prénom;Nom;Téléphone\r\n;;\r\n", "Le fichier ne contient que la ligne d’en-tête"},
      {"duplicate headers", "Prénom;Nom;Téléphone;telephone\r\nA;B;1;2\r\n",
       "Deux colonnes portent le même nom « telephone » (colonnes 3 et 4)"},
      {"unclosed quote", "Prénom;Nom\r\nA;\"B\r\nC;D\r\n", "Guillemet non refermé : le champ ouvert à la ligne 2"},
      {"50 MB of garbage", garbage, "Fichier trop volumineux : un import accepte au plus 20 Mo."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOutcome r = import_text(c.bytes, Target::Maraichers);
    EXPECT_FALSE(r.written);
    // Only the start of the message is compared: rfind with position 0 matches at the beginning or
    // not at all. This leaves room for details after it.
    EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
  }
  // The same garbage from a file is refused before it is read.
  testing::TempDir dir;
  const std::string big = (dir.path / "gros.csv").string();
  std::ofstream(big, std::ios::binary) << garbage;
  // Here the limit is met through read_csv_file and not through text in memory, and the message is
  // the same.
  EXPECT_EQ(import_file(big, Target::Maraichers).message, "Fichier trop volumineux : un import accepte au plus 20 Mo.");
  EXPECT_EQ(backups.calls, 0);
  // The key is absent, not an empty list: a refused import leaves no trace in the store.
  EXPECT_FALSE(s.kv->get(keys::maraichers));
}

// Growers are imported first, then farms, then plots, because each step names records that the
// step before has stored.
TEST_F(ImportFixture, EachFixtureGivesItsRecordsAndLinksResolveAcrossFiles) {
  ImportOutcome g = import_file(fixture("maraichers-excel-fr.csv"), Target::Maraichers);
  ASSERT_TRUE(g.written) << g.message;
  EXPECT_EQ(g.plan.to_create, 3u);
  ASSERT_TRUE(import_file(fixture("maraichers-excel-utf8-bom.csv"), Target::Maraichers).written);
  ImportOutcome en = import_file(fixture("maraichers-libreoffice-en.csv"), Target::Maraichers);
  ASSERT_TRUE(en.written) << report_text(en.plan, false);
  EXPECT_EQ(backups.calls, 3);  // one manual backup before each import

  Collection growers = stored(keys::maraichers);
  // Three growers from the first file and two from each of the others make 7.
  ASSERT_EQ(growers.size(), 7u);
  // Newest first, codes in the file's order.
  EXPECT_EQ(text_of(growers.front(), "prenom"), "Fati");
  // Codes carry on from one import to the next, so the last row of the third file gets number 7
  // and also stands first in the list.
  EXPECT_EQ(text_of(growers.front(), "code"), "MAR-0007");
  const Record* aissa = by(keys::maraichers, "prenom", "Aïssa");
  ASSERT_TRUE(aissa);
  // A copy, because `aissa` points into the list that the next call of by() replaces, and the
  // record is still needed for the farm check further down.
  Record a = *aissa;
  EXPECT_EQ(text_of(a, "code"), "MAR-0001");
  EXPECT_EQ(text_of(a, "sexe"), "Femme");
  EXPECT_EQ(text_of(a, "telephone"), "90 11 22 33");
  EXPECT_EQ(text_of(a, "village"), "Kollo");
  EXPECT_EQ(text_of(a, "region"), "Tillabéri");
  EXPECT_EQ(text_of(a, "especePrincipale"), "Oignon");
  EXPECT_EQ(text_of(a, "statut"), "Actif");
  // The id has the 36 characters of a UUID. The date's 24 are those of a time such as
  // 2025-01-01T10:00:00.000Z.
  EXPECT_EQ(text_of(a, "id").size(), 36u);
  EXPECT_EQ(text_of(a, "createdAt").size(), 24u);
  EXPECT_EQ(text_of(*by(keys::maraichers, "prenom", "Zeïnabou"), "village"), "Tondibia\r\nsite 2");
  EXPECT_EQ(text_of(*by(keys::maraichers, "prenom", "Ibrahim"), "especePrincipale"), "Piment / poivron");
  EXPECT_EQ(text_of(*by(keys::maraichers, "prenom", "Abdou"), "nom"), "Sani \"Baba\"");
  EXPECT_EQ(text_of(*by(keys::maraichers, "prenom", "Hadiza"), "statut"), "Inactif");

  // Farms name their growers with another case, without accents, or last name first.
  ImportOutcome f = import_file(fixture("exploitations-excel-fr.csv"), Target::Exploitations);
  ASSERT_TRUE(f.written) << report_text(f.plan, false);
  EXPECT_EQ(f.plan.to_create, 3u);
  Record kollo = *by(keys::exploitations, "nom", "Jardin de Kollo");
  EXPECT_EQ(text_of(kollo, "maraicherId"), text_of(a, "id"));
  EXPECT_EQ(text_of(kollo, "systeme"), "Sous abri (serre, tunnel)");
  // The cell has become a number, not text, so areas can be added up later.
  EXPECT_EQ(number_of(kollo, "superficie"), 1.5);
  Record saga = *by(keys::exploitations, "nom", "Périmètre de Saga");
  EXPECT_EQ(text_of(saga, "maraicherId"), text_of(*by(keys::maraichers, "prenom", "Moussa"), "id"));
  EXPECT_EQ(number_of(saga, "superficie"), 1250.75);
  EXPECT_EQ(text_of(saga, "code"), "EXP-0002");
  Record goudel = *by(keys::exploitations, "nom", "Jardin Goudel");
  EXPECT_EQ(text_of(goudel, "type"), "Individuelle");  // empty cell: the form's default

  // Plots name their farms by name (any case, no accents) or by code.
  ImportOutcome p = import_file(fixture("parcelles-tabulations.txt"), Target::Parcelles);
  ASSERT_TRUE(p.written) << report_text(p.plan, false);
  Record a1 = *by(keys::parcelles, "nom", "Planches A1 à A10");
  // `kollo`, `saga` and `goudel` were copied as records above, so they are still valid after these
  // new lookups.
  EXPECT_EQ(text_of(a1, "exploitationId"), text_of(kollo, "id"));
  EXPECT_EQ(number_of(a1, "surface"), 1200.5);
  EXPECT_EQ(text_of(a1, "latitude"), "13.3456");
  EXPECT_EQ(text_of(a1, "code"), "PAR-0001");
  // A new plot gets one and the same time in both fields.
  EXPECT_EQ(text_of(a1, "createdAt"), text_of(a1, "updatedAt"));
  EXPECT_EQ(text_of(*by(keys::parcelles, "nom", "Serre 1"), "exploitationId"), text_of(saga, "id"));
  EXPECT_EQ(text_of(*by(keys::parcelles, "nom", "Verger nord"), "exploitationId"), text_of(goudel, "id"));
}

// 2 000 growers of which 30 are refused by the form's checks.
std::string two_thousand_growers() {
  std::string csv = "Prénom;Nom;Téléphone;Village\r\n";
  for (int i = 0; i < 2000; ++i) {
    std::string prenom = "P" + std::to_string(i), nom = "N" + std::to_string(i);
    // Bad rows are i = 5, 72, 139 and so on up to 1948, which is 30 of them. Odd ones lose the
    // first name and even ones the last name, so both halves of the check are met.
    if (i % 67 == 5 && i < 67 * 30) (i % 2 ? prenom : nom).clear();
    // Each row has its own telephone and village, so none is taken for a duplicate and the counts
    // depend on the name check alone.
    csv += prenom + ";" + nom + ";" + std::to_string(90000000 + i) + ";V" + std::to_string(i) + "\r\n";
  }
  return csv;
}

// A bad row does not stop the others: 2000 - 30 = 1970 growers are stored in the same run.
TEST_F(ImportFixture, TwoThousandGrowersWithThirtyBadRows) {
  ImportOutcome r = import_text(two_thousand_growers(), Target::Maraichers);
  ASSERT_TRUE(r.written) << r.message;
  EXPECT_EQ(r.plan.to_create, 1970u);
  EXPECT_EQ(r.plan.refused, 30u);
  EXPECT_EQ(stored(keys::maraichers).size(), 1970u);
  EXPECT_EQ(r.message,
            "Maraîchers : 1\u202F970 créé(s), 0 doublon(s) ignoré(s), 30 refusé(s) sur 2\u202F000 ligne(s).");
  const std::string report = report_text(r.plan, true);
  EXPECT_NE(report.find("Ligne 7 : Refusée — Prénom et nom obligatoires.\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Ligne 74 : Refusée — Prénom et nom obligatoires.\n"), std::string::npos);
  const std::string csv = report_csv(r.plan, true);
  // The report starts with a byte order mark, which lets spreadsheet programs recognise UTF-8,
  // then quotes each cell and separates them with semicolons.
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF\"Ligne\";\"Résultat\";\"Code\";\"Enregistrement\";\"Motif\"", 0), 0u);
  EXPECT_NE(csv.find("\"7\";\"Refusée\";\"\";\"N5\";\"Prénom et nom obligatoires.\""), std::string::npos);
  EXPECT_NE(csv.find("\"2001\";\"Créée\";\"MAR-1970\""), std::string::npos);
}

// Two failures in turn, one after the backup and one in the backup itself. Neither may leave a
// grower behind.
TEST_F(ImportFixture, AFailedWriteOrBackupCreatesNothing) {
  s.kv->fail_writes_of(keys::maraichers);
  ImportOutcome r = import_text(two_thousand_growers(), Target::Maraichers);
  EXPECT_FALSE(r.written);
  EXPECT_EQ(r.message.rfind("Erreur : impossible de sauvegarder. Rien n’a été importé", 0), 0u) << r.message;
  // The backup is made before the write, so it has been counted even though the write failed.
  EXPECT_EQ(backups.calls, 1);
  s.kv->clear_write_failures();
  EXPECT_FALSE(s.kv->get(keys::maraichers));
  // The lists held in memory have to agree with the store. Growers left there after a failed write
  // would show on screen and then vanish.
  EXPECT_TRUE(data.get(keys::maraichers)->empty());

  backups.fail = true;
  r = import_text(two_thousand_growers(), Target::Maraichers);
  EXPECT_FALSE(r.written);
  // A failed backup stops the import before it writes, and the saver's own reason is passed on in
  // the message.
  EXPECT_EQ(r.message, "Sauvegarde impossible : disque plein. Rien n’a été importé.");
  EXPECT_FALSE(s.kv->get(keys::maraichers));
}

// Most rows break several rules at once, so the message received shows which check runs first.
TEST_F(ImportFixture, RowsGoThroughTheFormChecksInTheirOrder) {
  // The second grower's name begins like the first one's. "aissa maiga" must find the first alone,
  // so a name has to match in full and not by its start.
  ASSERT_TRUE(import_text("Prénom;Nom;Téléphone\r\nAïssa;Maïga;90 11 22 33\r\nAïssa;Maïga bis;96 00 00 00\r\n",
                          Target::Maraichers).written);
  // Farms: name and grower first, then the area, then the grower named.
  ImportOutcome f = import_text(
      "Nom;Maraîcher;Surface totale du site (ha);Type\r\n"
      ";inconnu;abc;Familiale\r\n"
      "Jardin A;inconnu;-2;Familiale\r\n"
      "Jardin B;inconnu;abc;Familiale\r\n"
      "Jardin C;Moussa Hamani;2;Familiale\r\n"
      "Jardin D;MAR-0001;2;Ferme\r\n"
      "Jardin E;aissa maiga;0,5;Familiale\r\n",
      Target::Exploitations);
  // The import counts as written although five rows are refused, because one is good.
  ASSERT_TRUE(f.written);
  const std::vector<std::string> farm_messages = {
      "Nom de l’exploitation et maraîcher responsable obligatoires.",
      "La surface totale ne peut pas être négative.",
      "Surface totale du site illisible : « abc ».",
      "Maraîcher introuvable : « Moussa Hamani ».",
      "Valeur inconnue pour « Type » : « Ferme ».",
  };
  std::vector<std::string> got;
  for (const auto& row : f.plan.rows)
    if (row.status == RowStatus::Refused) got.push_back(row.message);
  // Row by row: no name hides the unknown grower and the bad area. -2 is reported before the
  // unknown grower, and so is "abc". Only with a good area does the unknown grower show, and the
  // last refusal is for a type outside the list.
  EXPECT_EQ(got, farm_messages);
  EXPECT_EQ(f.plan.to_create, 1u);

  // Plots: the plot form's eight checks in their order; an unknown farm gets
  // the form's own message in its turn.
  ImportOutcome p = import_text(
      "Nom;Exploitation;Surface;Nombre de planches;Repos;Latitude;Longitude\r\n"
      "P1;inconnue;0;1;7;;\r\n"
      "P2;inconnue;10;1,5;7;;\r\n"
      "P3;inconnue;10;2;-1;;\r\n"
      "P4;inconnue;10;2;7;;\r\n"
      "P5;Jardin E;10;2;7;13,5;\r\n"
      "P6;Jardin E;10;2;7;13,5;2,1\r\n",
      Target::Parcelles);
  got.clear();
  for (const auto& row : p.plan.rows)
    if (row.status == RowStatus::Refused) got.push_back(row.message);
  // P1 to P4 all name an unknown farm, but P1 to P3 fail earlier: area 0, then 1,5 beds, then a
  // rest of -1. P5 has a latitude without a longitude, which is refused. P6 has both and is
  // accepted.
  EXPECT_EQ(got, (std::vector<std::string>{"Nom et surface cultivable positive obligatoires.",
                                           "Nombre de planches invalide.",
                                           "La durée de repos doit être un nombre positif.", "Exploitation inconnue.",
                                           "Coordonnées GPS invalides : latitude -90 à 90, longitude -180 à 180."}));
  EXPECT_EQ(p.plan.to_create, 1u);
}

// Compares each row with the stored growers and with the rows before it. A duplicate is a guess,
// so it is skipped by default but can be kept by naming its line.
TEST_F(ImportFixture, LikelyDuplicatesAreSkippedUnlessKept) {
  ASSERT_TRUE(import_text("Prénom;Nom;Téléphone;Village\r\nAïssa;Maïga;90 11 22 33;Kollo\r\n", Target::Maraichers)
                  .written);
  const std::string file =
      "Prénom;Nom;Téléphone;Village\r\n"
      "AISSA;maiga;;kollo\r\n"         // same name and village, another spelling
      "Awa;Diallo;+227 90112233;\r\n"  // same telephone
      "Awa;Diallo;;Dosso\r\n"          // same name as line 3? no: other village
      "Ali;Sani;;Say\r\n"
      "Ali;Sani;;Say\r\n";  // twice in the file
  CsvTable table = read_csv(file);
  // The preview makes the same decisions as an import without writing, so each row can be checked
  // before anything is stored.
  ImportPlan plan = preview_import(data, Target::Maraichers, table, guess_mapping(Target::Maraichers, table.header.cells));
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan.rows[0].message, "Doublon probable de MAR-0001 (même nom et même village).");
  // Telephones are compared without spaces and without the +227 prefix, so "+227 90112233" equals
  // "90 11 22 33".
  EXPECT_EQ(plan.rows[1].message, "Doublon probable de MAR-0001 (même téléphone).");
  // The name alone is not enough: this Awa Diallo gives another village and no telephone, so she
  // is accepted.
  EXPECT_EQ(plan.rows[2].status, RowStatus::Accepted);
  EXPECT_EQ(plan.rows[4].message, "Doublon probable de la ligne 5 (même nom et même village).");
  EXPECT_EQ(plan.duplicates_skipped, 3u);
  EXPECT_EQ(plan.to_create, 2u);

  ImportOptions keep;
  // These are line numbers of the file, not positions in the list: 3 is the row with the matching
  // telephone, found at rows[1].
  keep.kept_lines = {3};
  ImportOutcome r = import_text(file, Target::Maraichers, keep);
  ASSERT_TRUE(r.written);
  EXPECT_EQ(r.plan.to_create, 3u);
  EXPECT_EQ(stored(keys::maraichers).size(), 4u);
  EXPECT_NE(report_text(r.plan, true).find("Ligne 3 : Créée (doublon gardé) — Doublon probable de MAR-0001"),
            std::string::npos);
}

// The stored codes are out of order, so the next number must come from the highest, 12, and not
// from the last one or from how many there are.
TEST_F(ImportFixture, CodesFollowTheStoredOnesAndTheCommandLinePrintsTheReport) {
  Collection g = {Record{{"id", "a"}, {"code", "MAR-0012"}, {"prenom", "X"}, {"nom", "Y"}},
                  Record{{"id", "b"}, {"code", "MAR-0009"}, {"prenom", "Z"}, {"nom", "W"}}};
  ASSERT_TRUE(data.commit({store::change(keys::maraichers, g)}));
  testing::TempDir dir;
  const std::string path = (dir.path / "liste.csv").string();
  std::ofstream(path, std::ios::binary) << "Prénom;Nom\r\nA;B\r\n;C\r\n";
  // `true` asks for a dry run: it prints the plan, makes no backup and writes nothing.
  CommandOutcome dry = import_command(data, path, Target::Maraichers, true, backups.fn());
  // A refused row is part of the report and not a failure of the command, so the exit code stays
  // 0.
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_EQ(dry.output,
            "Aperçu, rien n’est écrit.\nMaraîchers : 1 à créer, 0 doublon(s) ignoré(s), 1 refusé(s) sur 2 ligne(s).\n"
            "Ligne 3 : Refusée — Prénom et nom obligatoires.\n");
  EXPECT_EQ(backups.calls, 0);
  EXPECT_EQ(stored(keys::maraichers).size(), 2u);
  CommandOutcome real = import_command(data, path, Target::Maraichers, false, backups.fn());
  EXPECT_EQ(real.exit_code, 0);
  EXPECT_NE(real.output.find("Sauvegarde faite avant l’import : /tmp/sauvegarde-"), std::string::npos);
  EXPECT_NE(real.output.find("Maraîchers : 1 créé(s)"), std::string::npos);
  // New growers go in front of the stored ones, so front() is the one just imported.
  EXPECT_EQ(text_of(stored(keys::maraichers).front(), "code"), "MAR-0013");
  // A file that cannot be read gives exit code 1, which lets a script notice it.
  EXPECT_EQ(import_command(data, (dir.path / "absent.csv").string(), Target::Maraichers, false, backups.fn()).exit_code,
            1);
}

// One row per plot carrying its farm and its grower, as Excel writes it:
// the growers, their farms and the plots come in one import and one write,
// later rows naming what earlier rows create with another case or no accents.
TEST_F(ImportFixture, OneFileCreatesGrowersFarmsAndPlotsLinkedTogether) {
  CsvTable table = read_csv_file(fixture("parcelles-maraichers-exploitations-excel-fr.csv"));
  ASSERT_TRUE(table.ok()) << table.error;
  EXPECT_EQ(table.encoding, "windows-1252");
  const ColumnMapping mapping = guess_mapping(Target::Parcelles, table.header.cells);
  // Apart from the plot's own fields, columns can describe its farm and that farm's grower. Those
  // names are what allows the missing records to be created.
  EXPECT_EQ(mapping, (ColumnMapping{"nom", "type", "surface", "irrigation", "exploitation", "maraicher",
                                    "maraicherPrenom", "maraicherNom", "maraicherTelephone"}));
  ImportPlan preview = preview_import(data, Target::Parcelles, table, mapping);
  ASSERT_TRUE(preview.ok()) << preview.error;
  // The summary first counts the file's rows, then the records of each register: six rows lead to
  // 3 growers, 4 farms and 6 plots.
  EXPECT_EQ(plan_summary(preview, false),
            "Parcelles & planches : 6 à créer, 0 doublon(s) ignoré(s), 0 refusé(s) sur 6 ligne(s). "
            "3 maraîcher(s), 4 exploitation(s) et 6 parcelle(s) seront créés.");
  EXPECT_EQ(backups.calls, 0);
  EXPECT_FALSE(s.kv->get(keys::maraichers));

  // One transaction for the three registers: a refused write stores none.
  s.kv->fail_writes_of(keys::parcelles);
  ImportOutcome failed = run_import(data, Target::Parcelles, table, mapping, {}, backups.fn());
  EXPECT_FALSE(failed.written);
  s.kv->clear_write_failures();
  for (const char* key : {keys::maraichers, keys::exploitations, keys::parcelles}) EXPECT_FALSE(s.kv->get(key)) << key;

  // The same table and mapping work a second time, and the codes checked below still start at 1:
  // the failed attempt has used up none.
  ImportOutcome r = run_import(data, Target::Parcelles, table, mapping, {}, backups.fn());
  ASSERT_TRUE(r.written) << r.message;
  // Two, because the failed attempt had made its backup as well.
  EXPECT_EQ(backups.calls, 2);
  // The part after the first ". " tells what was created per register. The part before it is the
  // count of rows.
  EXPECT_EQ(r.message.substr(r.message.find(". ") + 2), "3 maraîcher(s), 4 exploitation(s) et 6 parcelle(s) ont été créés.");

  Collection growers = stored(keys::maraichers), farms = stored(keys::exploitations), plots = stored(keys::parcelles);
  ASSERT_EQ(growers.size(), 3u);
  ASSERT_EQ(farms.size(), 4u);
  ASSERT_EQ(plots.size(), 6u);
  // Returns a copy, unlike by() of the fixture, so several results can be used side by side.
  // Without a match it is an empty record.
  const auto find = [](const Collection& list, const std::string& field, const std::string& value) {
    for (const Record& x : list)
      if (text_of(x, field) == value) return x;
    return Record();
  };
  const auto id_of = [&](const Collection& list, const std::string& field, const std::string& value) {
    return text_of(find(list, field, value), "id");
  };
  // Growers through their form: defaults, codes in the file's order, newest first.
  Record aissa = find(growers, "prenom", "Aïssa");
  EXPECT_EQ(text_of(aissa, "code"), "MAR-0001");
  EXPECT_EQ(text_of(aissa, "nom"), "Maïga");
  EXPECT_EQ(text_of(aissa, "telephone"), "90 11 22 33");
  // The file has no column for this, so the value is the form's default and not something read
  // from a row.
  EXPECT_EQ(text_of(aissa, "sexe"), "Homme");
  EXPECT_EQ(text_of(aissa, "statut"), "Actif");
  EXPECT_EQ(text_of(aissa, "id").size(), 36u);
  // The last grower created stands first in the list.
  EXPECT_EQ(text_of(growers.front(), "prenom"), "Hadiza");
  EXPECT_EQ(text_of(find(growers, "prenom", "Moussa"), "code"), "MAR-0002");
  // Farms linked to their growers, "Verger de Saga" to Aïssa named "AISSA maiga".
  const std::pair<const char*, const char*> farm_growers[] = {
      {"Jardin de Kollo", "Aïssa"}, {"Périmètre de Saga", "Moussa"}, {"Verger de Saga", "Aïssa"}, {"Jardin Goudel", "Hadiza"}};
  for (auto [farm, grower] : farm_growers) {
    SCOPED_TRACE(farm);
    Record f = find(farms, "nom", farm);
    EXPECT_EQ(text_of(f, "maraicherId"), id_of(growers, "prenom", grower));
    EXPECT_EQ(text_of(f, "type"), "Individuelle");
    // Only the prefix and the leading zeros are checked here, so the order of the farms is not
    // fixed by this line.
    EXPECT_EQ(text_of(f, "code").rfind("EXP-000", 0), 0u);
  }
  EXPECT_EQ(text_of(find(farms, "nom", "Jardin de Kollo"), "code"), "EXP-0001");
  // Plots linked to their farms, "JARDIN DE KOLLO" and "perimetre de saga" included.
  const std::pair<const char*, const char*> plot_farms[] = {
      {"Planche A1", "Jardin de Kollo"},   {"Planche A2", "Jardin de Kollo"}, {"Serre 1", "Périmètre de Saga"},
      {"Verger nord", "Verger de Saga"},   {"Planche B1", "Périmètre de Saga"}, {"Pépinière", "Jardin Goudel"}};
  for (auto [plot, farm] : plot_farms) {
    SCOPED_TRACE(plot);
    // The link is compared by id, since plots store the farm's id and not the name typed in the
    // file.
    EXPECT_EQ(text_of(find(plots, "nom", plot), "exploitationId"), id_of(farms, "nom", farm));
  }
  EXPECT_EQ(number_of(find(plots, "nom", "Planche B1"), "surface"), 1250.5);
  EXPECT_EQ(text_of(find(plots, "nom", "Serre 1"), "type"), "Serre / tunnel");
  const std::string report = report_csv(r.plan, true);
  EXPECT_NE(report.find("\"2\";\"Maraîcher créé\";\"MAR-0001\";\"Aïssa Maïga\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"5\";\"Exploitation créée\";\"EXP-0003\";\"Verger de Saga\""), std::string::npos);

  // Imported again, everything links to what is now stored: nothing new but the plots.
  ImportPlan again = preview_import(data, Target::Parcelles, table, mapping);
  EXPECT_TRUE(again.new_growers.empty());
  EXPECT_TRUE(again.new_farms.empty());
  // The six plots match stored ones too and are skipped as likely duplicates.
  EXPECT_EQ(again.duplicates_skipped, 6u);
}

// A missing grower or farm is created only if the whole row is accepted. Otherwise a refused row
// would leave behind a record that nothing uses.
TEST_F(ImportFixture, RowsCreateTheGrowersAndFarmsTheyNameOnlyWhenAccepted) {
  // Farm rows carrying their grower's columns; later rows name the grower by
  // the file's own code or by name, in another case and without accents.
  const std::string farms_file =
      "Nom de l’exploitation;Code maraîcher;Prénom;Nom du maraîcher;Sexe;Surface totale du site (ha)\r\n"
      "Jardin de Kollo;M01;Aïssa;Maïga;F;1,5\r\n"
      "Jardin de Saga;m01;;;;2\r\n"
      "Jardin de Say;;AISSA;MAIGA;;1\r\n"
      "Jardin sans nom;;Moussa;;;1\r\n"     // the new grower's own check
      "Jardin mal saisi;;Ali;Sani;X;1\r\n"   // the new grower's choice
      "Jardin négatif;;Awa;Diallo;F;-1\r\n"  // the farm's check first: Awa is not created
      "Jardin de Kollo;M02;Hadiza;Issoufou;F;3\r\n";
  CsvTable table = read_csv(farms_file);
  ColumnMapping mapping = guess_mapping(Target::Exploitations, table.header.cells);
  EXPECT_EQ(mapping, (ColumnMapping{"nom", "maraicher", "maraicherPrenom", "maraicherNom", "maraicherSexe", "superficie"}));
  ImportOptions off;
  off.create_missing = false;
  ImportPlan refused = preview_import(data, Target::Exploitations, table, mapping, off);
  // The store has no growers yet and none may be created, so no row could succeed. The plan is
  // refused as a whole and not row by row.
  EXPECT_EQ(refused.error, "Créez au moins un maraîcher avant d’enregistrer une exploitation.");

  ImportOutcome r = run_import(data, Target::Exploitations, table, mapping, {}, backups.fn());
  ASSERT_TRUE(r.written) << r.message;
  std::vector<std::string> got;
  // Puts one text per row in a single list: the reason for a refused row, the new code for an
  // accepted one.
  for (const auto& row : r.plan.rows) got.push_back(row.status == RowStatus::Refused ? row.message : row.code);
  // Refused rows take no number: after EXP-0003 come three refusals, and the last row gets
  // EXP-0004.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "EXP-0001", "EXP-0002", "EXP-0003", "Nouveau maraîcher « Moussa » refusé : Prénom et nom obligatoires.",
                     "Valeur inconnue pour « Sexe du maraîcher » : « X ».", "La surface totale ne peut pas être négative.",
                     "EXP-0004"}));
  Collection growers = stored(keys::maraichers), farms = stored(keys::exploitations);
  // Only Aïssa and Hadiza. Moussa, Ali and Awa were named on refused rows and do not exist.
  ASSERT_EQ(growers.size(), 2u);
  EXPECT_EQ(text_of(growers[1], "sexe"), "Femme");
  // The list runs newest first, so positions 1 to 3 are the file's first three farms. They reach
  // the same grower by code, by code in another case, and by name.
  for (std::size_t i : {1u, 2u, 3u}) EXPECT_EQ(text_of(farms[i], "maraicherId"), text_of(growers[1], "id")) << i;
  // The same farm name under a different grower is not a duplicate, so both farms called "Jardin
  // de Kollo" are kept.
  EXPECT_EQ(text_of(farms[0], "maraicherId"), text_of(growers[0], "id"));  // a second "Jardin de Kollo", Hadiza's

  // Plots: a row refused by its own checks creates no farm; without a grower
  // column an unknown farm keeps the form's refusal; switched off, nothing is created.
  const std::string plots_file =
      "Nom;Surface;Exploitation;Maraîcher\r\n"
      "P1;0;Jardin neuf;Aïssa Maïga\r\n"
      "P2;10;Jardin neuf;aissa maiga\r\n"
      "P3;10;Jardin neuf 2;Inconnu Total\r\n"
      "P4;10;Jardin neuf 3;\r\n"
      "P5;10;jardin de say;\r\n";
  table = read_csv(plots_file);
  mapping = guess_mapping(Target::Parcelles, table.header.cells);
  // Reduces a plan to one text per row, so that two plans made from the same table with different
  // options can be compared.
  const auto outcomes = [&](const ImportPlan& plan) {
    std::vector<std::string> out;
    for (const auto& row : plan.rows) out.push_back(row.status == RowStatus::Refused ? row.message : "ok");
    return out;
  };
  ImportPlan p = preview_import(data, Target::Parcelles, table, mapping);
  // P3 names a grower in a single cell that matches nobody. Such a name is only looked up and
  // never split to create someone, so the row is refused.
  EXPECT_EQ(outcomes(p), (std::vector<std::string>{"Nom et surface cultivable positive obligatoires.", "ok",
                                                   "Maraîcher introuvable : « Inconnu Total ».", "Exploitation inconnue.",
                                                   "ok"}));
  ASSERT_EQ(p.new_farms.size(), 1u);
  EXPECT_EQ(p.new_farms[0].line, 3u);
  // Four farms are stored, so the planned one is number 5, already known in the preview.
  EXPECT_EQ(p.new_farms[0].code, "EXP-0005");
  EXPECT_EQ(text_of(p.new_farms[0].form, "maraicherId"), text_of(growers[1], "id"));
  EXPECT_TRUE(p.new_growers.empty());
  // The planned farm has its id before anything is written, and the plot's form points to it, so
  // both can go into the store together.
  EXPECT_EQ(text_of(p.rows[1].form, "exploitationId"), p.new_farms[0].id);
  // P5 names a farm already stored, in lower case, so it links to that farm and needs no grower
  // column.
  EXPECT_EQ(text_of(p.rows[4].form, "exploitationId"), text_of(farms[1], "id"));
  ImportPlan none = preview_import(data, Target::Parcelles, table, mapping, off);
  // P2, accepted above, is now refused: with creation switched off, its unknown farm gets the same
  // answer as P4's.
  EXPECT_EQ(outcomes(none)[1], "Exploitation inconnue.");
  EXPECT_TRUE(none.new_farms.empty());
}

}  // namespace
}  // namespace jardinor
