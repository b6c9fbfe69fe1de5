/*
 * Exercises the updater from end to end on the host: comparing versions, reading a manifest,
 * checking minisign signatures, downloading, and handing the file to the installer. The first
 * tests call pure functions with tables of cases. Those on the Updater fixture sign data with the
 * real minisign tool, serve it from a local HTTP server, and replace the installer by a callback
 * that records what it was given. Error texts are compared word for word, so a changed message
 * must be changed here too. Where a refusal must come before any network traffic, the server's hit
 * counters prove it.
 */
#include "host/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <thread>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "host/install_helper/take_verified.h"
#include "host/minisign.h"
#include "host/network_policy.h"
#include "test_http_server.h"

using namespace jardinor;
using namespace jardinor::host;
using jardinor::testing::TestHttpServer;

namespace {

// Standard base64 with padding. The length sodium gives counts a closing NUL, so 3 bytes need a
// buffer of 5: 4 characters and the NUL, which is cut off again before returning.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file. Callers comparing
// with known bytes see either as a mismatch.
std::string read_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// Two digits per byte plus the NUL that sodium writes: a 32-byte digest needs 65 characters, and
// 64 remain once the last is dropped.
std::string hex(const unsigned char* bytes, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

// Lower-case hex digest of bytes held in memory, in the form that InstallRequest carries and the
// install helper takes as its argument.
std::string sha256(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex(d, sizeof d);
}

// Read in small pieces: the file may be far larger than the memory a test may use.
std::string sha256_of_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  QByteArray piece;
  // Pieces of at most 64 KiB. An empty read ends the loop, and the digest then covers what was
  // read up to there.
  while (!(piece = f.read(1 << 16)).isEmpty())
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(piece.constData()), piece.size());
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, d);
  return hex(d, sizeof d);
}

// This process's memory in kB, from /proc/self/status ("VmRSS", "VmHWM").
long memory_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The colon is part of the match, so a field cannot match a longer name that begins with it. In
  // "VmRSS:    5120 kB" the text after the colon goes to stol, which skips the blanks and stops at
  // the unit, giving 5120.
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  // No such line, or no such file: -1, which no real size can be.
  return -1;
}

// Starts the peak (VmHWM) again from the current resident size.
bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Without the flush the byte would still sit in the stream's buffer, and a write refused by the
  // kernel would not yet show in good().
  clear.flush();
  return clear.good();
}

// A key pair made with the real minisign tool, and files signed with it.
class MinisignKeys {
 public:
  // Makes a key pair without a password (-W), so that signing later asks nothing. The folder must
  // outlive this object, since each signature reads k.sec from it again.
  explicit MinisignKeys(const QString& folder) : dir_(folder) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("minisign", {"-G", "-W", "-p", dir_ + "/k.pub", "-s", dir_ + "/k.sec"});
    // Closing the input gives the tool an end of file instead of leaving it waiting for an answer.
    p.closeWriteChannel();
    // A tool that is not installed never starts, so waitForFinished returns false and the keys
    // stay unavailable. The exit code means something only after a normal exit, hence the order of
    // the checks.
    available_ = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (available_) public_text_ = read_file(dir_ + "/k.pub");
  }
  bool available() const { return available_; }
  // As the build configuration stores it: base64 of the two-line text.
  std::string public_key() const { return base64(public_text_); }
  // The key file as minisign wrote it, for the test that accepts the key in both forms.
  std::string public_text() const { return public_text_; }

  // The signature file's text for `data` (legacy: signed without prehashing),
  // with minisign's own trusted comment unless one is given.
  std::string sign(const std::string& data, bool legacy = false, const std::string& comment = {}) const {
    QFile f(dir_ + "/file");
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data.data(), static_cast<qint64>(data.size()));
    // Closed before the tool starts, so that the buffered bytes are in the file it reads.
    f.close();
    return sign_file(dir_ + "/file", legacy, comment);
  }
  // Signs a file where it lies, without loading it here, which is what the 400 MB test needs.
  // Every call writes the same file.minisig, so one object must not sign from two threads at once;
  // the text is read back before the next call replaces it.
  std::string sign_file(const QString& path, bool legacy = false, const std::string& comment = {}) const {
    QStringList args{"-S", "-s", dir_ + "/k.sec", "-m", path, "-x", dir_ + "/file.minisig"};
    if (legacy) args << "-l";
    // Left out, minisign writes a trusted comment of its own, which names no version. The tests
    // use that to get a well-made signature that the updater must still refuse.
    if (!comment.empty()) args << "-t" << QString::fromStdString(comment);
    QProcess p;
    p.start("minisign", args);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return read_file(dir_ + "/file.minisig");
  }
  // A release's signature as the manifest carries it: base64, naming its version.
  std::string release(const std::string& data, const std::string& version) const {
    // The "version:" entry sits in the trusted comment, which the signature covers. That is what
    // lets the updater compare the unsigned manifest with something signed.
    return base64(sign(data, false, "version:" + version));
  }

 private:
  QString dir_;
  bool available_ = false;
  std::string public_text_;
};

// A repeatable body large enough to cross the server's 16 KiB pieces many times. The numbered
// lines make each part different, so lost or reordered pieces change the content.
std::string installer_bytes() {
  std::string data;
  data.reserve(300000);
  // Stops at the first whole line that reaches the limit: 14142 lines, 300014 bytes. Limits in the
  // tests below are chosen against this size.
  for (int i = 0; data.size() < 300000; ++i) data += "paquet jardinor " + std::to_string(i) + "\n";
  return data;
}

// Builds a manifest with the same address and signature for both platforms. Nothing is checked
// here, so tests can pass a wrong address, an empty signature or a version that differs from the
// signed one.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& notes = "Corrections diverses.") {
  Record m{{"version", version},
           {"notes", notes},
           {"pub_date", "2026-12-01T10:00:00Z"},
           {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}},
                          {"windows-x86_64", {{"url", url}, {"signature", signature}}}}}};
  return m.dump();
}

// What one download did. events and percents run in parallel: percents[i] is what the progress
// display shows after events[i]. No error means that the installer step succeeded too.
struct Download {
  std::vector<DownloadEvent> events;
  std::vector<std::optional<int>> percents;
  std::optional<std::string> error;
};

// Runs download_and_install to its end and records each event with the percentage it leads to.
// `also` is called after the event is recorded, and lets a test act in the middle of a download,
// for instance to cancel it.
Download download(const UpdaterConfig& config, const Update& update, DownloadCancel* cancel = nullptr,
                  std::function<void(const DownloadEvent&)> also = {}) {
  Download d;
  // A fresh counter for each download, since the percentage depends on the total and the bytes
  // seen so far.
  DownloadProgress progress;
  d.error = download_and_install(
      config, update,
      [&](const DownloadEvent& e) {
        d.events.push_back(e);
        d.percents.push_back(progress.on_event(e));
        if (also) also(e);
      },
      cancel);
  return d;
}

// Gives each test its own server, with its own port, answers and hit counts, and its own record of
// installer calls. The key pair, its folder and the Qt application are made once for the suite, as
// running the minisign tool for each test would be slow.
class Updater : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QCoreApplication keeps a reference to argc and the argv pointer for as long
    // as it lives; locals would be gone when this function returns.
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    // There may be only one application object in a process. If another already exists, app_ stays
    // null and the delete at the end of the suite does nothing.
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
    // Skipping keeps the run useful on a machine without the tool. The tests on this fixture need
    // signatures, and the skip stops the body before it asks for one.
    if (!keys_->available()) GTEST_SKIP() << "minisign n'est pas installé";
    // Stands in for the real installer. The callback captures this test object, so TearDown has to
    // take it away before the object is destroyed.
    set_installer_runner([this](const InstallRequest& r) {
      installs.push_back(r);
      // Read during the call, because the updater deletes its temporary copy once the installer
      // has returned.
      installed_bytes = read_file(QString::fromStdString(r.path));
      return next_install;
    });
  }
  void TearDown() override { set_installer_runner({}); }

  // The test server speaks http: the setting of a test build.
  UpdaterConfig config(std::vector<std::string> endpoints) const {
    // Version 1.0.4 counts as installed in these tests: 1.1.0 is an update, 1.0.3 and 1.0.4 are
    // not. A download takes its address from the Update, so tests that only download pass an empty
    // list.
    UpdaterConfig c{std::move(endpoints), keys_->public_key(), "1.0.4", "linux-x86_64"};
    c.plain_http_allowed = true;
    return c;
  }
  // An update as an honest manifest would yield it: the version announced is the one named in the
  // signature. Tests that need a lie change a field afterwards; the address is not covered by the
  // signature and can be replaced freely.
  Update release(const std::string& url, const std::string& data, const std::string& version = "1.1.0") const {
    Update u;
    u.version = version;
    u.url = url;
    u.signature = keys_->release(data, version);
    return u;
  }

  static QCoreApplication* app_;
  static QTemporaryDir* folder_;
  static MinisignKeys* keys_;
  TestHttpServer server;
  std::vector<InstallRequest> installs;
  std::string installed_bytes;
  // What the recorded installer answers. Success unless a test sets a failure before downloading.
  InstallOutcome next_install{true, {}};
};
QCoreApplication* Updater::app_ = nullptr;
QTemporaryDir* Updater::folder_ = nullptr;
MinisignKeys* Updater::keys_ = nullptr;

// Each row gives a, b and the expected sign of a compared with b; nullopt means that one of them
// is not a readable version.
TEST(UpdateVersions, ComparedPartByPart) {
  struct C { const char* a; const char* b; std::optional<int> order; };
  // Parts compare as numbers, so 1.0.10 is above 1.0.9, and beta.2 is below beta.10. Missing parts
  // count as zero: 1.0 equals 1.0.0. A leading v and a +build suffix have no effect, and a
  // pre-release comes before its release but after the previous one. An empty part, a letter in
  // place of a number or a fourth part makes the version unreadable.
  const C cases[] = {
      {"1.0.4", "1.0.4", 0},   {"1.0.5", "1.0.4", 1},     {"1.0.10", "1.0.9", 1}, {"1.1", "1.0.4", 1},
      {"v2.0.0", "1.0.4", 1},  {"1.0.3", "1.0.4", -1},    {"1.0", "1.0.0", 0},    {"1.0.5-beta.1", "1.0.5", -1},
      {"1.0.5-beta.2", "1.0.5-beta.10", -1}, {"1.0.5-rc", "1.0.4", 1}, {"1.0.4+build7", "1.0.4", 0},
      {"", "1.0.4", std::nullopt}, {"1.x", "1.0.4", std::nullopt}, {"1.0.4.1", "1.0.4", std::nullopt},
      {"1..4", "1.0.4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " / " << c.b;
}

// Three results must stay distinct: an error, an update, and neither of them, which means that the
// manifest is readable but offers nothing newer.
TEST(UpdateManifest, ReadWithItsRefusals) {
  const std::string good = manifest("1.1.0", "https://x.example/j.deb", "c2ln");
  struct C { std::string text; std::string error; bool update; bool plain_http = true; };
  // The rows run from text that is not a JSON object to a good manifest. Those for 1.0.4 and 1.0.2
  // have an empty error and no update: being up to date, or ahead, is not a failure. A version
  // published only for another platform is an error, since a newer one exists that this computer
  // cannot get.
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
      {good, "", true, false},
      // A release build downloads over https only; a test build also over http.
      {manifest("1.1.0", "http://x.example/j.deb", "c2ln"),
       "le manifeste de mise à jour ne donne pas d'adresse de téléchargement valable", false, false},
      {manifest("1.1.0", "http://x.example/j.deb", "c2ln"), "", true, true},
  };
  for (const auto& c : cases) {
    ManifestReading r = read_manifest(c.text, "1.0.4", "linux-x86_64", c.plain_http);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.update.has_value(), c.update) << c.text;
  }
  // Read as a release build would, then field by field, to see that the notes and date reach the
  // fields body and date.
  ManifestReading r = read_manifest(good, "1.0.4", "linux-x86_64", false);
  ASSERT_TRUE(r.update);
  EXPECT_EQ(r.update->version, "1.1.0");
  EXPECT_EQ(r.update->current_version, "1.0.4");
  EXPECT_EQ(r.update->body, "Corrections diverses.");
  EXPECT_EQ(r.update->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r.update->url, "https://x.example/j.deb");
  // Notes and date may be missing: the update is still offered, with an empty body.
  EXPECT_EQ(read_manifest(R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"http://h/p","signature":"s"}}})",
                          "1.0.4", "linux-x86_64", true)
                .update->body,
            "");
}

TEST(UpdateProgress, NoPercentWithoutLengthAndNever100BeforeFinished) {
  using E = DownloadEvent;
  // Feeds one whole download to a new counter: Started, one Progress per chunk, Finished. The
  // result therefore has two more entries than there are chunks.
  auto run = [](std::optional<std::uint64_t> total, std::vector<std::uint64_t> chunks) {
    DownloadProgress p;
    std::vector<std::optional<int>> out{p.on_event({E::Started, total, 0})};
    for (auto c : chunks) out.push_back(p.on_event({E::Progress, std::nullopt, c}));
    out.push_back(p.on_event({E::Finished, std::nullopt, 0}));
    return out;
  };
  using V = std::vector<std::optional<int>>;
  // The running sums are 100, 500, 994 and 1000 of 1000. That gives 10 and 50, then 99.4 rounded
  // to 99, then a full 100 held at 99 until Finished arrives.
  EXPECT_EQ(run(1000, {100, 400, 494, 6}), (V{std::nullopt, 10, 50, 99, 99, 100}));
  EXPECT_EQ(run(1000, {1000}), (V{std::nullopt, 99, 100}));  // every byte there, still not 100
  EXPECT_EQ(run(200, {1}), (V{std::nullopt, 1, 100}));       // 0.5 % rounds up
  EXPECT_EQ(run(std::nullopt, {500, 500}), (V{std::nullopt, std::nullopt, std::nullopt, 100}));
  // An announced length of zero is treated like an unknown one, as no share of it can be computed.
  EXPECT_EQ(run(0, {10}), (V{std::nullopt, std::nullopt, 100}));
}

// Calls check_signed_version with a trusted comment, the announced version and 1.0.4 as the
// installed one. No signature is needed, since only the comment's text is judged.
TEST(UpdateSignedVersion, TheAnnouncedVersionMustBeTheSignedOneAndNewer) {
  struct C { const char* comment; const char* announced; std::optional<std::string> error; };
  // Entries are separated by tabs or spaces, and exactly one readable version: entry is required;
  // two are refused even when one matches. The versions are compared by value, so v1.1.0 matches
  // 1.1.0. The match with the announced version comes before the test for newness: 1.0.3 announced
  // as 9.9.9 gets the mismatch message, although it is also too old.
  const C cases[] = {
      {"version:1.1.0", "1.1.0", std::nullopt},
      {"timestamp:1765000000\tfile:jardinor.deb\tversion:1.1.0", "1.1.0", std::nullopt},
      {"version:1.1.0 file:jardinor_1.1.0_amd64.deb", "v1.1.0", std::nullopt},
      {"version:1.0.3", "9.9.9", "la signature est celle de la version 1.0.3, et non de la version 9.9.9 annoncée"},
      {"version:1.1.0", "1.1.1", "la signature est celle de la version 1.1.0, et non de la version 1.1.1 annoncée"},
      {"version:1.0.3", "1.0.3", "la version signée 1.0.3 n'est pas plus récente que la version installée 1.0.4"},
      {"version:1.0.4", "1.0.4", "la version signée 1.0.4 n'est pas plus récente que la version installée 1.0.4"},
      {"timestamp:1765000000\tfile:jardinor.deb\thashed", "1.1.0", "la signature ne nomme pas la version publiée"},
      {"version:1.1.0 version:9.9.9", "9.9.9", "la signature ne nomme pas la version publiée"},
      {"version:", "1.1.0", "la signature ne nomme pas la version publiée"},
      {"version:neuf", "1.1.0", "la signature ne nomme pas la version publiée"},
      {"jardinor 1.1.0", "1.1.0", "la signature ne nomme pas la version publiée"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_signed_version(c.comment, c.announced, "1.0.4"), c.error) << c.comment << " / " << c.announced;
}

// Which addresses a build reaches: a release build ignores the three
// run-time variables and accepts https only; a test build reads them and
// also accepts http (its servers are on 127.0.0.1).
TEST(NetworkPolicy, ReleaseBuildsIgnoreTheOverridesAndAcceptOnlyHttps) {
  for (const char* variable : {"JARDINOR_UPDATE_URLS", "JARDINOR_WEATHER_URL", "JARDINOR_GEOCODING_URL"}) {
    setenv(variable, "http://127.0.0.1:1", 1);
    EXPECT_EQ(run_time_override(variable, false), std::nullopt) << variable;
    EXPECT_EQ(run_time_override(variable, true), "http://127.0.0.1:1") << variable;
    // A variable that is set but empty counts as not set, so clearing it this way cannot leave a
    // build with an empty address.
    setenv(variable, "", 1);
    EXPECT_EQ(run_time_override(variable, true), std::nullopt) << variable;
    // Also keeps the value from reaching later tests in this process, which read the same
    // environment.
    unsetenv(variable);
    EXPECT_EQ(run_time_override(variable, true), std::nullopt) << variable;
  }
  struct C { const char* address; bool release; bool test; };
  const C cases[] = {
      {"https://api.open-meteo.com", true, true}, {"http://127.0.0.1:8080/a.json", false, true},
      {"ftp://x.example/a", false, false},        {"file:///etc/passwd", false, false},
      {"HTTPS://x.example", false, false},        {"https://", false, false},
      {"", false, false},                         {"httpx://x", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_allowed(c.address, false), c.release) << c.address;
    EXPECT_EQ(address_allowed(c.address, true), c.test) << c.address;
  }
}

// Checks verify_minisign against what the minisign tool itself writes, in the current and the
// legacy form, then damages the data, the signature, the comment and the key one at a time, each
// with its own message.
TEST_F(Updater, MinisignSignaturesFromTheRealTool) {
  const std::string data = installer_bytes();
  std::string changed = data;
  // One bit changes and the length stays the same, so nothing but the signature can tell the two
  // apart.
  changed[12345] ^= 1;
  const std::string sig = keys_->sign(data);
  const std::string legacy = keys_->sign(data, true);
  // A signature whose key line is cut short, and one whose trusted comment was edited.
  std::string short_sig = sig;
  {
    // The second line holds the signature in base64. Taking out exactly 4 characters removes 3
    // bytes and leaves valid base64, 71 bytes instead of 74, so the length check is reached rather
    // than the one for unreadable text.
    auto start = short_sig.find('\n') + 1;
    short_sig.erase(start + 8, 4);
  }
  std::string edited_comment = sig;
  // The searched text starts with a newline so that it does not match inside "untrusted comment: "
  // on the first line. It is 18 characters long, so the X becomes the first character of the
  // signed comment. The file's own signature stays valid, and the second signature, which covers
  // the comment, must catch the change.
  edited_comment.insert(edited_comment.find("\ntrusted comment: ") + 18, "X");

  struct C { std::string data, signature, key; std::optional<std::string> error; };
  const std::string key = base64(keys_->public_text());
  // The signature and the key are each accepted as minisign's plain text or as base64 of it. An
  // unusable key is reported as such even though the data and signature are good.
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

// The other pair needs its own folder, as every pair uses the same file names. Its signature is
// correct in itself, so the message must name the key and not the file.
TEST_F(Updater, AnotherKeyIsRefused) {
  QTemporaryDir other_dir;
  MinisignKeys other(other_dir.path());
  ASSERT_TRUE(other.available());
  const std::string data = installer_bytes();
  EXPECT_EQ(verify_minisign(data, other.sign(data), keys_->public_key()),
            "la signature a été faite avec une autre clé que celle de ce logiciel");
}

TEST_F(Updater, CheckTriesTheAddressesInOrder) {
  // The package is never fetched here. Checking for an update looks at the signature's trusted
  // comment alone, so signing a short text is enough.
  const std::string newer = manifest("1.1.0", server.url("/j.deb"), keys_->release("paquet", "1.1.0"));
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
  // raw keeps the manifest as received, next to the fields read from it.
  EXPECT_EQ(r.update->raw["version"], "1.1.0");

  // The first usable answer wins: the second address is not asked.
  r = check_for_update(config({server.url("/same.json"), server.url("/a.json")}));
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(r.update);
  // The one hit dates from the check before this one. A second would mean that the updater went on
  // asking after a usable answer.
  EXPECT_EQ(server.hits("/a.json"), 1);

  // An answer that is not a manifest counts as a failure of that address.
  r = check_for_update(config({server.url("/html.json"), server.url("/a.json")}));
  ASSERT_TRUE(r.update);

  // When every address fails, the error shown is that of the last one tried.
  struct C { std::vector<std::string> endpoints; std::string error; };
  // The unreadable page gives its message when it comes last, but when a 404 or a refused
  // connection follows it, that later failure is reported instead. An empty list has a message of
  // its own.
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

// The manifest is not signed: what it announces is checked against the
// signed trusted comment before anything is offered, and a mirror that
// announces the truth is still used.
TEST_F(Updater, OnlyTheSignedVersionIsOffered) {
  QTemporaryDir other_dir;
  MinisignKeys other(other_dir.path());
  ASSERT_TRUE(other.available());
  // A genuine, correctly signed old package: the means of a downgrade, if the manifest's word were
  // taken for its version.
  const std::string old_package = "paquet 1.0.3";
  server.set("/good.json", {200, manifest("1.1.0", server.url("/j.deb"), keys_->release("p", "1.1.0"))});
  struct C { std::string name, announced, signature, error; };
  // The signatures here are a valid one for an older version, a valid one naming no version, one
  // by another key, and unreadable text. Each error starts with the announced version, followed by
  // the reason.
  const C cases[] = {
      {"ancien paquet annoncé plus récent", "9.9.9", keys_->release(old_package, "1.0.3"),
       "la version 9.9.9 annoncée est refusée : la signature est celle de la version 1.0.3, et non de la version "
       "9.9.9 annoncée"},
      {"signature sans version", "1.1.0", base64(keys_->sign("p")),
       "la version 1.1.0 annoncée est refusée : la signature ne nomme pas la version publiée"},
      {"autre clé", "1.1.0", other.release("p", "1.1.0"),
       "la version 1.1.0 annoncée est refusée : la signature a été faite avec une autre clé que celle de ce logiciel"},
      {"signature illisible", "1.1.0", "c2ln", "la version 1.1.0 annoncée est refusée : la signature publiée est illisible"},
  };
  for (const auto& c : cases) {
    // Replaces the previous row's answer at the same path.
    server.set("/bad.json", {200, manifest(c.announced, server.url("/j.deb"), c.signature)});
    CheckResult r = check_for_update(config({server.url("/bad.json")}));
    EXPECT_FALSE(r.update) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // A refused manifest counts as a failure of its address and the next one is asked, so one bad
    // mirror does not hide an update that another offers truthfully.
    r = check_for_update(config({server.url("/bad.json"), server.url("/good.json")}));
    ASSERT_TRUE(r.update) << c.name;
    EXPECT_EQ(r.update->version, "1.1.0") << c.name;
  }

  // Handed to the installer step directly, such an update is refused before
  // any byte is downloaded.
  server.set("/old.deb", {200, old_package});
  struct D { Update update; std::string error; };
  // The first row tells the truth about 1.0.3 and fails for not being newer. The second carries
  // the same signature under the announced version 9.9.9 and fails on the mismatch.
  const D downloads[] = {
      {release(server.url("/old.deb"), old_package, "1.0.3"),
       "fichier refusé : la version signée 1.0.3 n'est pas plus récente que la version installée 1.0.4"},
      {[&] {
         Update u = release(server.url("/old.deb"), old_package, "1.0.3");
         u.version = "9.9.9";
         return u;
       }(),
       "fichier refusé : la signature est celle de la version 1.0.3, et non de la version 9.9.9 annoncée"},
  };
  for (const auto& d : downloads) EXPECT_EQ(download(config({}), d.update).error, d.error);
  // No request at all: the trusted comment is judged before the connection is opened.
  EXPECT_EQ(server.hits("/old.deb"), 0);
  EXPECT_TRUE(installs.empty());
}

TEST_F(Updater, AddressesFromTheEnvironment) {
  // A test build reads them; a release build keeps its own.
  const UpdaterConfig built = updater_config_for(false);
  // The blanks around the comma are there to be trimmed; the expected addresses have none.
  setenv("JARDINOR_UPDATE_URLS", " http://127.0.0.1:1/a.json , http://127.0.0.1:2/b.json", 1);
  EXPECT_EQ(updater_config_for(true).endpoints,
            (std::vector<std::string>{"http://127.0.0.1:1/a.json", "http://127.0.0.1:2/b.json"}));
  EXPECT_TRUE(updater_config_for(true).plain_http_allowed);
  // The variable is still set here, yet the release configuration must equal the one read before
  // it was set.
  EXPECT_EQ(updater_config_for(false).endpoints, built.endpoints);
  EXPECT_FALSE(updater_config_for(false).plain_http_allowed);
  for (const std::string& address : built.endpoints) EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
  // Cleared before updater_config() is called without an argument, since a test build would
  // otherwise take its addresses from the variable.
  unsetenv("JARDINOR_UPDATE_URLS");
  EXPECT_EQ(updater_config().current_version, "1.0.4");
  EXPECT_EQ(updater_config().endpoints.size(), 2u);
  EXPECT_EQ(updater_config().plain_http_allowed, test_build());
}

// A release build's updater, pointed at an http server, asks it nothing.
TEST_F(Updater, ReleaseBuildRefusesHttp) {
  // The manifest, package and signature are all good, so that the http address remains the sole
  // ground for refusal.
  const std::string data = installer_bytes();
  server.set("/a.json", {200, manifest("1.1.0", server.url("/j.deb"), keys_->release(data, "1.1.0"))});
  server.set("/j.deb", {200, data});
  UpdaterConfig release_build = config({server.url("/a.json")});
  release_build.plain_http_allowed = false;
  CheckResult r = check_for_update(release_build);
  EXPECT_FALSE(r.update);
  EXPECT_EQ(r.error, "l'adresse " + server.url("/a.json") + " n'est pas sécurisée (https attendu)");
  Download d = download(release_build, release(server.url("/j.deb"), data));
  EXPECT_EQ(d.error, "le téléchargement a échoué : l'adresse " + server.url("/j.deb") +
                         " n'est pas sécurisée (https attendu)");
  // Refused before the request: no Started event, and no hit on the server for the manifest or the
  // package.
  EXPECT_TRUE(d.events.empty());
  EXPECT_EQ(server.hits("/a.json"), 0);
  EXPECT_EQ(server.hits("/j.deb"), 0);
  EXPECT_TRUE(installs.empty());
}

TEST_F(Updater, SignedFileIsInstalledAndAChangedOneNeverReachesTheInstaller) {
  const std::string data = installer_bytes();
  std::string changed = data;
  // One bit in the middle of the file, with the length unchanged, so that the signature has to
  // find it.
  changed[data.size() / 2] ^= 0x20;
  const std::string sig = keys_->release(data, "1.1.0");
  server.set("/good.deb", {200, data});
  server.set("/changed.deb", {200, changed});

  Update update;
  update.version = "1.1.0";
  update.url = server.url("/good.deb");
  update.signature = sig;
  Download d = download(config({}), update);
  EXPECT_EQ(d.error, std::nullopt);
  // Fatal, because the lines below read installs[0].
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].kind, InstallRequest::DebianPackage);
  EXPECT_EQ(installed_bytes, data);
  EXPECT_EQ(installs[0].sha256, sha256(data));  // what the privileged step checks again
  EXPECT_FALSE(QFile::exists(QString::fromStdString(installs[0].path)));  // the temporary copy is gone

  // Events: Started with the length, chunks adding up to it, Finished last;
  // 100 shows only at Finished.
  ASSERT_GE(d.events.size(), 3u);
  EXPECT_EQ(d.events.front().kind, DownloadEvent::Started);
  EXPECT_EQ(d.events.front().content_length, data.size());
  EXPECT_EQ(d.events.back().kind, DownloadEvent::Finished);
  std::uint64_t sum = 0;
  // Skips Started at the front and Finished at the back. Written as i + 1 < size so that the
  // unsigned subtraction size - 1 is not needed.
  for (std::size_t i = 1; i + 1 < d.events.size(); ++i) {
    EXPECT_EQ(d.events[i].kind, DownloadEvent::Progress);
    sum += d.events[i].chunk_length;
    ASSERT_TRUE(d.percents[i]);
    EXPECT_LE(*d.percents[i], 99);
  }
  EXPECT_EQ(sum, data.size());
  // The last Progress has brought every byte, yet the display stays at 99: the signature is
  // checked and the installer run after that.
  EXPECT_EQ(d.percents[d.percents.size() - 2], 99);
  EXPECT_EQ(d.percents.back(), 100);

  // The same signature over a file with one byte changed.
  update.url = server.url("/changed.deb");
  d = download(config({}), update);
  EXPECT_EQ(d.error, "fichier refusé : la signature ne correspond pas au fichier téléchargé");
  // Still the single call from the good file above.
  EXPECT_EQ(installs.size(), 1u);

  // A signature of the wrong length, and one from an unreadable manifest field.
  std::string short_sig = keys_->sign(data, false, "version:1.1.0");
  // Same cut as in the signature test: 4 characters inside the second line leave valid base64 that
  // is too short. It is made before the outer base64 is applied, so the outer layer stays
  // readable.
  short_sig.erase(short_sig.find('\n') + 10, 4);
  update.url = server.url("/good.deb");
  update.signature = base64(short_sig);
  d = download(config({}), update);
  EXPECT_EQ(d.error, "fichier refusé : la signature publiée n'a pas la bonne longueur");
  update.signature = "@@@";
  d = download(config({}), update);
  EXPECT_EQ(d.error, "fichier refusé : la signature publiée est illisible");

  // A legacy signature covers the whole file at once: it cannot be checked
  // while the file streams to disk, so it is refused, before downloading.
  update.signature = base64(keys_->sign(data, true, "version:1.1.0"));
  // The signature itself is valid when the whole data is at hand. This shows that the refusal
  // below concerns the old format and not a bad signature.
  EXPECT_EQ(verify_minisign(data, update.signature, keys_->public_key()), std::nullopt);
  // Taken before the last two refusals. The comparison at the end of the test shows that neither
  // of them sent a request.
  const int hits = server.hits("/good.deb");
  d = download(config({}), update);
  EXPECT_EQ(d.error,
            "fichier refusé : la signature publiée n'est pas faite sur l'empreinte du fichier (signature minisign "
            "de l'ancien format)");

  // A build without a key installs nothing, and downloads nothing.
  update.signature = sig;
  UpdaterConfig keyless = config({});
  keyless.public_key.clear();
  d = download(keyless, update);
  EXPECT_EQ(d.error, "fichier refusé : la clé publique de vérification est illisible");
  EXPECT_EQ(installs.size(), 1u);
  EXPECT_EQ(server.hits("/good.deb"), hits);
  EXPECT_TRUE(d.events.empty());
}

TEST_F(Updater, UnknownLengthShowsNoPercentUntilFinished) {
  const std::string data = installer_bytes();
  // The third field leaves out Content-Length, so the client learns the size only when the
  // connection closes.
  server.set("/nolength.deb", {200, data, false});
  Download d = download(config({}), release(server.url("/nolength.deb"), data));
  EXPECT_EQ(d.error, std::nullopt);
  ASSERT_GE(d.events.size(), 3u);
  EXPECT_EQ(d.events.front().kind, DownloadEvent::Started);
  EXPECT_EQ(d.events.front().content_length, std::nullopt);
  // Every entry but the last stays without a percentage, for there is no total to divide by.
  for (std::size_t i = 0; i + 1 < d.percents.size(); ++i) EXPECT_EQ(d.percents[i], std::nullopt) << i;
  EXPECT_EQ(d.percents.back(), 100);
  EXPECT_EQ(installed_bytes, data);
}

TEST_F(Updater, DownloadAndInstallerFailuresAreReported) {
  const std::string data = installer_bytes();
  server.set("/good.deb", {200, data});
  // The signature is valid and newer, so the checks made before the download pass and the request
  // really goes out. The path was never set, and the server answers 404.
  Update update = release(server.url("/absent.deb"), data);
  Download d = download(config({}), update);
  EXPECT_EQ(d.error, "le téléchargement a échoué : le serveur 127.0.0.1 a répondu par le code 404");
  EXPECT_TRUE(d.events.empty());
  EXPECT_TRUE(installs.empty());

  // Only the address changes; the signature covers the data and the version and stays good.
  update.url = TestHttpServer::refused_url("/j.deb");
  d = download(config({}), update);
  EXPECT_EQ(d.error, "le téléchargement a échoué : le serveur 127.0.0.1 ne répond pas");

  update.url = server.url("/good.deb");
  next_install = {false, "le programme d'installation s'est arrêté avec le code 100"};
  d = download(config({}), update);
  // The installer's own text is passed on without the prefix used for a failed download or a
  // refused file.
  EXPECT_EQ(d.error, "le programme d'installation s'est arrêté avec le code 100");
  EXPECT_EQ(installs.size(), 1u);
}

// An announced length over the cap is refused before a byte is read; a
// body without length is cut where it passes the cap; a server that stops
// sending meets the deadline; "Annuler" stops the download. None of them
// reaches the installer.
TEST_F(Updater, DownloadLimitsAndCancel) {
  const std::string data = installer_bytes();  // 300 000 bytes
  server.set("/good.deb", {200, data});
  server.set("/nolength.deb", {200, data, false});
  TestHttpServer::Answer silent{200, data};
  // The header announces the full 300014 bytes, but 1000 are sent and the connection then stays
  // open. The client sees neither an error nor an end, so only its own deadline or a cancel can
  // stop it.
  silent.stall_after = 1000;
  server.set("/silent.deb", silent);
  server.set("/silent.json", silent);

  auto capped = [&] {
    UpdaterConfig c = config({});
    // A third of the test file, so both the announced length and the body without length exceed
    // it.
    c.max_installer_bytes = 100000;
    return c;
  };
  auto short_deadline = [&] {
    UpdaterConfig c = config({});
    c.installer_deadline_ms = 300;
    return c;
  };
  // any_byte tells whether a Progress event is expected: it separates a refusal on the announced
  // length alone from a download cut off on the way.
  struct C { std::string name; UpdaterConfig config; std::string path; std::string error; bool any_byte; };
  const C cases[] = {
      {"longueur annoncée trop grande", capped(), "/good.deb",
       "le téléchargement a échoué : le fichier reçu de 127.0.0.1 est trop volumineux", false},
      {"longueur inconnue, corps trop long", capped(), "/nolength.deb",
       "le téléchargement a échoué : le fichier reçu de 127.0.0.1 est trop volumineux", true},
      {"serveur muet", short_deadline(), "/silent.deb",
       "le téléchargement a échoué : le téléchargement n'a pas abouti dans le délai permis", true},
  };
  for (const auto& c : cases) {
    Download d = download(c.config, release(server.url(c.path), data));
    EXPECT_EQ(d.error, c.error) << c.name;
    bool progress = false;
    for (const auto& e : d.events) progress = progress || e.kind == DownloadEvent::Progress;
    EXPECT_EQ(progress, c.any_byte) << c.name;
    // Finished must not appear in a failed download, as it is what turns the display to 100.
    for (const auto& e : d.events) EXPECT_NE(e.kind, DownloadEvent::Finished) << c.name;
  }

  // The manifest has its own deadline.
  UpdaterConfig manifest_deadline = config({server.url("/silent.json")});
  manifest_deadline.manifest_deadline_ms = 300;
  EXPECT_EQ(check_for_update(manifest_deadline).error, "le téléchargement n'a pas abouti dans le délai permis");

  // Cancelled from another thread at the first chunk, as the interface does;
  // or before the download started.
  DownloadCancel cancel;
  std::thread canceller;
  Download d = download(config({}), release(server.url("/silent.deb"), data), &cancel, [&](const DownloadEvent& e) {
    // joinable() is false until the thread has been started, so later chunks start no second one;
    // assigning over a running std::thread would end the process.
    if (e.kind == DownloadEvent::Progress && !canceller.joinable()) canceller = std::thread([&] { cancel.cancel(); });
  });
  // Joined before cancel goes out of scope, as the thread holds a reference to it.
  canceller.join();
  EXPECT_EQ(d.error, kDownloadCancelled);
  DownloadCancel early;
  early.cancel();
  const int hits = server.hits("/good.deb");
  // Cancelled beforehand, the download returns the same error as one stopped halfway and sends no
  // request, as the unchanged hit count shows.
  EXPECT_EQ(download(config({}), release(server.url("/good.deb"), data), &early).error, kDownloadCancelled);
  EXPECT_EQ(server.hits("/good.deb"), hits);
  EXPECT_TRUE(installs.empty());
}

// A second installation asked for while one runs is refused at once: one
// download, one installer run.
TEST_F(Updater, OneInstallationAtATime) {
  const std::string data = installer_bytes();
  server.set("/good.deb", {200, data});
  const Update update = release(server.url("/good.deb"), data);
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  // This installer waits inside the call until released is set, which keeps the first installation
  // running for as long as the test needs. Waiting gives up the mutex, so the test thread can take
  // it.
  set_installer_runner([&](const InstallRequest& r) {
    std::unique_lock lock(m);
    installs.push_back(r);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
    return InstallOutcome{true, {}};
  });
  // Starts with a text, so that nullopt at the end can only be the result of the finished call.
  std::optional<std::string> first = "pas encore";
  QThread* worker = QThread::create([&] { first = download_and_install(config({}), update, [](const DownloadEvent&) {}); });
  worker->start();
  {
    std::unique_lock lock(m);
    // Goes on once the first installation is certainly inside the installer. The flag covers the
    // case where it was notified before this wait began.
    cv.wait(lock, [&] { return entered; });
  }
  // Runs on the test's own thread and must return by itself: the installer is not released until
  // afterwards, by this same thread.
  Download second = download(config({}), update);
  EXPECT_EQ(second.error, "une installation de mise à jour est déjà en cours");
  EXPECT_TRUE(second.events.empty());
  {
    std::lock_guard lock(m);
    // Set under the mutex, so that the change cannot fall between the installer's look at the flag
    // and its going to sleep, which would lose the notification.
    released = true;
  }
  cv.notify_all();
  // The worker must have ended before first and installs are read without a lock.
  worker->wait();
  delete worker;
  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(installs.size(), 1u);
  EXPECT_EQ(server.hits("/good.deb"), 1);
  // Once it has ended, the next one may run.
  EXPECT_EQ(download(config({}), update).error, std::nullopt);
  // released is still true, so this installer call passes straight through its wait.
  EXPECT_EQ(installs.size(), 2u);
}

// A 400 MB installer goes to disk as it arrives: the process's peak memory
// grows by a few MB at most, and the installer gets exactly the signed bytes.
TEST_F(Updater, LargeInstallerIsStreamedToDisk) {
  QTemporaryDir dir;
  const QString big = dir.filePath("grand.deb");
  // 400 << 20 is 419430400 bytes, used for the file's size and for the sums compared below.
  constexpr off_t kSize = off_t(400) << 20;
  {
    // Sparse, with a distinct block every 16 MB so misplaced bytes show.
    const int fd = ::open(big.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Gives the file its full length without writing it, so the zeros between the blocks take no
    // disk space where the file system supports holes.
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    for (off_t at = 0; at < kSize; at += off_t(16) << 20) {
      std::string block(4096, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((at >> 20) * 31 + i * 7);
      ASSERT_EQ(::pwrite(fd, block.data(), block.size(), at + 12345), static_cast<ssize_t>(block.size()));
    }
    ::close(fd);
  }
  const std::string expected = sha256_of_file(big);
  Update update;
  update.version = "1.1.0";
  update.url = server.url("/grand.deb");
  // sign_file and not sign: the data is never held in memory as one string.
  update.signature = base64(keys_->sign_file(big, false, "version:1.1.0"));
  TestHttpServer::Answer answer;
  // The server runs in this same process, so its memory counts in the measured peak. Serving from
  // the file, 256 KiB at a time, keeps it from hiding the updater's own use.
  answer.file = big.toStdString();
  server.set("/grand.deb", answer);
  std::string received;
  std::uint64_t received_size = 0;
  set_installer_runner([&](const InstallRequest& r) {
    installs.push_back(r);
    // Hashed in pieces inside the call, while the temporary file still exists, and without the
    // fixture's read_file, which would load all of it and spoil the measurement.
    received = sha256_of_file(QString::fromStdString(r.path));
    received_size = QFileInfo(QString::fromStdString(r.path)).size();
    return InstallOutcome{true, {}};
  });

  // Where the peak cannot be started again, the run's earlier peak is the base.
  const long before = reset_peak_memory() ? memory_kb("VmRSS") : memory_kb("VmHWM");
  std::uint64_t total = 0;
  std::optional<std::string> error = download_and_install(config({}), update, [&](const DownloadEvent& e) {
    if (e.kind == DownloadEvent::Progress) total += e.chunk_length;
  });
  const long peak = memory_kb("VmHWM");
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(total, std::uint64_t(kSize));
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(received_size, std::uint64_t(kSize));
  EXPECT_EQ(received, expected);
  EXPECT_EQ(installs[0].sha256, expected);
  // 16 * 1024 kB is 16 MiB, a twenty-fifth of the file: room for buffers and hashing, but far too
  // little for an updater that kept the body in memory.
  EXPECT_LT(peak - before, 16 * 1024) << "pic mémoire : " << (peak - before) << " kB de plus";
}

// The privileged step takes the file into a folder only it can write and
// checks it there: a file changed after the check (another program of the
// same user, while the administrator's password is asked) is refused, and
// what goes further is exactly the verified bytes.
TEST_F(Updater, InstallerReceivesExactlyTheVerifiedBytes) {
  const std::string data = installer_bytes();
  std::string changed = data;
  // Same length, one bit different, so the size check cannot catch it and the digest must.
  changed[4242] ^= 1;
  server.set("/good.deb", {200, data});
  QTemporaryDir base;
  // 1 MiB, above the 300014 bytes of the package, so the size limit plays no part in these cases.
  const std::uint64_t max = 1 << 20;
  // meanwhile stands for what another program does to the file between the updater's check and the
  // privileged copy; code is the exit code expected from taking the file.
  struct C { std::string name; std::function<void(const std::string& path)> meanwhile; int code; };
  // Rewriting in place and swapping in another file both end with a digest that does not match. A
  // link is refused when the file is opened, with the I/O code, and its target is not taken.
  const C cases[] = {
      {"inchangé", [](const std::string&) {}, 0},
      {"réécrit",
       [&](const std::string& path) {
         // The stream is a temporary, closed at the end of the statement, so the new bytes are in
         // the file before it is taken.
         std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
       },
       kTakeChanged},
      {"remplacé par un autre fichier",
       [&](const std::string& path) {
         // Next to the original, so that the rename stays within one file system and replaces the
         // file in a single step.
         const std::string other = path + ".autre";
         std::ofstream(other, std::ios::binary) << changed;
         ::rename(other.c_str(), path.c_str());
       },
       kTakeChanged},
      {"remplacé par un lien",
       [&](const std::string& path) {
         ::unlink(path.c_str());
         ::symlink("/etc/hostname", path.c_str());
       },
       kTakeIo},
  };
  for (const auto& c : cases) {
    // Declared outside the callback, so that the result and the copied bytes can be examined after
    // the download has returned.
    TakenPackage taken;
    std::string copy;
    set_installer_runner([&](const InstallRequest& r) {
      installs.push_back(r);
      c.meanwhile(r.path);
      // The digest is the one computed while downloading. Comparing the private copy with it,
      // rather than trusting the path again, is what exposes a change made in between.
      taken = take_verified_package(r.path, r.sha256, base.path().toStdString(), max);
      if (taken.ok()) copy = read_file(QString::fromStdString(taken.path));
      // A refusal is handed back as an installer failure, which is how its text comes to be the
      // download's error.
      return InstallOutcome{taken.ok(), taken.error};
    });
    Download d = download(config({}), release(server.url("/good.deb"), data));
    EXPECT_EQ(taken.exit_code, c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(d.error, std::nullopt) << c.name;
      EXPECT_EQ(copy, data) << c.name;
      struct stat st {};
      ASSERT_EQ(::stat(taken.folder.c_str(), &st), 0);
      // Only the owner may enter the folder, so no other user can alter the copy between its check
      // and its use. The mask drops the file type bits from the mode.
      EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
      // After a success the folder remains for the installer, and the caller removes it. After a
      // refusal nothing is called here, so take_verified_package must have cleaned up by itself
      // for the folder check below to hold.
      discard_package(taken);
    } else {
      EXPECT_EQ(d.error, taken.error) << c.name;
    }
    EXPECT_TRUE(QDir(base.path()).isEmpty()) << c.name;  // nothing left behind
  }
}

// The helper's refusals, by the installed program itself: bad arguments and a
// file that is not the verified one never reach apt-get.
TEST_F(Updater, InstallHelperRefusesBeforeInstalling) {
  QTemporaryDir dir;
  const QString package = dir.filePath("p.deb");
  {
    // The inner block closes the file before the helper is started on it.
    QFile f(package);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pas le paquet vérifié");
  }
  // A well-formed digest of another text: it passes the check of the arguments, so the first row
  // gets as far as comparing the contents.
  const QString wrong = QString::fromStdString(sha256("le paquet vérifié"));
  struct C { QStringList args; int code; QString message; };
  // A relative path, a digest of the wrong length and a missing digest are all usage errors. An
  // absent file with good arguments gives the I/O code instead.
  const C cases[] = {
      {{package, wrong}, kTakeChanged, "le fichier de mise à jour a changé après sa vérification"},
      {{"p.deb", wrong}, kTakeUsage, "usage"},
      {{package, "1234"}, kTakeUsage, "usage"},
      {{package}, kTakeUsage, "usage"},
      {{dir.filePath("absent.deb"), wrong}, kTakeIo, "n'a pas pu être ouvert"},
  };
  for (const auto& c : cases) {
    QProcess p;
    // Runs the built helper as its own process, so the exit codes and the messages on standard
    // error are tested as its caller meets them.
    p.start(JARDINOR_INSTALL_HELPER_PATH, c.args);
    // Also false when the program could not be started, which stops the test before it reads a
    // meaningless exit code.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
    // The table holds fragments, so the helper may print more around them, such as the path.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.message)) << c.args.join(' ').toStdString();
  }
}

}  // namespace
