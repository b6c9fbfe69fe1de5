/*
 * Sends a GET to either the forecast or the town-search server and reduces the reply to one
 * decision::HttpAnswer. The address is worked out afresh for each request, a timer bounds the
 * wait, and the handler of the finished reply passes the caller either a status with its body or a
 * French failure text. The time-out is one value shared by all clients, read when a request
 * starts, so changing it leaves running requests alone.
 */
#include "ui/decision/weather_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "core/decision/weather.h"
#include "host/network_policy.h"

namespace jardinor::ui {
namespace {

int g_timeout_ms = decision::kRequestTimeoutMs;

// The built-in https server, or, in a test build only, the one the
// environment names (a release build never reads it).
QString configured_base(const char* variable, const char* built_in) {
  const bool test = host::test_build();
  if (auto given = host::run_time_override(variable, test)) {
    // The address used is the one usable_base() returns, not the raw text of the variable. An
    // override that fails either check is reported and the built-in server is used instead.
    auto usable = decision::usable_base(*given);
    if (usable && host::address_allowed(*usable, test)) return QString::fromStdString(*usable);
    qWarning("%s ignorée : adresse http(s) attendue.", variable);
  }
  return QString::fromLatin1(built_in);
}

// The transport's failure in French; "" leaves the screen's own text.
std::string failure_text(QNetworkReply::NetworkError error, bool timed_out) {
  // Tested before the error code because abort() ends the reply as a cancelled operation, which
  // the switch would turn into an empty text.
  if (timed_out) return "Délai de réponse dépassé.";
  switch (error) {
    case QNetworkReply::ConnectionRefusedError: return "Connexion refusée par le serveur.";
    case QNetworkReply::HostNotFoundError: return "Serveur introuvable.";
    case QNetworkReply::RemoteHostClosedError: return "Connexion interrompue par le serveur.";
    case QNetworkReply::TimeoutError: return "Délai de réponse dépassé.";
    case QNetworkReply::SslHandshakeFailedError: return "Connexion sécurisée impossible.";
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return "Redirection refusée.";
    default: return "";
  }
}

}  // namespace

WeatherClient::WeatherClient(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
  // Only the two configured servers are contacted: a redirect elsewhere is refused.
  network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QString WeatherClient::base(Service service) {
  return service == Service::Forecast ? configured_base("JARDINOR_WEATHER_URL", decision::kForecastBase)
                                      : configured_base("JARDINOR_GEOCODING_URL", decision::kGeocodingBase);
}

void WeatherClient::set_timeout_ms(int ms) { g_timeout_ms = ms; }

void WeatherClient::get(Service service, const std::string& query, Done done) {
  const char* path = service == Service::Forecast ? decision::kForecastPath : decision::kSearchPath;
  QUrl url(base(service) + QString::fromLatin1(path));
  // The query must arrive already percent-encoded: strict mode does not repair stray characters,
  // it makes the URL invalid.
  url.setQuery(QString::fromStdString(query), QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply = network_->get(request);

  // As a child of the reply, the timer is deleted with it and cannot fire on a reply that is gone.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, reply, [reply] {
    // Set before abort(), which itself emits finished(): the handler below reads this flag.
    reply->setProperty("timedOut", true);
    reply->abort();
  });
  timer->start(g_timeout_ms);

  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    reply->deleteLater();
    decision::HttpAnswer answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool timed_out = reply->property("timedOut").toBool();
    // Status 0 stands for "no answer": either no HTTP status came, or time ran out, even if a 200
    // had already arrived. A 404 is still an answer, handed on with its body.
    answer.status = status.isValid() && !timed_out ? status.toInt() : 0;
    if (answer.status == 0) {
      answer.transport_failed = true;
      answer.failure = failure_text(reply->error(), timed_out);
    } else {
      const QByteArray body = reply->readAll();
      answer.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
    }
    done(answer);
  });
}

}  // namespace jardinor::ui
