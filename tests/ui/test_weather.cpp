// The weather screen against real HTTP servers on 127.0.0.1 serving a saved
// answer of the forecast service: the requests sent, the answers shown, the
// cache kept or replaced, the town search and the headless wait.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/decision/weather.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "ui/decision/weather_client.h"
#include "ui/kit/pending_work.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// A minimal HTTP/1.1 server: records each request target and answers every
// request with the set status and body (or never answers when stalling).
class Service : public QObject {
 public:
  // Path and query of each request, in order and still percent-encoded. Stalled requests are
  // listed as well, since the target is noted before the answer is decided.
  QStringList targets;
  // Status, body and stall are read when a request is answered, so a test can change them between
  // two requests.
  int status = 200;
  QByteArray body;
  bool stall = false;

  // Port 0 lets the system pick a free port, so servers never collide and url() has to be asked
  // for it. Everything runs in the event loop of the test's own thread: no answer is sent until
  // the test processes events.
  Service() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, hence the loop.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // Makes the socket a child of this object. Without it stop() would not find it, because
        // server_ is a plain member and not a child.
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
      }
    });
  }
  QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }
  // Stops listening, so later connections are refused, and cuts those still open. No call here
  // listens again, so a stopped Service is replaced, not reused.
  void stop() {
    server_.close();
    for (auto* s : findChildren<QTcpSocket*>()) s->abort();
  }

 private:
  // Gathers the bytes of one connection until the blank line that ends the headers, since a
  // request may arrive in pieces. The target is the second word of the first line: "GET /v1/search
  // HTTP/1.1" gives "/v1/search".
  void read(QTcpSocket* s) {
    QByteArray& buffer = buffers_[s];
    buffer += s->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    targets << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
    // Emptied so that more data on the same socket does not count this request a second time.
    buffer.clear();
    if (stall) return;
    // Content-Length tells the client where the body ends, even when a test replaces it by one of
    // another size.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    s->write(head + body);
    // Closes after the pending bytes are written; abort() would drop them.
    s->disconnectFromHost();
  }
  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
};

// Parsed from the file at each call, so a test can alter its copy without touching the others.
Record saved_answer() {
  QFile f(QStringLiteral(JARDINOR_TEST_FIXTURES "/open_meteo_forecast_niamey.json"));
  f.open(QIODevice::ReadOnly);
  return Record::parse(f.readAll().toStdString());
}

QByteArray bytes(const Record& r) { return QByteArray::fromStdString(r.dump()); }

// The exact target expected for the default town. %2C is the encoded comma between field names, so
// a change in field order, encoding or number of days makes the comparison fail.
const QString kQuery =
    "/v1/forecast?latitude=13.5116&longitude=2.1254"
    "&current=temperature_2m%2Crelative_humidity_2m%2Cprecipitation%2Cwind_speed_10m%2Cweather_code"
    "&daily=temperature_2m_max%2Ctemperature_2m_min%2Cprecipitation_sum%2Cprecipitation_probability_max"
    "%2Cwind_speed_10m_max%2Cweather_code&timezone=auto&forecast_days=7";

}  // namespace

// Each test gets two fresh servers from init(): one for forecasts, one for the town search.
class WeatherTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Service> forecast_, geocoding_;

  // Opens the weather screen and waits for its request to finish.
  static QWidget* open(WindowFixture& f) {
    // Returns once the request has ended, whether it succeeded or failed, so callers can check
    // labels straight away.
    auto& w = f.start();
    w.open_module("meteo-alertes");
    ui::wait_until_settled(&w);
    return w.current_screen();
  }
  // An empty string stands for a label that is missing, hidden or blank, so isEmpty() below means
  // that nothing is shown.
  static QString label(WindowFixture& f, const char* name) {
    auto* l = f.find<QLabel>(name);
    return l && l->isVisibleTo(f.window.get()) ? l->text() : QString();
  }
  // Hidden labels are left out, so warnings of an earlier answer that still exist as widgets are
  // not counted.
  static QStringList warnings(WindowFixture& f) {
    QStringList out;
    for (auto* l : f.window->findChildren<QLabel*>("weatherWarning"))
      if (l->isVisibleTo(f.window.get())) out << l->text();
    return out;
  }
  // A missing key gives a marker text, which keeps it apart from a key holding an empty string.
  static std::string stored(WindowFixture& f, const char* key) { return f.kv->get(key).value_or("<absent>"); }

 private slots:
  // New servers mean new ports, so the addresses in the environment are set again before each
  // window is opened.
  void init() {
    forecast_ = std::make_unique<Service>();
    geocoding_ = std::make_unique<Service>();
    forecast_->body = bytes(saved_answer());
    qputenv("JARDINOR_WEATHER_URL", forecast_->url());
    // The slash at the end is deliberate input: the expected search target still starts with a
    // single "/v1/search".
    qputenv("JARDINOR_GEOCODING_URL", geocoding_->url() + "/");
    // Puts the normal limit back, since one test lowers it for the whole process.
    ui::WeatherClient::set_timeout_ms(decision::kRequestTimeoutMs);
  }

  void opening_fetches_shows_and_caches_the_forecast() {
    WindowFixture f;
    auto& w = f.start();
    w.open_module("meteo-alertes");
    // While the request runs, the refresh button says so and is disabled.
    auto* refresh = f.find<QPushButton>("weatherRefresh");
    // The server needs this thread's event loop to answer, so the waiting state can be read before
    // the wait below.
    QCOMPARE(refresh->text(), QString("Actualisation…"));
    QVERIFY(!refresh->isEnabled());
    QVERIFY(ui::wait_until_settled(&w));
    QCOMPARE(refresh->text(), QString("↻ Actualiser la météo"));
    QVERIFY(refresh->isEnabled());

    // One opening sends exactly one forecast request, and the town search is not contacted.
    QCOMPARE(forecast_->targets, QStringList{kQuery});
    QVERIFY(geocoding_->targets.isEmpty());
    auto cache = decision::read_weather_cache(f.window->collections());
    QVERIFY(cache);
    // The whole answer is cached unchanged, together with the town it belongs to; that pairing is
    // what later allows the warning about another town.
    QVERIFY((*cache)["meteo"] == saved_answer());
    QVERIFY((*cache)["ville"] == decision::default_town());

    const QStringList t = f.texts();
    // Values are shown the French way: 13.5116 and 2.1254 become "13,5°, 2,1°", with one decimal
    // and a comma.
    for (const char* line :
         {"MÉTÉO MARAÎCHÈRE", "Météo et risques pour les cultures", "Niamey, Niger", "Coordonnées : 13,5°, 2,1°",
          "Rechercher une ville", "Rechercher une ville ou commune…", "Température", "33,4 °C", "11 %", "0 mm",
          "14,3 km/h", "Ciel dégagé · Observation : 2026-12-16 à 14:45", "Prévisions sur 7 jours", "Prob. pluie",
          "Vent max.", "22/12/2026", "32,7 °C", "Alertes maraîchères indicatives",
          "Aucun seuil indicatif dépassé dans les prévisions disponibles."})
      QVERIFY2(t.contains(QString::fromUtf8(line)), line);
    QVERIFY(t.contains(QString::fromStdString(decision::thresholds_footnote())));
    QVERIFY(t.contains(QString::fromUtf8(decision::kFooter)));
    QVERIFY(label(f, "weatherUpdated").startsWith("Dernière mise à jour : "));
    QVERIFY(!label(f, "weatherUpdated").contains("CACHE"));
    QVERIFY(label(f, "weatherFailure").isEmpty());
  }

  void warnings_hold_at_their_thresholds_and_ignore_nulls() {
    struct Case {
      Record max, min, rain, wind;
      QStringList starts;
    };
    // First the thresholds themselves, 40, 10, 30 and 50, each of which raises a warning; then
    // values 0.1 on the harmless side, which raise none. The last case mixes in nulls and the text
    // "45": it is above 30 but not a number, so it must not count as rain.
    const std::vector<Case> cases = {
        {{34, 40, 36}, {18, 10, 12}, {0, 30, 1}, {20, 50, 22},
         {"Chaleur élevée prévue (jusqu'à 40 °C) :", "Nuits fraîches prévues (jusqu'à 10 °C) :",
          "Fortes précipitations possibles (jusqu'à 30 mm/jour) :", "Vent fort possible (jusqu'à 50 km/h) :"}},
        {{34, 39.9, 36}, {18, 10.1, 12}, {0, 29.9, 1}, {20, 49.9, 22},
         {"Aucun seuil indicatif dépassé dans les prévisions disponibles."}},
        {{nullptr, 39.9, nullptr}, {nullptr, nullptr, 12}, {nullptr, "45", 1}, {nullptr, nullptr, nullptr},
         {"Aucun seuil indicatif dépassé dans les prévisions disponibles."}},
    };
    for (const Case& c : cases) {
      Record answer = saved_answer();
      answer["daily"]["temperature_2m_max"] = c.max;
      answer["daily"]["temperature_2m_min"] = c.min;
      answer["daily"]["precipitation_sum"] = c.rain;
      answer["daily"]["wind_speed_10m_max"] = c.wind;
      forecast_->body = bytes(answer);
      WindowFixture f;
      open(f);
      const QStringList lines = warnings(f);
      // Equal sizes rule out extra warnings and keep the index below within both lists.
      QCOMPARE(lines.size(), c.starts.size());
      for (int i = 0; i < lines.size(); ++i) QVERIFY2(lines[i].startsWith(c.starts[i]), qPrintable(lines[i]));
    }
    // The last case's table: a null or a text is a dash, lists shorter than the dates too.
    QStringList t;
    {
      WindowFixture f;
      open(f);
      t = f.texts();
    }
    // The server still holds the last case's body. The index is checked because indexOf gives -1
    // for a missing date.
    const int first = t.indexOf("16/12/2026");
    QVERIFY(first > 0);
    QCOMPARE(t.mid(first, 7), (QStringList{"16/12/2026", "Ciel dégagé", "—", "—", "—", "0 %", "—"}));
    const int fourth = t.indexOf("19/12/2026");
    // The replaced lists have three entries, so the fourth day has no value in them and shows
    // dashes. The rain probability was not replaced and still reads "0 %".
    QCOMPARE(t.mid(fourth, 7), (QStringList{"19/12/2026", "Partiellement nuageux", "—", "—", "—", "0 %", "—"}));
  }

  void failures_keep_the_cache_and_say_why() {
    WindowFixture f;
    open(f);  // a first answer is cached
    // Kept as raw text, so the comparisons below would notice even a rewrite with the same
    // meaning.
    const std::string cached = stored(f, keys::meteoCache);

    struct Case {
      std::function<void(Service&)> serve;
      QString failure;
    };
    Record no_dates = saved_answer();
    no_dates["daily"].erase("time");
    // The cases share one server and run in this order: each starts from what the one before left,
    // and the stopped server has to come last.
    const std::vector<Case> cases = {
        {[](Service& s) { s.status = 500; }, "Service météo indisponible (HTTP 500)."},
        {[&](Service& s) {
           // Undoes the 500 of the case before; otherwise the status would be reported instead of
           // the incomplete body.
           s.status = 200;
           s.body = bytes(no_dates);
         },
         "Réponse météo incomplète."},
        {[](Service& s) { s.stop(); }, "Connexion refusée par le serveur."},
    };
    for (const Case& c : cases) {
      c.serve(*forecast_);
      QTest::mouseClick(f.find<QPushButton>("weatherRefresh"), Qt::LeftButton);
      QVERIFY(ui::wait_until_settled(f.window.get()));
      // The message has three parts: a fixed opening, the cause, and what is shown instead.
      // Without a cache the last part changes, as the next test checks.
      QCOMPARE(label(f, "weatherFailure"),
               "Connexion indisponible : " + c.failure + " Dernières données enregistrées affichées ci-dessous.");
      QVERIFY(label(f, "weatherUpdated").endsWith(" · DONNÉES EN CACHE"));
      QVERIFY(f.texts().contains("33,4 °C"));  // the cached answer is still shown  // the cached answer is still shown
      QCOMPARE(stored(f, keys::meteoCache), cached);
    }
  }

  // The same incomplete answer, this time on a first opening: it must not be kept as a forecast.
  void without_a_cache_a_refused_answer_stores_nothing() {
    Record no_dates = saved_answer();
    no_dates["daily"].erase("time");
    forecast_->body = bytes(no_dates);
    WindowFixture f;
    open(f);
    QCOMPARE(label(f, "weatherFailure"),
             QString("Connexion indisponible : Réponse météo incomplète. Aucune prévision en cache."));
    QCOMPARE(stored(f, keys::meteoCache), std::string("<absent>"));
    QVERIFY(f.texts().contains(QString::fromUtf8(decision::kNoData)));
    QVERIFY(label(f, "weatherUpdated").isEmpty());
  }

  void unreadable_stored_entries_count_as_absent() {
    WindowFixture f;
    // Both texts are JSON cut short. They are stored before the window opens, so the screen meets
    // them on its first read.
    f.kv->set(keys::meteoVille, "{\"name\":");
    f.kv->set(keys::meteoCache, "{\"meteo\":");
    open(f);
    // With no readable town the default one is used, so the request is the same as on a first
    // opening.
    QCOMPARE(label(f, "weatherTown"), QString("Niamey, Niger"));
    QCOMPARE(forecast_->targets, QStringList{kQuery});
    QVERIFY(f.texts().contains("33,4 °C"));
    // The answer is shown; the unreadable texts stay as they were (only a restore replaces them).
    QCOMPARE(stored(f, keys::meteoCache), std::string("{\"meteo\":"));
    QCOMPARE(stored(f, keys::meteoVille), std::string("{\"name\":"));
  }

  void a_request_that_never_ends_times_out() {
    // Short enough to keep the test quick; init() restores the usual limit for the next one.
    ui::WeatherClient::set_timeout_ms(200);
    forecast_->stall = true;
    WindowFixture f;
    open(f);
    QCOMPARE(label(f, "weatherFailure"),
             QString("Connexion indisponible : Délai de réponse dépassé. Aucune prévision en cache."));
    // The button must be usable again after a timeout, or the user could not retry.
    QVERIFY(f.find<QPushButton>("weatherRefresh")->isEnabled());
  }

  void town_search_offers_eight_towns_and_stores_the_chosen_one_whole() {
    // Ten results although the request asks for eight: this server ignores the count, so the
    // screen has to apply the limit itself. Latitudes differ by 1 so that the chosen town can be
    // recognised.
    Record results = Record::array();
    for (int i = 0; i < 10; ++i)
      results.push_back({{"id", 2437798 + i}, {"name", "Zinder"}, {"latitude", 13.80716 + i}, {"longitude", 8.9881},
                         {"elevation", 459.0}, {"feature_code", "PPLA"}, {"country_code", "NE"},
                         {"admin1", i == 0 ? "Zinder" : "Région " + std::to_string(i)}, {"country", "Niger"},
                         {"population", 235605}});
    // A town without a region: its line must leave that part out, "Zinder (Niger)".
    results[1].erase("admin1");
    geocoding_->body = bytes(Record{{"results", results}, {"generationtime_ms", 0.7}});
    WindowFixture f;
    open(f);
    auto* box = f.find<QLineEdit>("townSearch");
    auto* button = f.find<QPushButton>("townSearchButton");

    // Once trimmed this is a single character, so the search is refused before a request is sent.
    box->setText("  Z ");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(ui::wait_until_settled(f.window.get()));
    QCOMPARE(label(f, "townSearchMessage"), QString("Saisissez au moins deux caractères."));
    QVERIFY(geocoding_->targets.isEmpty());

    // The spaces around the name must not reach the request, as the target checked below shows.
    box->setText(" Zinder ");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QString("Recherche…"));
    QVERIFY(!button->isEnabled());
    QVERIFY(ui::wait_until_settled(f.window.get()));
    QCOMPARE(geocoding_->targets, QStringList{"/v1/search?name=Zinder&count=8&language=fr&format=json"});
    QVERIFY(button->isEnabled());
    QList<QPushButton*> offered;
    for (auto* b : f.window->findChildren<QPushButton*>("townCandidate"))
      if (b->isVisibleTo(f.window.get())) offered << b;
    QCOMPARE(offered.size(), 8);
    QCOMPARE(offered[0]->text(), QString("Zinder · Zinder (Niger)"));
    QCOMPARE(offered[1]->text(), QString("Zinder (Niger)"));

    forecast_->stop();  // the choice is made offline: the old cache stays, with the note
    QTest::mouseClick(offered[2], Qt::LeftButton);
    QVERIFY(ui::wait_until_settled(f.window.get()));
    // Parsed without exceptions, so an unreadable text makes the comparison fail instead of ending
    // the test. The full record must match, including fields the screen does not show, such as the
    // population.
    QVERIFY(Record::parse(stored(f, keys::meteoVille), nullptr, false) == results[2]);
    QCOMPARE(label(f, "weatherTown"), QString("Zinder · Région 2, Niger"));
    // From results[2]: 13.80716 + 2 = 15.80716 is shown as 15,8, and 8.9881 rounds to 9 with no
    // decimal written.
    QCOMPARE(label(f, "weatherCoordinates"), QString("Coordonnées : 15,8°, 9°"));
    QVERIFY(box->text().isEmpty());
    // The old offers may be gone or merely hidden; either is accepted.
    QVERIFY(f.window->findChildren<QPushButton*>("townCandidate").isEmpty() ||
            !f.window->findChildren<QPushButton*>("townCandidate").first()->isVisibleTo(f.window.get()));
    QVERIFY(label(f, "weatherUpdated")
                .endsWith(" · DONNÉES EN CACHE · Attention : données conservées pour Niamey, et non Zinder"));
    QCOMPARE(forecast_->targets.size(), 1);  // the second request found no server

    // Next opening: the stored town is the one requested.
    forecast_ = std::make_unique<Service>();
    forecast_->body = bytes(saved_answer());
    qputenv("JARDINOR_WEATHER_URL", forecast_->url());
    f.restart();
    f.window->open_module("meteo-alertes");
    QVERIFY(ui::wait_until_settled(f.window.get()));
    // The request uses the coordinates as stored, not the rounded ones shown on screen.
    QVERIFY(forecast_->targets.value(0).startsWith("/v1/forecast?latitude=15.80716&longitude=8.9881&current="));
    QVERIFY(!label(f, "weatherUpdated").contains("Attention"));

    // Search failures and empty answers.
    struct Case {
      std::function<void(Service&)> serve;
      QString message;
    };
    // An answer without "results" means that no town was found; an HTTP error and a refused
    // connection share one message. The stopped server comes last because the cases use the same
    // one.
    const std::vector<Case> cases = {
        {[](Service& s) { s.body = "{\"generationtime_ms\":0.4}"; }, "Aucune ville trouvée."},
        {[](Service& s) { s.status = 502; }, "Recherche impossible hors connexion. Réessayez lorsque le réseau est disponible."},
        {[](Service& s) { s.stop(); }, "Recherche impossible hors connexion. Réessayez lorsque le réseau est disponible."},
    };
    for (const Case& c : cases) {
      c.serve(*geocoding_);
      f.find<QLineEdit>("townSearch")->setText("Agadez");
      QTest::mouseClick(f.find<QPushButton>("townSearchButton"), Qt::LeftButton);
      QVERIFY(ui::wait_until_settled(f.window.get()));
      QCOMPARE(label(f, "townSearchMessage"), c.message);
    }
  }
};

QTEST_MAIN(WeatherTest)
#include "test_weather.moc"
