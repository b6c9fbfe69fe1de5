/*
 * Tests the host commands that write backups, CSV and PDF reports and commercial documents, and
 * call_host, which reaches them by name. The fixture gives each test a home folder of its own
 * through HOME and replaces the launcher with one that records requests and returns a result
 * chosen by the test. A test calls a command, then compares its answer or error text with the
 * files on disk and the recorded requests. HOME and the launcher are shared by the whole process,
 * so these tests must not run on parallel threads.
 */
#include "host/commands.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace jardinor;
using namespace jardinor::host;

namespace {

// The opening characters matter: the first test puts a single space before this text and expects a
// refusal.
const std::string kBackup = R"({"format":"zekora-sauvegarde","x":1})";

// A temporary home folder and a launcher that records what would be opened.
class HostCommands : public ::testing::Test {
 protected:
  fs::path home;
  std::vector<LaunchRequest> launched;
  // What the fake launcher answers: started, exit code 0, no error text. A test changes it before
  // a call to play a viewer that fails, and it stays so until changed again.
  LaunchResult next{true, 0, {}};

  void SetUp() override {
    // The random suffix keeps test processes running at the same time from sharing, and deleting,
    // one another's home.
    std::random_device rd;
    home = fs::temp_directory_path() / ("jardinor-home-" + std::to_string(rd()));
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "Downloads");
    setenv("HOME", home.c_str(), 1);
    // The lambda holds this, so it must not outlive the fixture; TearDown takes it out.
    set_launcher([this](const LaunchRequest& r) {
      launched.push_back(r);
      return next;
    });
  }
  void TearDown() override {
    set_launcher({});
    fs::remove_all(home);
  }
  // Where backups are expected as long as Documents exists; the test without Documents spells out
  // the other place.
  fs::path backups() const { return home / "Documents" / "ZEKORA Sauvegardes" / "Jardinor"; }
  // Binary mode, so the comparison covers the exact bytes written.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  static Record backup_args(std::string contenu, std::string horodatage, std::string motif) {
    return Record{{"contenu", contenu}, {"horodatage", horodatage}, {"motif", motif}};
  }
};

TEST_F(HostCommands, SaveBackupChecksInOrder) {
  struct C { std::string contenu, horodatage, motif, error; };
  // Each row has one wrong argument and the others valid, so the error can come from that one
  // alone. The stamps refused are one with a letter and a colon, an empty one and one of 21
  // characters.
  const C cases[] = {
      {" " + kBackup, "2026", "manuelle", "Contenu de sauvegarde invalide"},
      {R"({"format":"zekora")", "2026", "manuelle", "Contenu de sauvegarde invalide"},
      {kBackup, "2026-12-16T10:00", "manuelle", "Horodatage invalide"},
      {kBackup, "", "manuelle", "Horodatage invalide"},
      {kBackup, "123456789012345678901", "manuelle", "Horodatage invalide"},
      {kBackup, "2026-12-16", "hebdo", "Type de sauvegarde inconnu"},
  };
  for (const auto& c : cases) {
    auto r = call_host("save_backup", backup_args(c.contenu, c.horodatage, c.motif));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error) << c.horodatage;
  }
  // A refused backup must not even create the folder.
  EXPECT_FALSE(fs::exists(backups()));
}

TEST_F(HostCommands, SaveBackupWritesAndReplacesSameStamp) {
  auto r1 = save_backup(backup_args(kBackup, "2026-12-16-10-00-00", "manuelle"));
  ASSERT_TRUE(r1.ok) << r1.error;
  // The added space makes the second content differ from the first, so reading the file back shows
  // which of the two was kept.
  auto r2 = save_backup(backup_args(kBackup + " ", "2026-12-16-10-00-00", "manuelle"));
  ASSERT_TRUE(r2.ok);
  fs::path file = backups() / "sauvegarde-2026-12-16-10-00-00.json";
  EXPECT_EQ(r2.answer["path"], file.string());
  EXPECT_EQ(r2.answer["dossier"], backups().string());
  EXPECT_EQ(slurp(file), kBackup + " ");
  // No temporary file may remain beside the finished backup.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(HostCommands, BackupFolderBesideDocumentsWhenMissingAndNoHome) {
  // With Documents gone, the backup folder is expected directly under the home folder.
  fs::remove_all(home / "Documents");
  auto r = save_backup(backup_args(kBackup, "1", "avant-restauration"));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(fs::exists(home / "ZEKORA Sauvegardes" / "Jardinor" / "avant-restauration-1.json"));
  // The commands look HOME up again at each call, so removing it now takes effect. TearDown still
  // cleans up, since it uses the home member.
  unsetenv("HOME");
  EXPECT_EQ(save_backup(backup_args(kBackup, "1", "auto")).error, "Dossier utilisateur introuvable");
  EXPECT_EQ(open_backup_folder(Record::object()).error, "Dossier utilisateur introuvable");
}

TEST_F(HostCommands, FifteenAutomaticBackupsKeepTheFourteenNewest) {
  // Both share their stamp with the automatic backup that will be removed, so they show that the
  // clean-up goes by type and not by date alone.
  ASSERT_TRUE(save_backup(backup_args(kBackup, "2026-01-01", "manuelle")).ok);
  ASSERT_TRUE(save_backup(backup_args(kBackup, "2026-01-01", "avant-restauration")).ok);
  for (int day = 1; day <= 15; ++day) {
    char stamp[16];
    // Two-digit days make the order of the names the order of the dates.
    std::snprintf(stamp, sizeof stamp, "2026-01-%02d", day);
    ASSERT_TRUE(save_backup(backup_args(kBackup, stamp, "auto")).ok);
  }
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(backups())) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before positions are
  // compared.
  std::sort(names.begin(), names.end());
  // 17 files were written, 15 automatic and 2 others. One automatic backup is dropped, which
  // leaves 14 + 2 = 16.
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names[0], "avant-restauration-2026-01-01.json");
  EXPECT_EQ(names[1], "sauvegarde-2026-01-01.json");
  EXPECT_EQ(names[2], "sauvegarde-auto-2026-01-02.json");  // the oldest automatic one is gone
  EXPECT_EQ(names.back(), "sauvegarde-auto-2026-01-15.json");
}

TEST_F(HostCommands, OpenBackupFolderStartsTheExplorer) {
  auto r = open_backup_folder(Record::object());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.answer, backups().string());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].kind, LaunchRequest::Folder);
  // The launcher now reports that nothing started; its text must end the error message.
  next = {false, 0, "introuvable"};
  EXPECT_EQ(open_backup_folder(Record::object()).error, "Ouverture du dossier impossible : introuvable");
}

TEST_F(HostCommands, CsvNamesSizesAndDownloads) {
  auto csv = [](std::string name, std::string content) { return Record{{"filename", name}, {"content", content}}; };
  EXPECT_EQ(call_host("save_report_csv", csv("notes.csv", "a")).error, "Nom de CSV invalide ou contenu trop volumineux");
  EXPECT_EQ(call_host("save_report_csv", csv("cultures-jardinor.pdf", "a")).error,
            "Nom de CSV invalide ou contenu trop volumineux");
  // The limit is tested on both sides: 8,000,001 bytes are refused here and 8,000,000 are accepted
  // below.
  EXPECT_EQ(call_host("save_report_csv", csv("cultures-jardinor.csv", std::string(8'000'001, 'x'))).error,
            "Nom de CSV invalide ou contenu trop volumineux");
  auto ok = call_host("save_report_csv", csv("cultures-jardinor.csv", std::string(8'000'000, 'x')));
  ASSERT_TRUE(ok.ok) << ok.error;
  std::string path = ok.answer.get<std::string>();
  EXPECT_EQ(fs::path(path).parent_path(), home / "Downloads");
  // The command puts more text after the base name, so only the beginning can be compared.
  EXPECT_TRUE(fs::path(path).filename().string().rfind("cultures-jardinor-", 0) == 0);
  EXPECT_EQ(fs::file_size(path), 8'000'000u);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].kind, LaunchRequest::FileNoWait);
  // A viewer that does not start is not an error for CSV.
  next = {false, 0, "x"};
  EXPECT_TRUE(call_host("save_report_csv", csv("stocks-jardinor.csv", "a;b")).ok);

  // Unlike the backup folder, a missing Downloads folder is an error and must not be created.
  fs::remove_all(home / "Downloads");
  EXPECT_EQ(call_host("save_report_csv", csv("stocks-jardinor.csv", "a")).error, "Dossier Telechargements introuvable");
  EXPECT_FALSE(fs::exists(home / "Downloads"));
}

std::string b64(const std::string& bytes) {
  // sodium_base64_encoded_len counts the closing zero byte, which the resize below removes. For
  // 100 bytes it gives 137, of which 136 are text.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

TEST_F(HostCommands, PdfChecksAndOpenedFlag) {
  auto pdf = [](std::string name, std::string content) { return Record{{"filename", name}, {"contentB64", content}}; };
  std::string good = "%PDF-1.4\n" + std::string(200, 'x');
  EXPECT_EQ(save_report_pdf(pdf("rapport.pdf", b64(good))).error, "Nom de PDF invalide ou contenu trop volumineux");
  // Only the start is compared, because the decoder's own reason follows it.
  EXPECT_EQ(save_report_pdf(pdf("ventes-jardinor.pdf", "@@@")).error.rfind("Décodage du PDF : ", 0), 0u);
  // 5 + 94 = 99 bytes, one short of the smallest size accepted, which is tested below with 95.
  EXPECT_EQ(save_report_pdf(pdf("ventes-jardinor.pdf", b64("%PDF-" + std::string(94, 'x')))).error,
            "Fichier PDF invalide");  // 99 bytes
  // Long enough at 205 bytes, so the refusal comes from the wrong signature.
  EXPECT_EQ(save_report_pdf(pdf("ventes-jardinor.pdf", b64("%PDX-" + std::string(200, 'x')))).error,
            "Fichier PDF invalide");
  auto r = save_report_pdf(pdf("ventes-jardinor.pdf", b64("%PDF-" + std::string(95, 'x'))));  // 100 bytes
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.answer["opened"], true);
  EXPECT_EQ(launched.back().kind, LaunchRequest::FileWait);
  // The viewer starts but ends with code 3, which must show as opened being false.
  next = {true, 3, {}};
  EXPECT_EQ(save_report_pdf(pdf("ventes-jardinor.pdf", b64(good))).answer["opened"], false);
  next = {true, 0, {}, /*timed_out=*/true};  // the viewer never answered: not "opened"
  EXPECT_EQ(save_report_pdf(pdf("ventes-jardinor.pdf", b64(good))).answer["opened"], false);
  fs::remove_all(home / "Downloads");
  EXPECT_EQ(save_report_pdf(pdf("ventes-jardinor.pdf", b64(good))).error, "Dossier Téléchargements introuvable");
}

TEST_F(HostCommands, CommercialDocumentChecks) {
  auto doc = [](std::string html, std::string ref, std::string kind) {
    return Record{{"html", html}, {"reference", ref}, {"kind", kind}};
  };
  const std::string html = "<!doctype html><p>Facture</p>";
  struct C { std::string html, ref, kind, error; };
  // The accepted HTML starts with a lower-case doctype, and the kind must match in case too. The
  // reference goes into the file name, so spaces and path separators are refused.
  const C cases[] = {
      {"<!DOCTYPE html><p>x</p>", "VTE-0001", "Facture", "Document HTML invalide ou trop volumineux"},
      {html, "FAC-0001", "Facture", "Reference de document invalide"},
      {html, "VTE 0001", "Facture", "Reference de document invalide"},
      {html, "VTE-0001/../x", "Facture", "Reference de document invalide"},
      {html, "VTE-0001", "facture", "Type de document invalide"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_commercial_document(doc(c.html, c.ref, c.kind)).error, c.error) << c.ref;
  // None of the refused documents may reach the launcher.
  EXPECT_TRUE(launched.empty());
  auto ok = call_host("open_commercial_document", doc(html, "VTE-0001", "Facture"));
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_TRUE(ok.answer.is_null());
  ASSERT_EQ(launched.size(), 1u);
  fs::path opened = launched[0].path;
  EXPECT_TRUE(opened.filename().string().rfind("Facture-VTE-0001-", 0) == 0);
  EXPECT_EQ(slurp(opened), html);
  EXPECT_TRUE(call_host("open_commercial_document", doc(html, "REC-0002", "Reçu")).ok);
  EXPECT_TRUE(fs::path(launched.back().path).filename().string().rfind("Reçu-REC-0002-", 0) == 0);
  // The space and the apostrophe are dropped for the file name, so "Bon d'achat" becomes
  // "Bondachat", while "Reçu" above keeps its cedilla.
  EXPECT_TRUE(call_host("open_commercial_document", doc(html, "ACH-0003", "Bon d'achat")).ok);
  EXPECT_TRUE(fs::path(launched.back().path).filename().string().rfind("Bondachat-ACH-0003-", 0) == 0);
  // For a document, an exit code other than 0 is an error that carries the code, where the PDF
  // command answers with a flag. A launcher that cannot start gives a different message.
  next = {true, 2, {}};
  EXPECT_EQ(open_commercial_document(doc(html, "VTE-0001", "Facture")).error, "Ouverture du document echouee : 2");
  next = {false, 0, "cmd absent"};
  EXPECT_EQ(open_commercial_document(doc(html, "VTE-0001", "Facture")).error, "Navigateur indisponible : cmd absent");
}

// No usable temporary folder: refused with the system's reason, never
// written into the current folder instead.
TEST_F(HostCommands, DocumentWithoutTemporaryFolderIsRefused) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because the text behind the getenv pointer may change once setenv is called.
  const std::string before = saved ? saved : "";
  // This folder is never created, so the lookup of the temporary folder has to fail.
  setenv("TMPDIR", (home / "absent").c_str(), 1);
  auto r = open_commercial_document(
      Record{{"html", "<!doctype html><p>x</p>"}, {"reference", "VTE-0001"}, {"kind", "Facture"}});
  // Put back before the checks: the next SetUp builds its home under the temporary folder and
  // would fail with this value.
  if (saved) setenv("TMPDIR", before.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Dossier temporaire : ", 0), 0u) << r.error;
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "zekora-mar-documents-commerciaux"));
}

// A profile folder with letters outside ASCII: files land there and the
// answers give the path as UTF-8 text.
TEST_F(HostCommands, ProfileWithAccentsKeepsItsName) {
  // Placed inside home so that TearDown removes it with the rest.
  fs::path accented = home / "Aïssa Maïga";
  fs::create_directories(accented / "Documents");
  fs::create_directories(accented / "Downloads");
  setenv("HOME", accented.c_str(), 1);
  auto b = save_backup(backup_args(kBackup, "2026-12-16", "manuelle"));
  ASSERT_TRUE(b.ok) << b.error;
  const std::string path = b.answer["path"].get<std::string>();
  EXPECT_NE(path.find("Aïssa Maïga"), std::string::npos) << path;
  // Reading through the answered path shows that the text names the real file, not just that it
  // looks right.
  EXPECT_EQ(slurp(path), kBackup);
  auto c = save_report_csv(Record{{"filename", "ventes-jardinor.csv"}, {"content", "a;b"}});
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_NE(launched.back().path.find("Aïssa Maïga/Downloads/ventes-jardinor-"), std::string::npos);
  EXPECT_EQ(slurp(launched.back().path), "a;b");
}

TEST_F(HostCommands, BridgeRefusesUnknownNamesAndMissingArguments) {
  EXPECT_EQ(call_host("format_disk", Record::object()).error, "Commande inconnue : format_disk");
  // This name would be refused by the command itself, so the error shows that the missing argument
  // is noticed first. The next call shows the same for a number in place of text.
  EXPECT_EQ(call_host("save_report_csv", Record{{"filename", "notes.csv"}}).error, "Argument manquant : content");
  EXPECT_EQ(call_host("save_report_csv", Record{{"filename", "x.csv"}, {"content", 5}}).error,
            "Argument invalide : content");
  // No refused call may leave a file behind.
  EXPECT_TRUE(fs::is_empty(home / "Downloads"));
}

}  // namespace
