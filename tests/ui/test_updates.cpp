// Updates through the real window: the banner and the settings block against
// a real HTTP server on 127.0.0.1, an installer signed with the real minisign
// tool, and an installer runner and restart that only record their calls.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sodium.h>

#include "host/test_http_server.h"
#include "host/updater.h"
#include "ui/kit/host_call.h"
#include "ui/shell/settings_screen.h"
#include "ui/shell/update_banner.h"
#include "ui/shell/update_block.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::TestHttpServer;
using jardinor::testing::WindowFixture;

namespace {

// Encodes with the standard alphabet and padding. The length given by sodium counts the final NUL:
// 3 bytes give 4 characters, so 5 are reserved and the string is cut back to 4.
std::string base64(const QByteArray& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // Drops that NUL; left in place, it would become part of the key and of the signature in the
  // manifest.
  out.resize(out.size() - 1);
  return out;
}

// An unreadable file and an empty one both give an empty array, so callers compare the content
// with what they expect.
QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True when the program ran, ended normally within 20 seconds and returned 0. A program that
// cannot be started also gives false, which is how a missing minisign is noticed.
bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Closes the tool's standard input, so a prompt meets end of file instead of waiting for someone
  // to type.
  p.closeWriteChannel();
  return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Builds the update manifest as JSON with a single platform. Its key, "linux-x86_64", has to match
// the platform given in use(), or the offer would not concern this configuration.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& notes) {
  return Record{{"version", version},
                {"notes", notes},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

// Text of a named label, or an empty string when it is missing or hidden inside root. Comparing
// with an empty string therefore also checks that a message is not shown. Visibility is relative
// to root, so root itself need not be on screen.
QString label(QWidget* root, const char* name) {
  auto* l = root->findChild<QLabel*>(name);
  return l && l->isVisibleTo(root) ? l->text() : QString();
}

}  // namespace

// The key, package, signature and server are made once and shared by the tests; the recorded
// installs and restarts are cleared before each one.
class UpdatesTest : public QObject {
  Q_OBJECT

  QTemporaryDir keys_;
  // Base64 of the whole minisign public key file, the form in which the updater configuration
  // receives it.
  std::string public_key_;
  // The genuine package: served as /pkg.deb and compared byte for byte with what reaches the
  // installer.
  QByteArray package_;
  std::string signature_;
  std::unique_ptr<TestHttpServer> server_;
  // The requests passed to the fake installer, in order. An empty list proves that a refused or
  // cancelled update never got that far.
  std::vector<host::InstallRequest> installs_;
  // Content of the file named by the latest request, read during the call itself, so the
  // comparison does not depend on the file still existing later.
  QByteArray installed_;
  int restarts_ = 0;

  // Points the updater at these addresses as an installed 1.0.4, so the 1.1.0 manifests are newer.
  // An empty key argument selects the test key. The override is global and holds until the next
  // call or cleanupTestCase.
  void use(std::vector<std::string> endpoints, std::string key = {}) {
    host::UpdaterConfig c{std::move(endpoints), key.empty() ? public_key_ : key, "1.0.4", "linux-x86_64"};
    c.plain_http_allowed = true;  // the test server speaks http, as in a test build
    host::override_updater_config(c);
  }
  // Separate from use(), where an empty key means the test key and so cannot express a build that
  // has none.
  void use_without_key(std::vector<std::string> endpoints) {
    host::UpdaterConfig c{std::move(endpoints), "", "1.0.4", "linux-x86_64"};
    c.plain_http_allowed = true;
    host::override_updater_config(c);
  }
  ui::UpdateBanner* banner(WindowFixture& f) { return f.find<ui::UpdateBanner>("updateBanner"); }

  // Stands in for the real installer: keeps the request, reads the file it names and reports
  // success, which lets the updater go on to the restart.
  host::InstallOutcome record_install(const host::InstallRequest& r) {
    installs_.push_back(r);
    installed_ = read_file(QString::fromStdString(r.path));
    return host::InstallOutcome{true, {}};
  }
  // Number of backup files in the test's Documents folder. A folder that was never created lists
  // nothing and counts as 0.
  int backups(WindowFixture& f) {
    return QDir(f.dir.filePath("Documents/ZEKORA Sauvegardes/Jardinor")).entryList({"sauvegarde-*.json"}).size();
  }

 private slots:
  void initTestCase() {
    // Host calls finish before the click that starts them returns, so most tests can check the
    // result on the next line. Tests that look at a state in progress switch this off for a while.
    ui::set_host_calls_synchronous(true);
    const QString dir = keys_.path();
    // -G makes a key pair and -W leaves the secret key without a password, so no prompt is
    // involved. A failure here skips the whole class.
    if (!run("minisign", {"-G", "-W", "-p", dir + "/k.pub", "-s", dir + "/k.sec"}))
      QSKIP("minisign n'est pas installé");
    public_key_ = base64(read_file(dir + "/k.pub"));
    // Numbered lines up to 200 010 bytes: the loop stops at the first line that reaches 200 000.
    // The size matters to the cancel test, which reads a percentage of it.
    for (int i = 0; package_.size() < 200000; ++i) package_ += "paquet " + QByteArray::number(i) + "\n";
    QFile f(dir + "/pkg.deb");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(package_);
    // Closed before signing: minisign reads the file from disk, so the bytes must have left the
    // buffer.
    f.close();
    // Signs the package into a separate file. The -t text is minisign's trusted comment, which is
    // covered by the signature too; it names the version that the manifests offer with this
    // package.
    QVERIFY(run("minisign", {"-S", "-s", dir + "/k.sec", "-m", dir + "/pkg.deb", "-x", dir + "/pkg.minisig", "-t",
                             "version:1.1.0"}));
    signature_ = base64(read_file(dir + "/pkg.minisig"));

    server_ = std::make_unique<TestHttpServer>();
    QByteArray changed = package_;
    // Flips one bit and keeps the size, so the length gives nothing away and the signature has to
    // catch the change.
    changed[1000] = changed[1000] ^ 1;
    server_->set("/pkg.deb", {200, package_.toStdString()});
    server_->set("/changed.deb", {200, changed.toStdString()});
    server_->set("/newer.json", {200, manifest("1.1.0", server_->url("/pkg.deb"), signature_, "Carte plus rapide.")});
    // Empty notes: the banner must fall back on its own general sentence.
    server_->set("/plain.json", {200, manifest("1.1.0", server_->url("/pkg.deb"), signature_, "")});
    // The genuine signature beside the address of the changed package.
    server_->set("/tampered.json",
                 {200, manifest("1.1.0", server_->url("/changed.deb"), signature_, "Carte plus rapide.")});
    server_->set("/same.json", {200, manifest("1.0.4", server_->url("/pkg.deb"), signature_, "")});
    // A success status with a web page as body, as a network login page would give: the answer
    // arrives but is no manifest.
    server_->set("/html.json", {200, "<html>portail</html>"});
    // A server that sends the start of the package, then nothing.
    TestHttpServer::Answer silent{200, package_.toStdString()};
    // 2 000 of 200 010 bytes is about 1 %, the progress at which the cancel test finds the
    // download waiting.
    silent.stall_after = 2000;
    server_->set("/silent.deb", silent);
    server_->set("/silent.json",
                 {200, manifest("1.1.0", server_->url("/silent.deb"), signature_, "Carte plus rapide.")});

    host::set_installer_runner([this](const host::InstallRequest& r) { return record_install(r); });
    // Counts the call and returns, so the process goes on running and the window can be examined
    // after the "restart".
    host::set_restarter([this]() -> std::optional<std::string> {
      ++restarts_;
      return std::nullopt;
    });
  }
  // The two hooks capture this object, so they are removed before it is destroyed. The
  // configuration override is global and is lifted as well.
  void cleanupTestCase() {
    host::set_installer_runner({});
    host::set_restarter({});
    host::override_updater_config(std::nullopt);
  }
  // Runs before each test. The server's hit counters are not reset here, so tests compare them
  // with a value taken beforehand.
  void init() {
    installs_.clear();
    installed_.clear();
    restarts_ = 0;
  }

  // "Plus tard" hides the banner for the rest of the run, not beyond.
  void banner_offers_and_later_hides_it_for_the_run() {
    // The first address refuses the connection, so the offer can come only from the second: the
    // check must move on to the next address.
    use({TestHttpServer::refused_url("/mises-a-jour/jardinor.json"), server_->url("/newer.json")});
    WindowFixture f;
    f.start();
    auto* b = banner(f);
    QVERIFY(b);
    QVERIFY(!b->isVisible());
    b->check_now();
    QVERIFY(b->isVisible());
    QCOMPARE(label(b, "updateTitle"), QString("Nouvelle version 1.1.0 disponible"));
    QCOMPARE(label(b, "updateLine"), QString("Carte plus rapide."));
    QCOMPARE(b->findChild<QPushButton*>("updateInstall")->text(), QString("Installer maintenant"));
    QTest::mouseClick(b->findChild<QPushButton*>("updateLater"), Qt::LeftButton);
    QVERIFY(!b->isVisible());
    b->check_now();
    // The same banner pointer is used again afterwards: rebuilding the interface keeps the banner,
    // and with it the choice to wait.
    f.window->restart_interface();  // the same run: stays hidden
    b->check_now();
    QVERIFY(!b->isVisible());
    QVERIFY(installs_.empty());

    // After a full restart the banner is looked up afresh each time. The configuration is changed
    // after the restart and still takes effect, since it is read when the check is made.
    f.restart();  // the next start offers it again
    use({server_->url("/plain.json")});
    banner(f)->check_now();
    QVERIFY(banner(f)->isVisible());
    QCOMPARE(label(banner(f), "updateLine"), QString("Améliorations et corrections."));

    // The same version, or no usable answer: no banner.
    for (const char* path : {"/same.json", "/html.json"}) {
      use({server_->url(path)});
      // A new start for each answer, so that a hidden banner is due to the answer and not to an
      // earlier "Plus tard".
      f.restart();
      banner(f)->check_now();
      QVERIFY2(!banner(f)->isVisible(), path);
    }
  }

  // The backup cannot be written (Documents is a file): the update goes on,
  // the verified package reaches the installer and the application restarts.
  void banner_installs_even_when_the_backup_fails() {
    use({server_->url("/newer.json")});
    WindowFixture f;
    // rmdir removes the folder only if it is empty. It has to go before a file can take its name,
    // and both steps come before start() so that the window never sees a usable Documents folder.
    QDir(f.dir.path()).rmdir("Documents");
    QFile blocker(f.dir.filePath("Documents"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.start();
    auto* b = banner(f);
    b->check_now();
    QTest::mouseClick(b->findChild<QPushButton*>("updateInstall"), Qt::LeftButton);
    QCOMPARE(int(installs_.size()), 1);
    QVERIFY(installs_[0].kind == host::InstallRequest::DebianPackage);
    QCOMPARE(installed_, package_);
    // The digest is computed here from the original bytes, independently of the updater, and
    // written as 64 lower-case hex characters plus a NUL. The installer request must carry the
    // same value.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(package_.constData()), package_.size());
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    QCOMPARE(QString::fromStdString(installs_[0].sha256), QString::fromLatin1(hex));
    // The restart is only recorded, so the banner remains in its last state: progress shown,
    // install button gone.
    QCOMPARE(restarts_, 1);
    QCOMPARE(label(b, "updateLine"), QString("Installation… le logiciel va redémarrer."));
    QVERIFY(!b->findChild<QPushButton*>("updateInstall")->isVisible());
    QVERIFY(b->findChild<QWidget*>("updateProgress")->isVisible());
  }

  void banner_refuses_a_changed_package() {
    use({server_->url("/tampered.json")});
    WindowFixture f;
    f.start();
    auto* b = banner(f);
    b->check_now();
    QTest::mouseClick(b->findChild<QPushButton*>("updateInstall"), Qt::LeftButton);
    // The download itself succeeds; the signature check stops the update before the installer
    // runner is called.
    QVERIFY(installs_.empty());
    QCOMPARE(restarts_, 0);
    QCOMPARE(label(b, "updateError"),
             QString("Installation impossible : fichier refusé : la signature ne correspond pas au fichier "
                     "téléchargé. Vérifiez la connexion Internet et réessayez."));
    // The offer and both buttons come back beside the error, so the user can try again or put it
    // off.
    QVERIFY(b->findChild<QPushButton*>("updateInstall")->isVisible());
    QVERIFY(b->findChild<QPushButton*>("updateLater")->isVisible());
    QCOMPARE(label(b, "updateLine"), QString("Carte plus rapide."));
    // A backup was made before the download.
    QCOMPARE(QDir(f.dir.filePath("Documents/ZEKORA Sauvegardes/Jardinor")).entryList({"sauvegarde-*.json"}).size(),
             1);
  }

  void settings_block_states() {
    struct C { std::vector<std::string> endpoints; QString status; };
    // An address that refuses connections. Paired with /same.json it must cause no error, because
    // the second address answers; given twice, it leaves no answer at all.
    const std::string down = TestHttpServer::refused_url("/mises-a-jour/jardinor.json");
    const C cases[] = {
        {{down, server_->url("/same.json")}, "✓ Vous utilisez la dernière version."},
        {{server_->url("/html.json"), server_->url("/html.json")},
         "Vérification impossible : la réponse du serveur de mises à jour n'est pas un manifeste lisible. Une "
         "connexion Internet est nécessaire."},
        {{down, down}, "Vérification impossible : le serveur 127.0.0.1 ne répond pas. Une connexion Internet est "
                       "nécessaire."},
    };
    // A fresh window for each case, so the status cannot be left over from the one before.
    for (const auto& c : cases) {
      use(c.endpoints);
      WindowFixture f;
      f.start().open_module("parametres");
      auto* search = f.find<QPushButton>("updateSearch");
      QVERIFY(search);
      QCOMPARE(search->text(), QString("🔄 Rechercher les mises à jour"));
      QTest::mouseClick(search, Qt::LeftButton);
      auto* block = f.find<QWidget>("updateBlock");
      QCOMPARE(label(block, "updateStatus"), c.status);
      QVERIFY(search->isVisible());  // a new search stays possible
      QVERIFY(!f.find<QPushButton>("updateInstallOffer")->isVisible());
      QVERIFY(f.texts().contains("v1.0.4"));
    }

    // An offer, then an installation refused by the signature check.
    use({server_->url("/tampered.json")});
    WindowFixture f;
    f.start().open_module("parametres");
    QTest::mouseClick(f.find<QPushButton>("updateSearch"), Qt::LeftButton);
    auto* block = f.find<ui::UpdateBlock>("updateBlock");
    // The offer replaces the search button by an install button, so the two are never shown
    // together here.
    QVERIFY(block->state() == ui::UpdateBlock::State::Offered);
    QVERIFY(!f.find<QPushButton>("updateSearch")->isVisible());
    auto* install = f.find<QPushButton>("updateInstallOffer");
    QCOMPARE(install->text(), QString("⬆️ Installer la version 1.1.0"));
    QCOMPARE(label(block, "updateOfferText"),
             QString("Nouvelle version 1.1.0 disponible. Carte plus rapide. Une sauvegarde de vos données est faite "
                     "avant l'installation."));
    QTest::mouseClick(install, Qt::LeftButton);
    QVERIFY(block->state() == ui::UpdateBlock::State::Error);
    QCOMPARE(label(block, "updateStatus"),
             QString("Installation impossible : fichier refusé : la signature ne correspond pas au fichier "
                     "téléchargé."));
    QVERIFY(installs_.empty());
    QCOMPARE(restarts_, 0);

    // A good package: installed, then restart.
    use({server_->url("/newer.json")});
    // Leaving the screen and coming back clears the error state and brings the search button back
    // under the new configuration.
    f.window->open_module("dashboard");
    f.window->open_module("parametres");
    QTest::mouseClick(f.find<QPushButton>("updateSearch"), Qt::LeftButton);
    QTest::mouseClick(f.find<QPushButton>("updateInstallOffer"), Qt::LeftButton);
    // Looked up again because the screen was reopened; the earlier pointer belonged to the
    // previous visit.
    block = f.find<ui::UpdateBlock>("updateBlock");
    QVERIFY(block->state() == ui::UpdateBlock::State::Installing);
    QCOMPARE(label(block, "updateStatus"), QString("Installation… le logiciel va redémarrer."));
    QCOMPARE(installed_, package_);
    QCOMPARE(restarts_, 1);
  }

  // While the host works the search button reads "Recherche…" and is disabled.
  void search_button_while_searching() {
    use({server_->url("/same.json")});
    // With synchronous calls the click would return with the search already over, and "Recherche…"
    // could not be seen.
    ui::set_host_calls_synchronous(false);
    WindowFixture f;
    f.start().open_module("parametres");
    auto* search = f.find<QPushButton>("updateSearch");
    QTest::mouseClick(search, Qt::LeftButton);
    QCOMPARE(search->text(), QString("Recherche…"));
    QVERIFY(!search->isEnabled());
    // QTRY_COMPARE runs the event loop until the text matches or its time runs out, which lets the
    // answer from the host arrive.
    QTRY_COMPARE(label(f.find<QWidget>("updateBlock"), "updateStatus"), QString("✓ Vous utilisez la dernière version."));
    QVERIFY(search->isEnabled());
    // The mode is global, and later tests expect results as soon as a click returns.
    ui::set_host_calls_synchronous(true);
  }

  // A build without update addresses, or without a key, makes no check,
  // has no search button and says so.
  void no_update_service_no_search() {
    // No addresses at all; the key is still the test key, so each missing part is tried on its
    // own.
    use({});
    WindowFixture f;
    f.start().open_module("parametres");
    QVERIFY(!f.find<QPushButton>("updateSearch"));
    QVERIFY(f.texts().contains("v1.0.4"));
    banner(f)->check_now();
    QVERIFY(!banner(f)->isVisible());

    // The counter runs across the whole class, so its value now is the reference for "nothing
    // fetched".
    const int asked = server_->hits("/newer.json");
    use_without_key({server_->url("/newer.json")});
    f.restart();
    f.window->open_module("parametres");
    QVERIFY(!f.find<QPushButton>("updateSearch"));
    QCOMPARE(label(f.find<QWidget>("updateBlock"), "updateNote"),
             QString("Les mises à jour ne sont pas configurées dans cette version du logiciel : aucune recherche "
                     "n'est faite."));
    banner(f)->check_now();
    QVERIFY(!banner(f)->isVisible());
    QCOMPARE(server_->hits("/newer.json"), asked);  // nothing fetched
    QCOMPARE(backups(f), 0);
  }

  // The banner's "Installer maintenant" and the settings block's install
  // while it runs: one backup, one download, one installer, one restart; the
  // block follows the installation under way, even opened afterwards.
  void two_install_requests_give_one_install() {
    use({server_->url("/newer.json")});
    // The mutex guards "released"; "entered" is atomic because this thread polls it without taking
    // the lock.
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> entered{false};
    bool released = false;
    // Holds the installer until the test releases it, which keeps the update in its last phase
    // long enough to send another request. The host calls must be asynchronous for this: run on
    // this thread, the wait would never end.
    host::set_installer_runner([&](const host::InstallRequest& r) {
      std::unique_lock lock(m);
      entered = true;
      cv.wait(lock, [&] { return released; });
      return record_install(r);
    });
    ui::set_host_calls_synchronous(false);
    const int downloads = server_->hits("/pkg.deb");
    {
      // The inner scope destroys the window before the synchronous mode and the usual runner are
      // put back.
      WindowFixture f;
      f.start().open_module("parametres");
      auto* b = banner(f);
      b->check_now();
      QTRY_VERIFY(b->isVisible());
      QTest::mouseClick(f.find<QPushButton>("updateSearch"), Qt::LeftButton);
      QTRY_VERIFY(f.find<ui::UpdateBlock>("updateBlock")->state() == ui::UpdateBlock::State::Offered);
      // Fetches the same offer directly, to have an Update to pass to request(). value() throws if
      // there is none.
      const host::Update update = host::check_for_update(host::updater_config()).update.value();

      QTest::mouseClick(b->findChild<QPushButton*>("updateInstall"), Qt::LeftButton);
      // The block did not start this installation, yet it shows it as soon as the banner's button
      // is pressed.
      QVERIFY(f.find<ui::UpdateBlock>("updateBlock")->state() == ui::UpdateBlock::State::Installing);
      // Sent while the first job is still at its backup or download; the same request is repeated
      // below once the installer has been entered. Both must join the running job.
      ui::UpdateInstallJob::request(*f.window, update);  // the block's request, as its button would make it
      // A longer limit than the default, since a real backup, download and signature check come
      // first.
      QTRY_VERIFY_WITH_TIMEOUT(entered.load(), 60000);  // the backup and the download are done
      ui::UpdateInstallJob::request(*f.window, update);
      // Reopening the screen must show the running installation, not an idle block.
      f.window->open_module("dashboard");
      f.window->open_module("parametres");
      QVERIFY(f.find<ui::UpdateBlock>("updateBlock")->state() == ui::UpdateBlock::State::Installing);
      {
        // Set under the lock: otherwise the change could fall between the runner's test and its
        // sleep, and the wake-up would be lost.
        std::lock_guard lock(m);
        released = true;
      }
      cv.notify_all();
      // The restart is the last step, so once it is counted the numbers of installers, downloads
      // and backups can be checked.
      QTRY_COMPARE(restarts_, 1);
      QCOMPARE(int(installs_.size()), 1);
      QCOMPARE(installed_, package_);
      QCOMPARE(server_->hits("/pkg.deb") - downloads, 1);
      QCOMPARE(backups(f), 1);
      QCOMPARE(label(b, "updateLine"), QString("Installation… le logiciel va redémarrer."));
      QCOMPARE(label(f.find<QWidget>("updateBlock"), "updateStatus"),
               QString("Installation… le logiciel va redémarrer."));
      QVERIFY(!b->findChild<QPushButton*>("updateCancel")->isVisible());
    }
    ui::set_host_calls_synchronous(true);
    // The blocking runner refers to local variables of this test, so it is replaced before they go
    // out of scope.
    host::set_installer_runner([this](const host::InstallRequest& r) { return record_install(r); });
  }

  // "Annuler" during the download: nothing installed, the offer is back.
  void cancel_stops_the_download() {
    // The stalled download gives a steady moment at which to press "Annuler"; a complete one could
    // finish first.
    use({server_->url("/silent.json")});
    ui::set_host_calls_synchronous(false);
    {
      WindowFixture f;
      f.start().open_module("parametres");
      auto* b = banner(f);
      b->check_now();
      QTRY_VERIFY(b->isVisible());
      QTest::mouseClick(b->findChild<QPushButton*>("updateInstall"), Qt::LeftButton);
      auto* cancel = b->findChild<QPushButton*>("updateCancel");
      QCOMPARE(cancel->text(), QString("Annuler"));
      QTRY_COMPARE(label(b, "updateLine"), QString("Téléchargement… 1 %"));  // 2 000 of 200 000 bytes
      QVERIFY(cancel->isVisible());
      QVERIFY(f.find<QPushButton>("updateCancelInstall")->isVisible());  // the block follows it
      QTest::mouseClick(cancel, Qt::LeftButton);
      // Cancelling takes effect a little later, so the test waits for the install button before
      // checking the rest.
      QTRY_VERIFY(b->findChild<QPushButton*>("updateInstall")->isVisible());
      QVERIFY(!cancel->isVisible());
      QVERIFY(!b->findChild<QWidget*>("updateProgress")->isVisible());
      QCOMPARE(label(b, "updateLine"), QString("Carte plus rapide."));
      // A cancelled download is not a failure, so no error text appears.
      QCOMPARE(label(b, "updateError"), QString());
      // No search was made from the block, so it has no offer of its own to go back to; the offer
      // returns in the banner.
      QVERIFY(f.find<ui::UpdateBlock>("updateBlock")->state() == ui::UpdateBlock::State::None);
      QVERIFY(!ui::UpdateInstallJob::running());
    }
    ui::set_host_calls_synchronous(true);
    // Checked after the window is gone, so work ending late would be noticed too.
    QVERIFY(installs_.empty());
    QCOMPARE(restarts_, 0);
  }
};

QTEST_MAIN(UpdatesTest)
#include "test_updates.moc"
