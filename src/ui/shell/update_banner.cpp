/*
 * Offers a new version and then follows its installation in the same frame. check_now leads to
 * show_offer; the install button requests a job, and follow attaches the banner to it once it is
 * announced, after which the job's signals drive the progress, failure and cancelled displays.
 * Four pieces of state decide what each step may do: the offer, the followed job, whether an
 * installation is under way and whether the user put the banner off.
 */
#include "ui/shell/update_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/widgets.h"

namespace jardinor::ui {

UpdateBanner::UpdateBanner(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
  setObjectName("updateBanner");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      "QFrame#updateBanner { background: #e3f1e7; border: 1px solid #176b3a; border-radius: 12px; }"
      "QFrame#updateBanner QLabel { background: transparent; }"
      "QProgressBar#updateProgress { border: none; border-radius: 4px; background: #c7dfcf; }"
      "QProgressBar#updateProgress::chunk { border-radius: 4px; background: #176b3a; }");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  auto* symbol = new QLabel(QStringLiteral("⬆️"), this);
  symbol->setObjectName("updateSymbol");
  symbol->setStyleSheet("font-size:22px;");
  row->addWidget(symbol, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new QLabel(this);
  title_->setObjectName("updateTitle");
  // Plain text is forced because QLabel otherwise guesses the format, and a version, note or error
  // containing tags could be rendered as markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setStyleSheet("font-weight:800; font-size:15px;");
  line_ = new QLabel(this);
  line_->setObjectName("updateLine");
  line_->setTextFormat(Qt::PlainText);
  line_->setWordWrap(true);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("updateProgress");
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(8);
  bar_->hide();
  error_ = make_label({}, "statusError", this);
  error_->setObjectName("updateError");
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->hide();
  texts->addWidget(title_);
  texts->addWidget(line_);
  texts->addWidget(bar_);
  texts->addWidget(error_);
  row->addLayout(texts, 1);

  later_ = make_button(QStringLiteral("Plus tard"), nullptr, this);
  later_->setObjectName("updateLater");
  install_ = make_button(QStringLiteral("Installer maintenant"), "primary", this);
  install_->setObjectName("updateInstall");
  cancel_ = make_button(QStringLiteral("Annuler"), nullptr, this);
  cancel_->setObjectName("updateCancel");
  cancel_->hide();
  row->addWidget(later_, 0, Qt::AlignVCenter);
  row->addWidget(install_, 0, Qt::AlignVCenter);
  row->addWidget(cancel_, 0, Qt::AlignVCenter);
  // Nothing here sets dismissed_ back to false, so "Plus tard" holds for the life of this banner:
  // later checks, offers and announced jobs are all ignored.
  connect(later_, &QPushButton::clicked, this, [this] {
    dismissed_ = true;
    hide();
  });
  connect(install_, &QPushButton::clicked, this, &UpdateBanner::install);
  // This only asks the job to stop. The display goes back to the offer when the job emits
  // cancelled.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (job_) job_->cancel();
  });
  // The announcements come from a shared object, so a job started elsewhere reaches the banner
  // too.
  connect(&update_installs(), &UpdateInstalls::announced, this, &UpdateBanner::follow);
  hide();
}

void UpdateBanner::check_now() {
  if (dismissed_ || installing_) return;
  find_update(this, [this](const FindOutcome& found) {
    if (found.offer) show_offer(*found.offer);
  });
}

void UpdateBanner::show_offer(const UpdateOffer& offer) {
  // Tested again because the user may have put the banner off, or an installation may have begun,
  // between the request and its answer.
  if (dismissed_ || installing_) return;
  offer_ = offer;
  title_->setText(QStringLiteral("Nouvelle version %1 disponible").arg(offer.version));
  line_->setText(offer.notes.isEmpty() ? QStringLiteral("Améliorations et corrections.") : offer.notes);
  error_->hide();
  bar_->hide();
  later_->show();
  install_->show();
  // Must come before follow, which ignores a hidden banner.
  show();
  // An installation already under way (started from the settings screen).
  if (UpdateInstallJob* job = UpdateInstallJob::running()) follow(job);
}

// installing_ is not set here but in follow, once there is a job to track.
void UpdateBanner::install() {
  if (!offer_ || installing_) return;
  UpdateInstallJob::request(ctx_, offer_->update);
}

// An installation started here or elsewhere: a banner showing an offer
// shows its progress instead of offering a second one.
void UpdateBanner::follow(UpdateInstallJob* job) {
  // The same job can arrive both by announcement and through show_offer. Connecting twice would
  // run every progress update twice.
  if (!job || job_ == job) return;
  // isHidden tells whether the banner itself was hidden, so one showing an offer inside a window
  // that is not on screen still follows the job.
  if (!offer_ || dismissed_ || isHidden()) return;
  installing_ = true;
  job_ = job;
  later_->hide();
  install_->hide();
  error_->hide();
  bar_->show();
  connect(job, &UpdateInstallJob::progress, this, &UpdateBanner::show_progress);
  connect(job, &UpdateInstallJob::failed, this, &UpdateBanner::show_failure);
  connect(job, &UpdateInstallJob::cancelled, this, &UpdateBanner::show_cancelled);
  // Progress signals sent before the connection were missed, so the current figure is read once.
  show_progress(job->percent());
}

void UpdateBanner::show_progress(int percent) {
  cancel_->setVisible(job_ && job_->cancellable());
  // For example, -1 gives a moving bar without a figure, 42 gives "42 %", and 100 announces the
  // restart.
  if (percent >= 100) {
    bar_->setRange(0, 100);
    bar_->setValue(100);
    line_->setText(QStringLiteral("Installation… le logiciel va redémarrer."));
  } else if (percent < 0) {
    // No length known yet: the bar moves without a figure.
    bar_->setRange(0, 0);
    line_->setText(QStringLiteral("Téléchargement…"));
  } else {
    // The range is set again because an earlier negative percent may have left it at 0 to 0, where
    // Qt shows only a busy bar.
    bar_->setRange(0, 100);
    bar_->setValue(percent);
    line_->setText(QStringLiteral("Téléchargement… %1 %").arg(percent));
  }
}

// Clearing installing_ and job_ lets the install button work again and a new job be followed.
// offer_ is kept for that retry, and its notes replace the last progress text.
void UpdateBanner::show_failure(const QString& error) {
  installing_ = false;
  job_ = nullptr;
  cancel_->hide();
  bar_->hide();
  line_->setText(offer_ && !offer_->notes.isEmpty() ? offer_->notes : QStringLiteral("Améliorations et corrections."));
  error_->setText(
      QStringLiteral("Installation impossible : %1. Vérifiez la connexion Internet et réessayez.").arg(error));
  error_->show();
  later_->show();
  install_->show();
}

// Back to the offer, as before "Installer maintenant".
void UpdateBanner::show_cancelled() {
  // Has to be cleared before show_offer, which returns at once while an installation is marked as
  // under way.
  installing_ = false;
  job_ = nullptr;
  cancel_->hide();
  if (offer_) show_offer(*offer_);
}

}  // namespace jardinor::ui
