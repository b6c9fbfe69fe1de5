#include "ui/decision/national_session.h"

#include <QSignalBlocker>

#include <QComboBox>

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

QString show_structure_choices(QComboBox* source, QComboBox* structure,
                               const std::vector<national::StructureSummary>& structures, const QString& chosen) {
  auto qs = [](const std::string& t) { return QString::fromStdString(t); };
  QSignalBlocker block_source(source), block_structure(structure);
  source->setItemText(1, qs(national::server_source_label(structures.size())));
  structure->clear();
  structure->addItem(QStringLiteral("Toutes les structures"), QString());
  for (const auto& s : structures)
    structure->addItem(qs((s.nom.empty() ? s.id : s.nom) + (s.region.empty() ? "" : " · " + s.region)), qs(s.id));
  const int at = structure->findData(chosen);
  structure->setCurrentIndex(at < 0 ? 0 : at);
  return at <= 0 ? QStringLiteral("toutes les structures") : structure->currentText();
}

}  // namespace jardinor::ui
