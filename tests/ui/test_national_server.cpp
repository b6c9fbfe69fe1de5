// "Tableau national" over a throwaway PostgreSQL cluster: two structures
// holding the same demo records imported, then the screen's figures follow
// the structure and region filters (each answer read off the interface
// thread), against the local computation on one of them.
#include <QComboBox>
#include <QLabel>
#include <QtTest>
#include <chrono>
#include <fstream>

#include "../national/pg_cluster.h"
#include "core/consolidation/package.h"
#include "core/decision/national.h"
#include "core/demo/demo.h"
#include "national/schema.h"
#include "national/server_import.h"
#include "ui/decision/national_session.h"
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
};

QTEST_MAIN(NationalServerScreen)
#include "test_national_server.moc"
