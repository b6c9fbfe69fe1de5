/*
 * Runs the updater against a local HTTP server and signatures made by the minisign program, with a
 * recording function in place of the installer. Version comparison, manifest reading and progress
 * counting are tested on plain values, without server or keys. The Updater fixture shares one
 * application, folder and key pair between its tests, while the server and the install record are
 * new for each test. A download goes from the server through the signature check to the recorder,
 * and the error texts are compared word for word.
 */
#include "host/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "host/minisign.h"
#include "test_http_server.h"

using namespace jardinor;
using namespace jardinor::host;
using jardinor::testing::TestHttpServer;

namespace {

std::string base64(const std::string& bytes) {
  // The length sodium gives includes the final NUL it writes: 3 bytes give 5, which the resize
  // below cuts to the 4 characters wanted.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string read_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// A key pair made with the real minisign tool, and files signed with it.
class MinisignKeys {
 public:
  // -W makes a key without a password, and the closed input channel ends any prompt, so the tool
  // can't sit waiting for typing. A program that is missing, fails or takes over 20 seconds leaves
  // available_ false, and the fixture then skips its tests.
  explicit MinisignKeys(const QString& folder) : dir_(folder) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("minisign", {"-G", "-W", "-p", dir_ + "/k.pub", "-s", dir_ + "/k.sec"});
    p.closeWriteChannel();
    available_ = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (available_) public_text_ = read_file(dir_ + "/k.pub");
  }
  bool available() const { return available_; }
  // As the build configuration stores it: base64 of the two-line text.
  std::string public_key() const { return base64(public_text_); }
  std::string public_text() const { return public_text_; }

  // The signature file's text for `data` (legacy: signed without prehashing).
  std::string sign(const std::string& data, bool legacy = false) const {
    QFile f(dir_ + "/file");
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data.data(), static_cast<qint64>(data.size()));
    // Closed before the tool starts, so that no bytes are still in the buffer when minisign reads
    // the file.
    f.close();
    QStringList args{"-S", "-s", dir_ + "/k.sec", "-m", dir_ + "/file", "-x", dir_ + "/file.minisig"};
    if (legacy) args << "-l";
    QProcess p;
    p.start("minisign", args);
    p.closeWriteChannel();
    p.waitForFinished(20000);
    return read_file(dir_ + "/file.minisig");
  }

 private:
  QString dir_;
  bool available_ = false;
  std::string public_text_;
};

// The same bytes on each call, so a test can compare whole files. At just over 300000 bytes the
// server needs 19 pieces of 16384 to send them, which gives the progress tests something to count.
std::string installer_bytes() {
  std::string data;
  data.reserve(300000);
  for (int i = 0; data.size() < 300000; ++i) data += "paquet jardinor " + std::to_string(i) + "\n";
  return data;
}

// Both platforms carry the same address and signature, so a test only has to vary the values it is
// about.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& notes = "Corrections diverses.") {
  Record m{{"version", version},
           {"notes", notes},
           {"pub_date", "2026-12-01T10:00:00Z"},
           {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}},
                          {"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
  return m.dump();
}

// The recorder set in SetUp fills installs and installed_bytes and answers with next_install, so a
// test chooses the installer's outcome before it starts the download.
class Updater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does;
    // static gives them that.
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object at a time. If one already exists, app_ stays null and the
    // delete in TearDownTestSuite does nothing.
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    folder_ = new QTemporaryDir;
    keys_ = new MinisignKeys(folder_->path());
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete folder_;
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    if (!keys_->available()) GTEST_SKIP() << "minisign n'est pas installé";
    set_installer_runner([this](const InstallRequest& r) {
      installs.push_back(r);
      // Read while the installer would be running: the temporary file is expected to be gone once
      // the download returns, so its content can't be checked later.
      installed_bytes = read_file(QString::fromStdString(r.path));
      return next_install;
    });
  }
  // The recorder holds a pointer to this fixture, so it has to be taken out before the fixture is
  // destroyed.
  void TearDown() override { set_installer_runner({}); }

  UpdaterConfig config(std::vector<std::string> endpoints) const {
    // With 1.0.4 as the running version, a manifest for 1.1.0 is an update and one for 1.0.4 is
    // not. Tests that build their Update by hand pass an empty address list.
    return {std::move(endpoints), keys_->public_key(), "1.0.4", "linux-x86_64"};
  }

  static QCoreApplication* app_;
  static QTemporaryDir* folder_;
  static MinisignKeys* keys_;
  // Not static from here on: gtest creates a new fixture object for each test, so hit counts and
  // install records start from zero.
  TestHttpServer server;
  std::vector<InstallRequest> installs;
  std::string installed_bytes;
  InstallOutcome next_install{true, {}};
};
QCoreApplication* Updater::app_ = nullptr;
QTemporaryDir* Updater::folder_ = nullptr;
MinisignKeys* Updater::keys_ = nullptr;

TEST(UpdateVersions, ComparedPartByPart) {
  struct C { const char* a; const char* b; std::optional<int> order; };
  const C cases[] = {
      {"1.0.4", "1.0.4", 0},   {"1.0.5", "1.0.4", 1},     {"1.0.10", "1.0.9", 1}, {"1.1", "1.0.4", 1},
      {"v2.0.0", "1.0.4", 1},  {"1.0.3", "1.0.4", -1},    {"1.0", "1.0.0", 0},    {"1.0.5-beta.1", "1.0.5", -1},
      {"1.0.5-beta.2", "1.0.5-beta.10", -1}, {"1.0.5-rc", "1.0.4", 1}, {"1.0.4+build7", "1.0.4", 0},
      {"", "1.0.4", std::nullopt}, {"1.x", "1.0.4", std::nullopt}, {"1.0.4.1", "1.0.4", std::nullopt},
      {"1..4", "1.0.4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " / " << c.b;
}

TEST(UpdateManifest, ReadWithItsRefusals) {
  const std::string good = manifest("1.1.0", "https://x.example/j.deb", "c2ln");
  // An empty error with update false means there is nothing newer. That is the expected reading
  // for the same version, 1.0.4, and for the older 1.0.2, neither of which is a failure.
  struct C { std::string text; std::string error; bool update; };
  const C cases[] = {
      {"<html>Erreur</html>", "la réponse du serveur de mises à jour n'est pas un manifeste lisible", false},
      {"[1,2]", "la réponse du serveur de mises à jour n'est pas un manifeste lisible", false},
      {"", "la réponse du serveur de mises à jour n'est pas un manifeste lisible", false},
      {R"({"notes":"x"})", "le manifeste de mise à jour ne donne pas de version lisible", false},
      {R"({"version":12})", "le manifeste de mise à jour ne donne pas de version lisible", false},
      {manifest("1.0.4", "https://x.example/j.deb", "c2ln"), "", false},
      {manifest("1.0.2", "https://x.example/j.deb", "c2ln"), "", false},
      {R"({"version":"1.1.0","platforms":{"darwin-aarch64":{"url":"https://x/j","signature":"c2ln"}}})",
       "la version 1.1.0 n'est pas publiée pour cet ordinateur", false},
      {manifest("1.1.0", "file:///etc/passwd", "c2ln"),
       "le manifeste de mise à jour ne donne pas d'adresse de téléchargement valable", false},
      {manifest("1.1.0", "https://x.example/j.deb", ""), "le manifeste de mise à jour ne donne pas de signature",
       false},
      {good, "", true},
  };
  for (const auto& c : cases) {
    ManifestReading r = read_manifest(c.text, "1.0.4", "linux-x86_64");
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.update.has_value(), c.update) << c.text;
  }
  // The table above only checks whether an update came out; here each field is compared with the
  // manifest value it came from.
  ManifestReading r = read_manifest(good, "1.0.4", "linux-x86_64");
  ASSERT_TRUE(r.update);
  EXPECT_EQ(r.update->version, "1.1.0");
  EXPECT_EQ(r.update->current_version, "1.0.4");
  EXPECT_EQ(r.update->body, "Corrections diverses.");
  EXPECT_EQ(r.update->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.update->url, "https://x.example/j.deb");
  // The notes may be missing: the update is still offered, with an empty body.
  EXPECT_EQ(read_manifest(R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"http://h/p","signature":"s"}}})",
                          "1.0.4", "linux-x86_64")
                .update->body,
            "");
}

TEST(UpdateProgress, NoPercentWithoutLengthAndNever100BeforeFinished) {
  using E = DownloadEvent;
  // Feeds one Started, the chunks and one Finished to a new DownloadProgress and keeps each
  // result, so the list has two entries more than there are chunks.
  auto run = [](std::optional<std::uint64_t> total, std::vector<std::uint64_t> chunks) {
    DownloadProgress p;
    std::vector<std::optional<int>> out{p.on_event({E::Started, total, 0})};
    for (auto c : chunks) out.push_back(p.on_event({E::Progress, std::nullopt, c}));
    out.push_back(p.on_event({E::Finished, std::nullopt, 0}));
    return out;
  };
  using V = std::vector<std::optional<int>>;
  // The sums are 100, 500, 994 and 1000 out of 1000: 10 and 50 are exact, 99.4 gives 99, and the
  // full 100 is held at 99 until Finished.
  EXPECT_EQ(run(1000, {100, 400, 494, 6}), (V{std::nullopt, 10, 50, 99, 99, 100}));
  EXPECT_EQ(run(1000, {1000}), (V{std::nullopt, 99, 100}));  // every byte there, still not 100
  EXPECT_EQ(run(200, {1}), (V{std::nullopt, 1, 100}));       // 0.5 % rounds up
  EXPECT_EQ(run(std::nullopt, {500, 500}), (V{std::nullopt, std::nullopt, std::nullopt, 100}));
  // No share can be worked out of a length of 0, so it is expected to behave like an unknown
  // length.
  EXPECT_EQ(run(0, {10}), (V{std::nullopt, std::nullopt, 100}));
}

TEST_F(Updater, MinisignSignaturesFromTheRealTool) {
  const std::string data = installer_bytes();
  std::string changed = data;
  // One bit is flipped and the size stays the same, so only a check of the content can notice it.
  changed[12345] ^= 1;
  const std::string sig = keys_->sign(data);
  const std::string legacy = keys_->sign(data, true);
  // A signature whose key line is cut short, and one whose trusted comment was edited.
  std::string short_sig = sig;
  {
    // start is the first character of the second line. Taking out four characters leaves base64
    // that still decodes, only three bytes short, so the refusal is about the length and not about
    // unreadable text.
    auto start = short_sig.find('\n') + 1;
    short_sig.erase(start + 8, 4);
  }
  std::string edited_comment = sig;
  // The leading newline keeps the search from matching inside "untrusted comment: " on the first
  // line. The pattern is 18 characters long, so the X becomes the first character of the comment's
  // own text.
  edited_comment.insert(edited_comment.find("\ntrusted comment: ") + 18, "X");

  struct C { std::string data, signature, key; std::optional<std::string> error; };
  const std::string key = base64(keys_->public_text());
  // Signature and key are each accepted as plain text or as base64 of that text, and nullopt
  // stands for acceptance. The edited comment has its own message, because the file's content
  // still matches its signature there.
  const C cases[] = {
      {data, sig, key, std::nullopt},
      {data, base64(sig), key, std::nullopt},
      {data, sig, keys_->public_text(), std::nullopt},
      {data, legacy, key, std::nullopt},
      {changed, sig, key, "la signature ne correspond pas au fichier téléchargé"},
      {changed, legacy, key, "la signature ne correspond pas au fichier téléchargé"},
      {data, short_sig, key, "la signature publiée n'a pas la bonne longueur"},
      {data, edited_comment, key, "le commentaire signé ne correspond pas à la signature"},
      {data, "pas une signature", key, "la signature publiée est illisible"},
      {data, "", key, "la signature publiée est illisible"},
      {data, sig, "", "la clé publique de vérification est illisible"},
      {data, sig, "RWQ=", "la clé publique de vérification est illisible"},
  };
  for (const auto& c : cases) EXPECT_EQ(verify_minisign(c.data, c.signature, c.key), c.error) << c.signature;
}

TEST_F(Updater, AnotherKeyIsRefused) {
  // The key files have fixed names, so a second pair needs a folder of its own.
  QTemporaryDir other_dir;
  MinisignKeys other(other_dir.path());
  ASSERT_TRUE(other.available());
  const std::string data = installer_bytes();
  // File and signature belong together here and only the key differs, which has to be told apart
  // from a changed file.
  EXPECT_EQ(verify_minisign(data, other.sign(data), keys_->public_key()),
            "la signature a été faite avec une autre clé que celle de ce logiciel");
}

TEST_F(Updater, CheckTriesTheAddressesInOrder) {
  const std::string newer = manifest("1.1.0", server.url("/j.deb"), "c2ln");
  server.set("/a.json", {200, newer});
  server.set("/same.json", {200, manifest("1.0.4", server.url("/j.deb"), "c2ln")});
  server.set("/html.json", {200, "<html>portail captif</html>"});
  server.set("/missing.json", {404, "introuvable"});
  const std::string down = TestHttpServer::refused_url("/mises-a-jour/jardinor.json");

  // First address down, second answering.
  CheckResult r = check_for_update(config({down, server.url("/a.json")}));
  EXPECT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r.update);
  EXPECT_EQ(r.update->version, "1.1.0");
  EXPECT_EQ(r.update->raw["version"], "1.1.0");

  // The first usable answer wins: the second address is not asked.
  r = check_for_update(config({server.url("/same.json"), server.url("/a.json")}));
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(r.update);
  // The one hit comes from the first check above. Had the second check gone on after the answer
  // from /same.json, the count would be 2.
  EXPECT_EQ(server.hits("/a.json"), 1);

  // An answer that is not a manifest counts as a failure of that address.
  r = check_for_update(config({server.url("/html.json"), server.url("/a.json")}));
  ASSERT_TRUE(r.update);

  struct C { std::vector<std::string> endpoints; std::string error; };
  // When every address fails, the error of the last one is reported: the HTML page gives the
  // manifest message when it comes last, and the 404 or the refused connection replaces it when
  // they follow. An empty list has its own message.
  const C failures[] = {
      {{down, server.url("/html.json")}, "la réponse du serveur de mises à jour n'est pas un manifeste lisible"},
      {{server.url("/html.json"), server.url("/missing.json")}, "le serveur 127.0.0.1 a répondu par le code 404"},
      {{server.url("/html.json"), down}, "le serveur 127.0.0.1 ne répond pas"},
      {{}, "aucune adresse de mise à jour n'est configurée"},
  };
  for (const auto& c : failures) {
    r = check_for_update(config(c.endpoints));
    EXPECT_FALSE(r.update);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST_F(Updater, AddressesFromTheEnvironment) {
  // The spaces at the start and around the comma must not end up in the addresses. The final 1
  // overwrites a value already set in the environment.
  setenv("JARDINOR_UPDATE_URLS", " http://127.0.0.1:1/a.json , http://127.0.0.1:2/b.json", 1);
  EXPECT_EQ(updater_config().endpoints,
            (std::vector<std::string>{"http://127.0.0.1:1/a.json", "http://127.0.0.1:2/b.json"}));
  // Removed so that the checks below read the configuration without it and later tests in the same
  // process don't inherit it.
  unsetenv("JARDINOR_UPDATE_URLS");
  EXPECT_EQ(updater_config().current_version, "1.0.4");
  EXPECT_EQ(updater_config().endpoints.size(), 2u);
}

// percents[i] is what the progress counter gave for events[i], so the two lists have the same
// length. error stays empty on success.
struct Download {
  std::vector<DownloadEvent> events;
  std::vector<std::optional<int>> percents;
  std::optional<std::string> error;
};

Download download(const UpdaterConfig& config, const Update& update) {
  Download d;
  DownloadProgress progress;
  // The callback refers to d and progress, which are local, so the events have to arrive before
  // download_and_install returns.
  d.error = download_and_install(config, update, [&](const DownloadEvent& e) {
    d.events.push_back(e);
    d.percents.push_back(progress.on_event(e));
  });
  return d;
}

TEST_F(Updater, SignedFileIsInstalledAndAChangedOneNeverReachesTheInstaller) {
  const std::string data = installer_bytes();
  std::string changed = data;
  // Flips a single bit in the middle, so both files have the same length and only the signature
  // tells them apart.
  changed[data.size() / 2] ^= 0x20;
  const std::string sig = base64(keys_->sign(data));
  server.set("/good.deb", {200, data});
  server.set("/changed.deb", {200, changed});

  Update update;
  update.version = "1.1.0";
  update.url = server.url("/good.deb");
  update.signature = sig;
  Download d = download(config({}), update);
  EXPECT_EQ(d.error, std::nullopt);
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].kind, InstallRequest::DebianPackage);
  EXPECT_EQ(installed_bytes, data);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(installs[0].path)));  // the temporary copy is gone

  // Events: Started with the length, chunks adding up to it, Finished last;
  // 100 shows only at Finished.
  ASSERT_GE(d.events.size(), 3u);
  EXPECT_EQ(d.events.front().kind, DownloadEvent::Started);
  EXPECT_EQ(d.events.front().content_length, data.size());
  EXPECT_EQ(d.events.back().kind, DownloadEvent::Finished);
  std::uint64_t sum = 0;
  // Leaves out the first and last events, which are checked above as Started and Finished.
  for (std::size_t i = 1; i + 1 < d.events.size(); ++i) {
    EXPECT_EQ(d.events[i].kind, DownloadEvent::Progress);
    sum += d.events[i].chunk_length;
    ASSERT_TRUE(d.percents[i]);
    EXPECT_LE(*d.percents[i], 99);
  }
  EXPECT_EQ(sum, data.size());
  // At the last chunk every byte has arrived, a full 100 %, yet 99 is what must show.
  EXPECT_EQ(d.percents[d.percents.size() - 2], 99);
  EXPECT_EQ(d.percents.back(), 100);

  // The same signature over a file with one byte changed.
  update.url = server.url("/changed.deb");
  d = download(config({}), update);
  EXPECT_EQ(d.error, "fichier refusé : la signature ne correspond pas au fichier téléchargé");
  // Still the one install from the good file: the changed file did not get as far as the recorder.
  EXPECT_EQ(installs.size(), 1u);

  // A signature of the wrong length, and one from an unreadable manifest field.
  std::string short_sig = keys_->sign(data);
  // Four characters fewer keep the line a multiple of four long, so it still decodes and the
  // length is what is refused.
  short_sig.erase(short_sig.find('\n') + 10, 4);
  update.url = server.url("/good.deb");
  update.signature = base64(short_sig);
  d = download(config({}), update);
  EXPECT_EQ(d.error, "fichier refusé : la signature publiée n'a pas la bonne longueur");
  // The character @ is not part of the base64 alphabet, so this fails on reading, before any
  // length can be compared.
  update.signature = "@@@";
  d = download(config({}), update);
  EXPECT_EQ(d.error, "fichier refusé : la signature publiée est illisible");

  // A build without a key installs nothing.
  update.signature = sig;
  UpdaterConfig keyless = config({});
  keyless.public_key.clear();
  d = download(keyless, update);
  EXPECT_EQ(d.error, "fichier refusé : la clé publique de vérification est illisible");
  EXPECT_EQ(installs.size(), 1u);
}

TEST_F(Updater, UnknownLengthShowsNoPercentUntilFinished) {
  const std::string data = installer_bytes();
  // The false leaves out Content-Length, so Started has no length to pass on.
  server.set("/nolength.deb", {200, data, false});
  Update update;
  update.url = server.url("/nolength.deb");
  update.signature = base64(keys_->sign(data));
  Download d = download(config({}), update);
  EXPECT_EQ(d.error, std::nullopt);
  ASSERT_GE(d.events.size(), 3u);
  EXPECT_EQ(d.events.front().kind, DownloadEvent::Started);
  EXPECT_EQ(d.events.front().content_length, std::nullopt);
  for (std::size_t i = 0; i + 1 < d.percents.size(); ++i) EXPECT_EQ(d.percents[i], std::nullopt) << i;
  EXPECT_EQ(d.percents.back(), 100);
  EXPECT_EQ(installed_bytes, data);
}

TEST_F(Updater, DownloadAndInstallerFailuresAreReported) {
  const std::string data = installer_bytes();
  server.set("/good.deb", {200, data});
  Update update;
  update.url = server.url("/absent.deb");
  update.signature = base64(keys_->sign(data));
  Download d = download(config({}), update);
  EXPECT_EQ(d.error, "le téléchargement a échoué : le serveur 127.0.0.1 a répondu par le code 404");
  // The request fails before Started is sent, so whoever follows the events is not left with a
  // download that begins and never finishes.
  EXPECT_TRUE(d.events.empty());
  EXPECT_TRUE(installs.empty());

  update.url = TestHttpServer::refused_url("/j.deb");
  d = download(config({}), update);
  EXPECT_EQ(d.error, "le téléchargement a échoué : le serveur 127.0.0.1 ne répond pas");

  update.url = server.url("/good.deb");
  // The download and the signature are good this time, and the installer's own text is expected
  // back without the download prefix.
  next_install = {false, "le programme d'installation s'est arrêté avec le code 100"};
  d = download(config({}), update);
  EXPECT_EQ(d.error, "le programme d'installation s'est arrêté avec le code 100");
  // Of the three attempts only the last one reached the recorder; the 404 and the refused
  // connection stopped before it.
  EXPECT_EQ(installs.size(), 1u);
}

}  // namespace
