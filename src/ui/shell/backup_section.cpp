/*
 * Builds the settings card that shows the state of the backups and lets the user make one, open
 * their folder or restore one. Backing up, checking and restoring run through run_off_thread: a
 * shared_ptr is filled by the worker and read by the callback, and set_busy keeps the buttons
 * disabled in between. A restore follows a fixed order, choose_file, check_file,
 * show_confirmation, then restore, with pending_ carrying the checked backup to the confirm click.
 * restore has the window close its store before the file is replaced, and ends by reopening it
 * after a failure or by restarting the interface.
 */
#include "ui/shell/backup_section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "core/model/clock.h"
#include "core/model/numbers.h"
#include "host/bridges.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/kit/host_call.h"
#include "ui/kit/message_box.h"
#include "ui/kit/widgets.h"
#include "ui/shell/consolidation_block.h"

namespace jardinor::ui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The count passes through a double, which is exact for whole numbers up to 2^53, so a record
// count loses nothing.
QString count_text(long long n) { return qs(model::format_number(static_cast<double>(n), 0)); }

// Whole 24-hour periods from an ISO instant to now; -1 when unreadable.
long long whole_days_since(const std::string& iso) {
  // The offsets below expect YYYY-MM-DDTHH:MM:SS, which is 19 characters; on a shorter text substr
  // could throw or return half a field. Characters after the seconds are not read.
  if (iso.size() < 19) return -1;
  std::tm tm{};
  // tm counts years from 1900 and months from 0: 2024-03-05 becomes tm_year 124, tm_mon 2 and
  // tm_mday 5.
  tm.tm_year = std::atoi(iso.substr(0, 4).c_str()) - 1900;
  tm.tm_mon = std::atoi(iso.substr(5, 2).c_str()) - 1;
  tm.tm_mday = std::atoi(iso.substr(8, 2).c_str());
  tm.tm_hour = std::atoi(iso.substr(11, 2).c_str());
  tm.tm_min = std::atoi(iso.substr(14, 2).c_str());
  tm.tm_sec = std::atoi(iso.substr(17, 2).c_str());
  // timegm takes the fields as UTC; mktime would apply the machine's time zone and shift the age
  // by its offset.
  auto then = std::chrono::system_clock::from_time_t(timegm(&tm));
  auto hours = std::chrono::duration_cast<std::chrono::hours>(model::clock::now() - then).count();
  // An instant in the future, for instance after the clock was set back, counts as 0 days.
  // Otherwise the division drops the remainder: 191 hours give 7 days, 192 give 8.
  return hours < 0 ? 0 : hours / 24;
}

}  // namespace

// Lays the card out from top to bottom, connects the signals, then calls refresh for the first
// values. The confirmation box and the message line start hidden until show_confirmation and
// show_message need them.
BackupSection::BackupSection(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
  setObjectName("backupSection");
  setProperty("class", "card");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 14, 16, 14);
  v->setSpacing(10);
  v->addWidget(make_label(QStringLiteral("03 · PROTECTION"), "overline", this));
  auto* title = make_label(QStringLiteral("💾 Données et sauvegardes"), nullptr, this);
  title->setStyleSheet("font-weight:800; font-size:16px;");
  v->addWidget(title);

  tiles_ = new TileRow(this, 2);
  v->addWidget(tiles_);

  auto* auto_row = new QHBoxLayout;
  automatic_ = new QCheckBox(QStringLiteral("Sauvegarde automatique"), this);
  automatic_->setObjectName("automaticBackup");
  auto_row->addWidget(automatic_);
  auto_row->addWidget(make_label(QStringLiteral("une par jour au démarrage, 14 jours conservés"), "lead", this), 1);
  v->addLayout(auto_row);

  auto* buttons = new QHBoxLayout;
  backup_button_ = make_button(QStringLiteral("💾 Sauvegarder maintenant"), "primary", this);
  backup_button_->setObjectName("backupNow");
  folder_button_ = make_button(QStringLiteral("📂 Ouvrir le dossier des sauvegardes"), nullptr, this);
  folder_button_->setObjectName("openBackupFolder");
  restore_button_ = make_button(QStringLiteral("♻️ Restaurer une sauvegarde…"), nullptr, this);
  restore_button_->setObjectName("restoreBackup");
  buttons->addWidget(backup_button_);
  buttons->addWidget(folder_button_);
  buttons->addWidget(restore_button_);
  buttons->addStretch();
  v->addLayout(buttons);

  confirm_box_ = new QFrame(this);
  confirm_box_->setObjectName("restoreConfirmation");
  // The rule names the box by its object name because QLabel is itself a QFrame: a bare QFrame
  // rule would draw the border around the labels inside too.
  confirm_box_->setStyleSheet("QFrame#restoreConfirmation { background:#fff8ec; border:1px solid #f0c98a; border-radius:10px; }");
  auto* cv = new QVBoxLayout(confirm_box_);
  auto* ct = make_label(QStringLiteral("Restaurer cette sauvegarde ?"), nullptr, confirm_box_);
  ct->setStyleSheet("font-weight:800;");
  cv->addWidget(ct);
  confirm_lines_ = make_label({}, nullptr, confirm_box_);
  confirm_lines_->setObjectName("restoreDetails");
  cv->addWidget(confirm_lines_);
  confirm_warning_ = new QLabel(confirm_box_);
  confirm_warning_->setObjectName("restoreWarning");
  confirm_warning_->setTextFormat(Qt::RichText);
  confirm_warning_->setWordWrap(true);
  cv->addWidget(confirm_warning_);
  auto* cb = new QHBoxLayout;
  confirm_cancel_ = make_button(QStringLiteral("Annuler"), nullptr, confirm_box_);
  confirm_cancel_->setObjectName("restoreCancel");
  confirm_ok_ = make_button(QStringLiteral("Remplacer mes données par cette sauvegarde"), "danger", confirm_box_);
  confirm_ok_->setObjectName("restoreConfirm");
  cb->addStretch();
  cb->addWidget(confirm_cancel_);
  cb->addWidget(confirm_ok_);
  cv->addLayout(cb);
  confirm_box_->hide();
  v->addWidget(confirm_box_);

  message_ = make_label({}, nullptr, this);
  message_->setObjectName("backupMessage");
  message_->hide();
  v->addWidget(message_);
  v->addWidget(new ConsolidationBlock(ctx_, this));

  auto* note = new QLabel(this);
  note->setTextFormat(Qt::RichText);
  note->setWordWrap(true);
  note->setProperty("class", "lead");
  note->setText(QStringLiteral(
      "Les sauvegardes sont enregistrées dans <b>Documents › ZEKORA Sauvegardes</b>. Copiez ce dossier "
      "<b>chaque semaine sur une clé USB</b> et gardez cette clé hors du bureau : après une panne, un vol ou un "
      "changement d'ordinateur, il suffit d'installer le logiciel puis de restaurer la dernière sauvegarde."));
  v->addWidget(note);

  // The choice is stored as soon as the box changes; there is no separate save step.
  connect(automatic_, &QCheckBox::toggled, this,
          [this](bool on) { store::set_automatic_backups_enabled(ctx_.collections(), on); });
  connect(backup_button_, &QPushButton::clicked, this, &BackupSection::backup_now);
  connect(folder_button_, &QPushButton::clicked, this, &BackupSection::open_folder);
  connect(restore_button_, &QPushButton::clicked, this, &BackupSection::choose_file);
  // Cancelling drops the checked backup along with the box, so restore would find nothing to work
  // on.
  connect(confirm_cancel_, &QPushButton::clicked, this, [this] {
    pending_.reset();
    confirm_box_->hide();
  });
  connect(confirm_ok_, &QPushButton::clicked, this, &BackupSection::restore);
  refresh();
}

// Reads the status from the store again and updates the tiles and the check box. It runs at the
// end of the constructor and after each manual backup, failed or not.
void BackupSection::refresh() {
  const store::BackupStatus status = store::backup_status(ctx_.collections());
  const auto& last = status.last;
  QString value = last ? qs(store::format_backup_instant(*last)) : QStringLiteral("Aucune sauvegarde");
  // Having no backup counts as stale. The limit is in whole days: a backup 7 days and 23 hours old
  // is not stale yet, one of 8 days is.
  const bool stale = !last || whole_days_since(*last) > 7;
  tiles_->set_tiles({{QStringLiteral("Dernière sauvegarde"), value, {}, {}},
                     {QStringLiteral("Données actuelles"),
                      count_text(status.records) + QStringLiteral(" enregistrement(s)"), {}, {}}});
  if (auto* first = tiles_->findChild<QLabel*>("tileValue"))
    first->setStyleSheet(stale ? "color:#a85b13;" : "color:#176b3a;");
  // Without the blocker, setChecked would emit toggled and the handler would write back the
  // setting that was just read.
  QSignalBlocker block(automatic_);
  automatic_->setChecked(status.automatic);
}

// Keeps a second file job from starting, and the confirmation from being answered, while one is
// running. The folder button stays usable because opening the folder does not depend on these
// jobs.
void BackupSection::set_busy(bool busy) {
  busy_ = busy;
  backup_button_->setEnabled(!busy);
  restore_button_->setEnabled(!busy);
  confirm_ok_->setEnabled(!busy);
  confirm_cancel_->setEnabled(!busy);
}

// Shows an outcome in green or red. A new message replaces the previous one, and the line stays
// visible until check_file hides it.
void BackupSection::show_message(const QString& text, bool ok) {
  message_->setProperty("class", ok ? "statusOk" : "statusError");
  message_->setStyleSheet(ok ? "color:#176b3a; background:#e3f1e7; border-radius:8px; padding:8px;"
                             : "color:#b42318; background:#fbe4e2; border-radius:8px; padding:8px;");
  message_->setText(text);
  message_->show();
}

// The path is copied out of ctx_ on the interface thread, so the worker touches neither a widget
// nor the window's collections. Both lambdas hold result, which lives until the later of them is
// gone.
void BackupSection::backup_now() {
  set_busy(true);
  auto result = std::make_shared<store::BackupResult>();
  const std::string path = ctx_.collections().path();
  // A connection of its own: the window keeps working on the interface thread.
  run_off_thread(
      this, [path, result] { *result = store::make_backup_at(path, store::BackupKind::Manuelle, host::backup_saver()); },
      [this, result] {
        // The buttons come back after a failure as well, so the user can try again.
        set_busy(false);
        if (result->ok) show_message(qs(store::backup_done_message(result->enregistrements, result->chemin)), true);
        else show_message(qs(store::backup_failed_message(result->error)), false);
        refresh();
      });
}

// Speaks up only on failure; on success the opened folder is answer enough.
void BackupSection::open_folder() {
  call_host_async(this, "open_backup_folder", Record::object(), [this](const host::CommandResult& r) {
    if (!r.ok) show_message(qs(r.error), false);
  });
}

void BackupSection::choose_file() {
  message_box::choose_file_to_open(this, QStringLiteral("Restaurer une sauvegarde"),
                                   QStringLiteral("Sauvegardes ZEKORA (*.json)"), [this](const QString& path) {
                                     // An empty path is ignored, so a message or confirmation
                                     // already on screen stays as it was.
                                     if (!path.isEmpty()) check_file(path);
                                   });
}

void BackupSection::check_file(const QString& path) {
  // Choosing a file drops any previous message and pending confirmation.
  message_->hide();
  confirm_box_->hide();
  pending_.reset();
  set_busy(true);
  // Filled by the worker, then read by the callback: either backup is set, or error gives the
  // reason to show.
  auto check = std::make_shared<store::BackupCheck>();
  run_off_thread(
      this, [check, p = path.toStdString()] { *check = store::check_backup_file_at(p); },
      [this, check] {
        set_busy(false);
        if (!check->backup) {
          show_message(qs(check->error), false);
          return;
        }
        show_confirmation(*check->backup);
      });
}

// Keeps a copy in pending_, since the argument belongs to a check that is ending. restore is
// handed this copy rather than the chosen path, so it works from the same content that is
// described here.
void BackupSection::show_confirmation(const store::CheckedBackup& checked) {
  pending_ = std::make_shared<store::CheckedBackup>(checked);
  const Record& file = checked.sauvegarde;
  // A file without produit gets an empty object, so the two text_of calls below still have a
  // record to read.
  Record produit = file.contains("produit") ? file["produit"] : Record::object();
  QStringList lines;
  lines << QStringLiteral("Logiciel : %1 (version %2)").arg(qs(text_of(produit, "nom")), qs(text_of(produit, "version")));
  lines << QStringLiteral("Créée le : %1").arg(qs(store::format_backup_instant(text_of(file, "creeLe"))));
  lines << QStringLiteral("Contenu : %1 enregistrement(s) dans %2 registre(s)")
               .arg(count_text(checked.enregistrements), count_text(checked.tables));
  // Fixed text: check_file calls this method only when the check returned a backup, so nothing is
  // verified a second time here.
  lines << QStringLiteral("Contrôle d'intégrité : ✓ fichier complet et non modifié");
  confirm_lines_->setText(lines.join('\n'));
  // The count is read again now, not taken from the tile, so records added since the last refresh
  // are included. It is escaped because the label displays rich text.
  confirm_warning_->setText(
      QStringLiteral("Toutes les données actuelles (%1 enregistrement(s)) seront <b>remplacées</b>. Une copie de "
                     "sécurité de l'état actuel est d'abord enregistrée automatiquement (« avant-restauration »).")
          .arg(count_text(store::backup_status(ctx_.collections()).records).toHtmlEscaped()));
  confirm_box_->show();
}

// Replaces the store file with the backup held in pending_. A refusal stops it before any change,
// and the worker starts only once the window has closed the store.
void BackupSection::restore() {
  if (!pending_) return;
  const std::string path = ctx_.collections().path();
  // The window lets go of the file (nothing it holds can be saved over the
  // restored data, and a damaged file can be set aside), then opens it
  // again: with the restored data, or as it was when the restore failed.
  if (const std::string refusal = ctx_.let_go_of_store(); !refusal.empty()) {
    // The store was not closed, so there is nothing to reopen. The box and pending_ are left in
    // place and the user can confirm again.
    show_message(qs(refusal), false);
    return;
  }
  set_busy(true);
  // Empty after the worker means success; a text is the reason for the failure.
  auto error = std::make_shared<std::optional<std::string>>();
  AppContext* ctx = &ctx_;
  // Turns null if the section is deleted during the restore, which tells the callback whether
  // there is still a screen to update. ctx is copied for the same reason: reading ctx_ would go
  // through this.
  QPointer<BackupSection> self(this);
  // The restart must happen even if the user left this screen meanwhile, so
  // the answer goes to the window.
  run_off_thread(
      ctx_.dialog_host(),
      [path, error, file = pending_] { *error = store::restore_backup_at(path, *file, host::backup_saver()).error; },
      [self, error, ctx] {
        // The store is reopened before self is tested, because the window needs it even when this
        // screen is gone. If reopening fails too, both reasons are shown, one under the other.
        if (*error) {
          std::string reopen_error;
          if (!ctx->reopen_store(&reopen_error)) *error = **error + "\n" + reopen_error;
          if (self) {
            self->set_busy(false);
            self->show_message(qs(**error), false);
          }
          return;
        }
        // The buttons stay disabled after a success, since the restart below replaces this screen.
        if (self) {
          self->confirm_box_->hide();
          self->show_message(qs(store::restore_done_message()), true);
        }
        // The 1.5 seconds leave time to read the message. The window's store stays closed until
        // restart_interface opens it again.
        QTimer::singleShot(1500, ctx->dialog_host(), [ctx] { ctx->restart_interface(); });
      });
}

}  // namespace jardinor::ui
