/*
 * Keeps the single national session of the run and makes callers wait until its server has been
 * reached. when_connected() queues a call and starts an attempt on another thread; attempted()
 * then ends the wait, or asks for a password and tries again, and finish() answers the whole
 * queue. ServerQuestions stands in front of this for one screen and keeps only its latest question
 * during the wait.
 */
#include "ui/decision/national_session.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>

#include "ui/kit/exports.h"
#include "ui/kit/message_box.h"
#include "ui/kit/pending_work.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {
std::unique_ptr<NationalSession>& session() {
  static std::unique_ptr<NationalSession> s;
  return s;
}
}  // namespace

NationalSession* NationalSession::current() { return session().get(); }
// The new session is built before reset() destroys the old one. Pointers obtained from current()
// do not survive this call; an opener does.
void NationalSession::start(const std::string& conninfo) { session().reset(new NationalSession(conninfo)); }
void NationalSession::stop() { session().reset(); }

struct NationalSession::Attempt {
  bool ok = false, needs_password = false, password_refused = false;
  std::string error;
};
struct NationalSession::Waiting {
  QPointer<QObject> receiver;
  std::function<void(const std::string&)> done;
};

NationalSession::NationalSession(std::string conninfo) : conninfo_(std::move(conninfo)), anchor_(new QObject) {}
// Defined here because Waiting is complete only in this file, and destroying the vector needs the
// full type.
NationalSession::~NationalSession() = default;

void NationalSession::when_connected(QObject* receiver, std::function<void(const std::string& error)> done) {
  // Once reached, done runs before this call returns. reached_ never goes back to false, so a
  // connection lost later shows up when an opener is used, not here.
  if (reached_) {
    done({});
    return;
  }
  waiting_.push_back({receiver, std::move(done)});
  if (!attempting_) attempt();
}

void NationalSession::attempt() {
  attempting_ = true;
  auto tried = std::make_shared<Attempt>();
  run_off_thread(
      anchor_.get(),
      [tried, open = opener()] {
        auto out = open();  // closed at once: the questions open their own
        *tried = {out.connection != nullptr, out.needs_password, out.password_refused, out.error};
      },
      [this, tried] { attempted(*tried); });
}

// attempting_ stays true while the password dialog is open, so calls made meanwhile join the queue
// instead of starting a second attempt.
void NationalSession::attempted(const Attempt& tried) {
  if (tried.ok) {
    reached_ = true;
    finish({});
    return;
  }
  if (!tried.needs_password && !tried.password_refused) {
    finish(tried.error);
    return;
  }
  // Forgotten before asking, so that cancelling the dialog does not leave a refused password for
  // the next attempt.
  password_.reset();
  const QString text = tried.password_refused
                           ? QStringLiteral("Mot de passe refusé par le serveur national. Saisissez-le à nouveau "
                                            "(gardé pour cette session seulement) :")
                           : QStringLiteral("Mot de passe du serveur national (gardé pour cette session seulement) :");
  message_box::ask_password(nullptr, QStringLiteral("Serveur national"), text,
                            [this, anchor = QPointer<QObject>(anchor_.get()), error = tried.error](
                                std::optional<QString> typed) {
                              if (!anchor) return;  // the session was replaced meanwhile
                              if (!typed) {
                                finish(error + " (aucun mot de passe saisi)");
                                return;
                              }
                              // Another refusal comes back to attempted() and asks again, until
                              // the server is reached, the dialog is cancelled or a different
                              // error ends the wait.
                              password_ = typed->toStdString();
                              attempt();
                            });
}

void NationalSession::finish(const std::string& error) {
  attempting_ = false;
  // The queue is emptied before the callbacks run: one that calls when_connected() again joins a
  // new queue and does not disturb this loop.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& w : waiting)
    if (w.receiver) w.done(error);
}

// Copies the password known at this moment; an opener taken before one was typed does not gain it
// later.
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
  // On refusal nothing is written, so the string saved earlier stays. why may be null.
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
  // Refilling the boxes would otherwise emit index changes as if the user had chosen something.
  QSignalBlocker block_source(source), block_structure(structure);
  // The source box must already hold its two entries; index 1 is the server.
  source->setItemText(1, qs(national::server_source_label(structures.size())));
  structure->clear();
  structure->addItem(QStringLiteral("Toutes les structures"), QString());
  // A structure "Coop A" in "Niamey" reads "Coop A · Niamey"; without a name its id is shown,
  // without a region the separator is dropped.
  for (const auto& s : structures)
    structure->addItem(qs((s.nom.empty() ? s.id : s.nom) + (s.region.empty() ? "" : " · " + s.region)), qs(s.id));
  // findData gives -1 when the chosen structure is gone, and the choice falls back to row 0, all
  // structures.
  const int at = structure->findData(chosen);
  structure->setCurrentIndex(at < 0 ? 0 : at);
  return at <= 0 ? QStringLiteral("toutes les structures") : structure->currentText();
}

QLabel* make_connecting_notice(QWidget* parent) {
  auto* notice = make_label(QStringLiteral("⏳ Connexion au serveur national en cours…"), "lead", parent);
  notice->setObjectName("connectingNotice");
  notice->hide();
  return notice;
}

ServerQuestions::ServerQuestions(QObject* screen, PendingWork* pending, QLabel* notice)
    : QObject(screen), pending_(pending), notice_(notice) {}

// Without a session, or once it has been reached, the question runs before ask() returns and
// failed is not kept.
void ServerQuestions::ask(std::function<void()> question, std::function<void(const std::string& error)> failed) {
  NationalSession* session = NationalSession::current();
  if (!session || session->reached()) {
    question();
    return;
  }
  question_ = std::move(question);
  failed_ = std::move(failed);
  if (waiting_) return;
  waiting_ = true;
  pending_->begin();
  notice_->show();
  session->when_connected(this, [this](const std::string& error) {
    // Cleared before either callback runs, so that an ask() made from then on can start a new
    // wait.
    waiting_ = false;
    notice_->hide();
    if (error.empty()) question_();
    else failed_(error);
    pending_->end();  // after the question began its own work: the screen never looks settled in between
  });
}

}  // namespace jardinor::ui
