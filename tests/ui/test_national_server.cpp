// "Tableau national" over a throwaway PostgreSQL cluster: two structures
// holding the same demo records imported, then the screen's figures follow
// the structure and region filters (each answer read off the interface
// thread), against the local computation on one of them. The first
// connection leaves the window drawing while the server is slow to answer,
// and a password the server asks for is asked on the window, again when
// refused, and kept for the session. Several packages chosen at once are
// imported one after another off the interface thread, each with its outcome.
#include <signal.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "../national/pg_cluster.h"
#include "core/consolidation/package.h"
#include "core/decision/national.h"
#include "core/demo/demo.h"
#include "national/schema.h"
#include "national/server_import.h"
#include "ui/decision/national_session.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/message_box.h"
#include "ui/kit/pending_work.h"
#include "ui_test_support.h"

using namespace jardinor;

namespace {

// The value of the tile titled `label` (after its symbol) in the screen's
// texts, as a number; the side bar names the same modules with captions.
long tile(const QStringList& texts, const QString& label) {
  for (qsizetype at = 0; at + 1 < texts.size(); ++at) {
    if (!texts[at].endsWith(label)) continue;
    bool ok = false;
    const long n = QString(texts[at + 1]).remove(QChar(0x202F)).toLong(&ok);
    if (ok) return n;
  }
  return -1;
}

// The growers of one structure's store for a region, as the local screen counts them.
long local_growers(store::KvStore& kv, const std::string& region) {
  store::Collections data(kv);
  decision::NationalFilters filters;
  filters.region = region;
  for (const auto& t : decision::national_view(*decision::read_national_sources(data), filters).tiles)
    if (t.label == "Maraîchers") return QString::fromStdString(t.value).remove(QChar(0x202F)).toLong();
  return -1;
}

// The national schema on a throwaway cluster.
bool schema_ready(const testing::PgCluster& cluster) {
  auto c = national::Connection::open(cluster.conninfo());
  return c.connection && national::init_schema(*c.connection).ok();
}

}  // namespace

class NationalServerScreen : public QObject {
  Q_OBJECT
 private slots:
  void figuresFollowTheFiltersOverTheServer() {
    testing::PgCluster cluster;
    if (!cluster.ready()) QSKIP(qPrintable(QString::fromStdString(cluster.why())));
    auto c = national::Connection::open(cluster.conninfo());
    QVERIFY2(c.connection, c.error.c_str());
    QVERIFY(national::init_schema(*c.connection).ok());
    QTemporaryDir dir;
    std::unique_ptr<store::KvStore> first;
    for (int s : {1, 2}) {
      std::string error;
      auto kv = store::KvStore::open(dir.filePath(QString("s%1.sqlite3").arg(s)).toStdString(), &error);
      QVERIFY(kv && demo::generate_demo(*kv, 1, "2026-03-01"));
      auto built = consolidation::build_package(*kv, std::chrono::system_clock::now());
      QVERIFY2(built.ok(), built.error.c_str());
      const std::string path = dir.filePath(QString("s%1.zekora").arg(s)).toStdString();
      std::ofstream(path, std::ios::binary) << built.text;
      auto imported = national::import_package(*c.connection, path);
      QVERIFY2(imported.ok(), imported.message.c_str());
      if (!first) first = std::move(kv);
    }
    const long all = local_growers(*first, {}), in_region = local_growers(*first, "Tillabéri");
    QVERIFY(all > 0 && in_region > 0);

    ui::NationalSession::start(cluster.conninfo());
    testing::WindowFixture f;
    auto& w = f.start();
    w.open_module("national");
    QVERIFY(ui::wait_until_settled(&w));
    QVERIFY(f.texts().contains("Serveur national (2 structures)"));
    QCOMPARE(tile(f.texts(), "Maraîchers"), 2 * all);

    // One structure: its own growers only.
    auto* structure = f.find<QComboBox>("filter_structure");
    QVERIFY(structure && structure->count() == 3);
    structure->setCurrentIndex(1);
    QVERIFY(ui::wait_until_settled(&w));
    QCOMPARE(tile(f.texts(), "Maraîchers"), all);

    // A region, over every structure again.
    structure->setCurrentIndex(0);
    auto* region = f.find<QComboBox>("filter_region");
    QVERIFY(region && region->findText("Tillabéri") > 0);
    region->setCurrentIndex(region->findText("Tillabéri"));
    QVERIFY(ui::wait_until_settled(&w));
    QCOMPARE(tile(f.texts(), "Maraîchers"), 2 * in_region);
    QVERIFY(!f.find<QLabel>("serverError")->isVisible());
    f.window.reset();
    ui::NationalSession::stop();
  }

  void firstConnectionLeavesTheWindowDrawing() {
    testing::PgCluster cluster;
    if (!cluster.ready()) QSKIP(qPrintable(QString::fromStdString(cluster.why())));
    QVERIFY(schema_ready(cluster));
    // The server held still: a connection waits for its answer.
    const pid_t server = cluster.server_pid();
    QVERIFY(server > 0 && kill(server, SIGSTOP) == 0);
    struct Resume {
      pid_t pid;
      ~Resume() { kill(pid, SIGCONT); }
    } resume{server};

    ui::NationalSession::start(cluster.conninfo());
    testing::WindowFixture f;
    auto& w = f.start();
    QElapsedTimer opened;
    opened.start();
    w.open_module("national");
    QVERIFY2(opened.elapsed() < 2000, "l'ouverture a attendu le serveur");
    auto* notice = f.find<QLabel>("connectingNotice");
    QVERIFY(notice && notice->isVisible());
    // The window keeps drawing meanwhile: a timer of the interface thread fires.
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(ui::NationalSession::current()->connecting());

    kill(server, SIGCONT);
    QVERIFY(ui::wait_until_settled(&w));
    QVERIFY(!notice->isVisible());
    QVERIFY(ui::NationalSession::current()->reached());
    QVERIFY(f.texts().contains("Serveur national (0 structures)"));
    QVERIFY(!f.find<QLabel>("serverError")->isVisible());
    f.window.reset();
    ui::NationalSession::stop();
  }

  void passwordAskedOnTheWindowAndKeptForTheSession() {
    testing::PgCluster cluster;
    if (!cluster.ready()) QSKIP(qPrintable(QString::fromStdString(cluster.why())));
    QVERIFY(schema_ready(cluster));
    const std::string conninfo = cluster.role_with_password("agent", "sable-2026");
    QVERIFY(national::Connection::open(conninfo).needs_password);

    struct Case {
      const char* name;
      std::vector<std::optional<QString>> typed;  // the answers, in turn
      bool reached;
      const char* last_question;  // a part of the last question asked
    };
    const std::vector<Case> cases = {
        {"bon mot de passe", {QStringLiteral("sable-2026")}, true, "gardé pour cette session"},
        {"refusé puis bon", {QStringLiteral("dune"), QStringLiteral("sable-2026")}, true, "Mot de passe refusé"},
        {"abandon", {std::nullopt}, false, "gardé pour cette session"},
        {"refusé puis abandon", {QStringLiteral("dune"), std::nullopt}, false, "Mot de passe refusé"},
    };
    for (const Case& c : cases) {
      for (const auto& t : c.typed) ui::message_box::queue_password_answer(t);
      ui::NationalSession::start(conninfo);
      testing::WindowFixture f;
      auto& w = f.start();
      w.open_module("national");
      QVERIFY2(ui::wait_until_settled(&w), c.name);
      QVERIFY2(ui::message_box::last_message().contains(c.last_question), c.name);
      QCOMPARE(ui::NationalSession::current()->reached(), c.reached);
      auto* error = f.find<QLabel>("serverError");
      QCOMPARE(error->isVisible(), !c.reached);
      if (c.reached) {
        QVERIFY2(f.texts().contains("Serveur national (0 structures)"), c.name);
        // The screen's own questions went with the password kept: no second question.
        ui::message_box::queue_password_answer(QStringLiteral("jamais lu"));
        f.find<QComboBox>("filter_region")->setCurrentIndex(1);
        QVERIFY(ui::wait_until_settled(&w));
        QVERIFY2(!error->isVisible(), qPrintable(error->text()));
        auto open = ui::NationalSession::current()->opener();
        QVERIFY(open().connection);
        // Cleared for the next case: the unread answer stays queued otherwise.
        ui::message_box::ask_password(nullptr, {}, {}, [](std::optional<QString>) {});
      } else {
        QVERIFY2(error->text().contains("aucun mot de passe saisi"), qPrintable(error->text()));
      }
      f.window.reset();
      ui::NationalSession::stop();
    }
  }

  void severalPackagesImportedOneAfterAnother() {
    testing::PgCluster cluster;
    if (!cluster.ready()) QSKIP(qPrintable(QString::fromStdString(cluster.why())));
    QVERIFY(schema_ready(cluster));
    QTemporaryDir dir;
    auto package = [&](int seed) {
      std::string error;
      auto kv = store::KvStore::open(dir.filePath(QString("s%1.sqlite3").arg(seed)).toStdString(), &error);
      if (!kv || !demo::generate_demo(*kv, 1, "2026-03-01", static_cast<std::uint32_t>(seed))) return std::string();
      return consolidation::build_package(*kv, std::chrono::system_clock::now()).text;
    };
    const std::string first = package(11), second = package(12);
    QVERIFY(!first.empty() && !second.empty());
    std::string altered = second;
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    struct File {
      const char* name;
      std::string text;
      const char* outcome;
    };
    const std::vector<File> files = {
        {"premier.zekora", first, "✓ Importé"},
        {"altere.zekora", altered, "Refusé"},
        {"texte.zekora", "pas un paquet\n", "Refusé"},
        {"second.zekora", second, "✓ Importé"},
        {"premier-encore.zekora", first, "Déjà importé"},
    };
    QStringList paths;
    for (const File& file : files) {
      paths << dir.filePath(file.name);
      std::ofstream(paths.back().toStdString(), std::ios::binary) << file.text;
    }

    // The first package waits on the importing thread until the window was seen drawing its progress.
    std::atomic<bool> go{false};
    national::set_import_hook([&](std::string_view step) {
      if (step == "verrou")
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ui::NationalSession::start(cluster.conninfo());
    testing::WindowFixture f;
    auto& w = f.start();
    w.open_module("national");
    QVERIFY(ui::wait_until_settled(&w));
    ui::message_box::set_next_file_names(paths);
    QTest::mouseClick(f.find<QPushButton>("importPackage"), Qt::LeftButton);
    auto* status = f.find<QLabel>("importStatus");
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("Import 1 / 5 : premier.zekora"), 5000);
    QVERIFY(!f.find<QPushButton>("importPackage")->isEnabled());
    QCOMPARE(f.find<QProgressBar>("importProgress")->value(), 0);
    go = true;
    QVERIFY(ui::wait_until_settled(&w));
    national::set_import_hook({});

    auto* results = f.find<ui::FigureTable>("importResults");
    QCOMPARE(results->rowCount(), static_cast<int>(files.size()));
    for (int r = 0; r < results->rowCount(); ++r) {
      const File& file = files[static_cast<std::size_t>(r)];
      QCOMPARE(results->item(r, 0)->text(), QString(file.name));
      QCOMPARE(results->item(r, 1)->text(), QString(file.outcome));
      // Each outcome names its package, and a refusal says why.
      const QString detail = results->item(r, 2)->text();
      QVERIFY2(detail.contains(QString("« %1 »").arg(file.name)), qPrintable(detail));
      if (QString(file.outcome) == "Refusé") QVERIFY2(detail.contains(" refusé : "), qPrintable(detail));
    }
    QCOMPARE(f.find<QProgressBar>("importProgress")->value(), 5);
    QVERIFY2(status->text().contains("5 / 5 paquet(s) traité(s) : 2 importé(s), 1 déjà importé(s), 2 refusé(s)"),
             qPrintable(status->text()));
    QVERIFY(f.find<QPushButton>("importPackage")->isEnabled());
    // The screen read the server again: both structures are there.
    QVERIFY(f.texts().contains("Serveur national (2 structures)"));
    f.window.reset();
    ui::NationalSession::stop();
  }
};

QTEST_MAIN(NationalServerScreen)
#include "test_national_server.moc"
