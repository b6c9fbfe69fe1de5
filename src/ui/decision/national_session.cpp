#include "ui/decision/national_session.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>

namespace jardinor::ui {
namespace {
std::unique_ptr<NationalSession>& session() {
  static std::unique_ptr<NationalSession> s;
  return s;
}
bool can_ask() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::platformName() != QLatin1String("offscreen");
}
}  // namespace

NationalSession* NationalSession::current() { return session().get(); }
void NationalSession::start(const std::string& conninfo) { session().reset(new NationalSession(conninfo)); }
void NationalSession::stop() { session().reset(); }

national::Connection* NationalSession::connection(std::string* error) {
  if (connection_ && connection_->alive()) return connection_.get();
  connection_.reset();
  auto out = national::Connection::open(conninfo_, password_);
  if (!out.connection && out.needs_password && can_ask()) {
    bool ok = false;
    const QString typed = QInputDialog::getText(nullptr, QStringLiteral("Serveur national"),
                                                QStringLiteral("Mot de passe du serveur national (gardé pour cette "
                                                               "session seulement) :"),
                                                QLineEdit::Password, {}, &ok);
    if (ok) {
      password_ = typed.toStdString();
      out = national::Connection::open(conninfo_, password_);
      if (!out.connection) password_.reset();
    }
  }
  if (!out.connection) {
    if (error) *error = out.error;
    return nullptr;
  }
  connection_ = std::move(out.connection);
  return connection_.get();
}

std::function<national::ConnectOutcome()> NationalSession::opener() const {
  return [conninfo = conninfo_, password = password_] { return national::Connection::open(conninfo, password); };
}

std::string NationalSession::saved_conninfo() {
  return QSettings(QStringLiteral("ZEKORA"), QStringLiteral("ZEKORA Jardinor"))
      .value(QStringLiteral("national/connexion"))
      .toString()
      .toStdString();
}

bool NationalSession::save_conninfo(const std::string& conninfo, std::string* why) {
  if (national::conninfo_has_password(conninfo)) {
    if (why)
      *why = "Cette chaîne de connexion contient un mot de passe : il n'est jamais enregistré. Retirez « password=… » "
             "et utilisez le fichier de mots de passe de PostgreSQL (pgpass) ou la saisie à la connexion.";
    return false;
  }
  QSettings(QStringLiteral("ZEKORA"), QStringLiteral("ZEKORA Jardinor"))
      .setValue(QStringLiteral("national/connexion"), QString::fromStdString(conninfo));
  return true;
}

}  // namespace jardinor::ui
