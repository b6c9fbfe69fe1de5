/*
 * Offers two separate jobs: exporting the store as a consolidation package, and setting the
 * connection to the national server. The export secures the store's identity on the interface
 * thread, then a worker opens the store by its path, writes the package and queues its progress
 * back to the bar. The connection text is saved through NationalSession, which is then started or
 * stopped to match. Each job reports in its own message line, and only the export uses the busy
 * state.
 */
#include "ui/shell/consolidation_block.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/consolidation/package.h"
#include "core/store/identity.h"
#include "host/folders.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/decision/national_session.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

// The progress bar and both message lines start hidden. The save button can stay a local variable
// because nothing touches it once its signal is connected.
ConsolidationBlock::ConsolidationBlock(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
  setObjectName("consolidationBlock");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 6, 0, 0);
  v->setSpacing(8);
  auto* title = make_label(QStringLiteral("📦 Consolidation nationale"), nullptr, this);
  title->setStyleSheet("font-weight:700;");
  v->addWidget(title);
  auto* lead = make_label(QStringLiteral("Un paquet signé de toutes les données de la structure, à remettre à "
                                         "l'organisme qui consolide les structures (ministère, ONG, fédération). "
                                         "Il est enregistré dans Documents › ZEKORA Consolidation."),
                          "lead", this);
  lead->setWordWrap(true);
  v->addWidget(lead);
  auto* row = new QHBoxLayout;
  button_ = make_button(QStringLiteral("📦 Exporter le paquet de consolidation"), nullptr, this);
  button_->setObjectName("exportPackage");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("exportProgress");
  progress_->setRange(0, 100);
  progress_->setMaximumWidth(220);
  progress_->hide();
  row->addWidget(button_);
  row->addWidget(progress_);
  row->addStretch();
  v->addLayout(row);
  message_ = make_label({}, nullptr, this);
  message_->setObjectName("exportMessage");
  message_->setWordWrap(true);
  message_->hide();
  v->addWidget(message_);
  connect(button_, &QPushButton::clicked, this, &ConsolidationBlock::export_now);

  // The national office's server: a libpq connection string or service name.
  auto* server_title = make_label(QStringLiteral("Serveur national (organisme de consolidation)"), nullptr, this);
  server_title->setStyleSheet("font-weight:700;");
  v->addWidget(server_title);
  auto* server_row = new QHBoxLayout;
  server_ = new QLineEdit(this);
  server_->setObjectName("nationalServer");
  server_->setPlaceholderText(QStringLiteral("host=serveur dbname=national user=bureau sslmode=verify-full, ou un nom "
                                             "de service"));
  // A running session comes first, as its connection is the one in use; the saved text serves when
  // there is none.
  server_->setText(QString::fromStdString(NationalSession::current() ? NationalSession::current()->conninfo()
                                                                    : NationalSession::saved_conninfo()));
  auto* save = make_button(QStringLiteral("Enregistrer la connexion"), nullptr, this);
  save->setObjectName("saveNationalServer");
  server_row->addWidget(server_, 1);
  server_row->addWidget(save);
  v->addLayout(server_row);
  auto* server_note = make_label(QStringLiteral("Aucun mot de passe n'est enregistré : utilisez le fichier de mots de "
                                                "passe de PostgreSQL (pgpass) ; sinon il est demandé à la connexion et "
                                                "gardé pour la session. Laissez vide pour une structure."),
                                 "lead", this);
  server_note->setWordWrap(true);
  v->addWidget(server_note);
  server_message_ = make_label({}, nullptr, this);
  server_message_->setObjectName("nationalServerMessage");
  server_message_->setWordWrap(true);
  server_message_->hide();
  v->addWidget(server_message_);
  connect(save, &QPushButton::clicked, this, &ConsolidationBlock::save_server);
}

// Saves the trimmed text and, only if that worked, brings the session into line with it: an empty
// text stops it, any other starts it with the new connection. When saving fails, the session is
// left as it was and the reason is shown.
void ConsolidationBlock::save_server() {
  const std::string text = server_->text().trimmed().toStdString();
  std::string why;
  const bool ok = NationalSession::save_conninfo(text, &why);
  if (ok) {
    if (text.empty()) NationalSession::stop();
    else NationalSession::start(text);
  }
  server_message_->setStyleSheet(ok ? "color:#176b3a;" : "color:#b42318;");
  // The test is on the trimmed text, so a field holding only spaces gives the message that
  // national mode is off.
  server_message_->setText(ok ? (text.empty() ? QStringLiteral("Mode national désactivé.")
                                              : QStringLiteral("Connexion enregistrée : le « Tableau national » lit "
                                                               "désormais le serveur national."))
                              : QString::fromStdString(why));
  server_message_->show();
}

// The disabled button prevents a second export during the first. The bar goes back to 0 at the
// start of a run, or it would appear with the last run's value.
void ConsolidationBlock::set_busy(bool busy) {
  busy_ = busy;
  button_->setEnabled(!busy);
  progress_->setVisible(busy);
  if (busy) progress_->setValue(0);
}

void ConsolidationBlock::export_now() {
  message_->hide();
  // The identity is made here, on the window's own connection, if the store
  // has none yet; the worker then only reads.
  if (auto id = store::ensure_identity(ctx_.collections()); !id.identity) {
    // set_busy has not been called yet, so returning here leaves the button usable.
    message_->setStyleSheet("color:#b42318; background:#fbe4e2; border-radius:8px; padding:8px;");
    message_->setText(QStringLiteral("Export impossible : %1").arg(QString::fromStdString(id.error)));
    message_->show();
    return;
  }
  set_busy(true);
  // Carries the outcome from the worker to the callback; both lambdas share ownership, so it
  // outlives this method.
  auto out = std::make_shared<consolidation::ExportOutcome>();
  const std::string path = ctx_.collections().path();
  auto profile = host::user_profile();
  // Without a user profile the folder is a relative path, resolved against the program's working
  // directory.
  const std::filesystem::path folder =
      profile ? consolidation::default_package_folder(*profile) : std::filesystem::path("ZEKORA Consolidation");
  // The bar may be deleted with its screen while the export is still running; the pointer then
  // turns null and later progress steps do nothing.
  QPointer<QProgressBar> bar(progress_);
  run_off_thread(
      this,
      [path, folder, out, bar] {
        std::string error;
        // The worker opens its own store from the path instead of sharing the window's. A failure
        // is left in out->error for the callback to show.
        auto kv = store::KvStore::open(path, &error);
        if (!kv) {
          out->error = error;
          return;
        }
        *out = consolidation::export_package(*kv, folder, [bar](double f) {
          // Widgets may only be touched on the interface thread, so each step is queued to qApp,
          // which lives there and, unlike the bar, does not go away with the screen. The fraction
          // is cut to a whole percent: 0.427 sets the bar to 42.
          QMetaObject::invokeMethod(
              qApp, [bar, f] { if (bar) bar->setValue(static_cast<int>(f * 100)); }, Qt::QueuedConnection);
        });
      },
      [this, out] {
        // Reached after failures too, so the button comes back and the bar disappears whatever the
        // outcome.
        set_busy(false);
        const bool ok = out->ok();
        message_->setStyleSheet(ok ? "color:#176b3a; background:#e3f1e7; border-radius:8px; padding:8px;"
                                   : "color:#b42318; background:#fbe4e2; border-radius:8px; padding:8px;");
        message_->setText(ok ? QString::fromStdString(consolidation::export_done_message(*out))
                             : QStringLiteral("Export impossible : %1").arg(QString::fromStdString(out->error)));
        message_->show();
      });
}

}  // namespace jardinor::ui
