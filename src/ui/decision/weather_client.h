#pragma once
// The weather screen's HTTP client: GET requests to the forecast and
// town-search servers only, each ended after 15 s at most.
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace jardinor::decision {
struct HttpAnswer;
}

class QNetworkAccessManager;

namespace jardinor::ui {

class WeatherClient : public QObject {
  Q_OBJECT
 public:
  enum class Service { Forecast, Geocoding };
  explicit WeatherClient(QObject* parent);

  // The server of a service: the built-in public one (https), or, in a test
  // build only, the address given by JARDINOR_WEATHER_URL /
  // JARDINOR_GEOCODING_URL.
  static QString base(Service service);

  // Sends GET base + path + "?" + query; `done` runs once, on the interface
  // thread, with the answer, the failure or the time-out, unless this
  // client was destroyed first.
  using Done = std::function<void(const decision::HttpAnswer&)>;
  void get(Service service, const std::string& query, Done done);

  // Tests shorten the time-out instead of waiting 15 s.
  static void set_timeout_ms(int ms);

 private:
  QNetworkAccessManager* network_;
};

}  // namespace jardinor::ui
