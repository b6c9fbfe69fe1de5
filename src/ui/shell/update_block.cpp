/*
 * Draws the settings screen's update area from a small set of states. Handlers that change state_,
 * offer_ or status_text_ end in refresh(), the one place that decides which widgets show and with
 * what words. A search fills offer_, and install() hands it to UpdateInstallJob::request. The job
 * comes back through the announced signal, the same path by which an installation begun elsewhere
 * arrives, and its signals then drive the block until it fails or is cancelled.
 */
#include "ui/shell/update_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/shell/structure.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

UpdateBlock::UpdateBlock(AppContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
  setObjectName("updateBlock");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  auto* version_row = new QHBoxLayout;
  auto* caption = make_label(QStringLiteral("Version installée"), "tileLabel", this);
  auto* version = make_label(QStringLiteral("v") + QString::fromUtf8(shell::kVersion), nullptr, this);
  version->setObjectName("installedVersion");
  version->setStyleSheet("font-weight:800;");
  version_row->addWidget(caption);
  version_row->addWidget(version);
  version_row->addStretch();
  v->addLayout(version_row);
  const bool present = update_service_present();
  // Without an address or a key nothing is ever checked: saying it checks
  // would be untrue.
  auto* note = make_label(present ? QStringLiteral("Le logiciel vérifie automatiquement les mises à jour au démarrage "
                                                   "lorsqu'Internet est disponible.")
                                  : QStringLiteral("Les mises à jour ne sont pas configurées dans cette version du "
                                                   "logiciel : aucune recherche n'est faite."),
                          "lead", this);
  note->setObjectName("updateNote");
  note->setWordWrap(true);
  v->addWidget(note);

  offer_text_ = make_label({}, nullptr, this);
  offer_text_->setObjectName("updateOfferText");
  // The offer's text contains words from the manifest. Plain text makes Qt show any markup in them
  // literally instead of guessing a rich text format.
  offer_text_->setTextFormat(Qt::PlainText);
  offer_text_->setWordWrap(true);
  v->addWidget(offer_text_);

  auto* buttons = new QHBoxLayout;
  // search_ stays null in a build without update service, so refresh() has to test it before use.
  if (present) {
    search_ = make_button(QStringLiteral("🔄 Rechercher les mises à jour"), nullptr, this);
    search_->setObjectName("updateSearch");
    buttons->addWidget(search_);
    connect(search_, &QPushButton::clicked, this, &UpdateBlock::search);
  }
  install_ = make_button({}, "primary", this);
  install_->setObjectName("updateInstallOffer");
  buttons->addWidget(install_);
  cancel_ = make_button(QStringLiteral("Annuler"), nullptr, this);
  cancel_->setObjectName("updateCancelInstall");
  buttons->addWidget(cancel_);
  buttons->addStretch();
  v->addLayout(buttons);
  connect(install_, &QPushButton::clicked, this, &UpdateBlock::install);
  // This only asks the job to stop. The block changes state when the job's cancelled signal
  // reaches show_cancelled().
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (job_) job_->cancel();
  });
  connect(&update_installs(), &UpdateInstalls::announced, this, &UpdateBlock::follow);

  status_ = make_label({}, nullptr, this);
  status_->setObjectName("updateStatus");
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  v->addWidget(status_);
  // refresh() touches all the widgets, so it can run only once status_, the last of them, exists.
  // A job already under way was announced before this block was connected, hence the separate look
  // at running().
  refresh();
  if (UpdateInstallJob* job = UpdateInstallJob::running()) follow(job);
}

void UpdateBlock::search() {
  if (state_ == State::Searching || offer_) return;
  state_ = State::Searching;
  refresh();
  find_update(this, [this](const FindOutcome& found) {
    // An outcome with neither offer nor error means up to date. find_update() also gives such an
    // empty outcome without a service, but then there is no search button to ask for it.
    if (found.offer) {
      offer_ = found.offer;
      state_ = State::Offered;
      status_text_.clear();
    } else if (!found.error.isEmpty()) {
      state_ = State::Error;
      status_text_ =
          QStringLiteral("Vérification impossible : %1. Une connexion Internet est nécessaire.").arg(found.error);
    } else {
      state_ = State::UpToDate;
      status_text_ = QStringLiteral("✓ Vous utilisez la dernière version.");
    }
    refresh();
  });
}

void UpdateBlock::install() {
  // state_ is left alone here: request() emits announced, and follow() makes the change. offer_ is
  // kept, so the same version can be installed again after a failure or a cancellation.
  if (!offer_ || state_ == State::Installing) return;
  UpdateInstallJob::request(ctx_, offer_->update);
}

void UpdateBlock::follow(UpdateInstallJob* job) {
  // A repeated request announces the same job again; connecting twice would handle each of its
  // signals twice.
  if (!job || job_ == job) return;
  state_ = State::Installing;
  job_ = job;
  connect(job, &UpdateInstallJob::progress, this, &UpdateBlock::show_progress);
  connect(job, &UpdateInstallJob::failed, this, &UpdateBlock::show_install_failure);
  connect(job, &UpdateInstallJob::cancelled, this, &UpdateBlock::show_cancelled);
  // The job may be well advanced when the block joins it, so its current percentage is shown
  // without waiting for the next signal.
  show_progress(job->percent());
}

void UpdateBlock::show_progress(int percent) {
  // From 100 the download is over and the job is no longer cancellable, so the refresh() below
  // also hides "Annuler". A negative value means no percentage is known yet; 42 gives
  // "Téléchargement… 42 %".
  if (percent >= 100)
    status_text_ = QStringLiteral("Installation… le logiciel va redémarrer.");
  else if (percent < 0)
    status_text_ = QStringLiteral("Téléchargement…");
  else
    status_text_ = QStringLiteral("Téléchargement… %1 %").arg(percent);
  refresh();
}

void UpdateBlock::show_install_failure(const QString& error) {
  // The ended job is let go before refresh(), so that "Annuler" is hidden and follow() accepts the
  // next job.
  job_ = nullptr;
  state_ = State::Error;
  status_text_ = QStringLiteral("Installation impossible : %1.").arg(error);
  refresh();
}

// Back to where the block was before the installation: its offer, or none.
void UpdateBlock::show_cancelled() {
  job_ = nullptr;
  // offer_ is empty when the installation was started elsewhere and this block had found nothing
  // itself.
  state_ = offer_ ? State::Offered : State::None;
  status_text_.clear();
  refresh();
}

void UpdateBlock::refresh() {
  const bool installing = state_ == State::Installing;
  cancel_->setVisible(installing && job_ && job_->cancellable());
  if (search_) {
    search_->setVisible(!offer_ && !installing);
    search_->setEnabled(state_ != State::Searching);
    search_->setText(state_ == State::Searching ? QStringLiteral("Recherche…")
                                                : QStringLiteral("🔄 Rechercher les mises à jour"));
  }
  install_->setVisible(offer_ && !installing);
  offer_text_->setVisible(offer_ && !installing);
  if (offer_) {
    install_->setText(QStringLiteral("⬆️ Installer la version %1").arg(offer_->version));
    // The two-argument arg() fills both places in one pass, so a "%1" inside the version or the
    // notes stays as written.
    offer_text_->setText(QStringLiteral("Nouvelle version %1 disponible. %2 Une sauvegarde de vos données est faite "
                                        "avant l'installation.")
                             .arg(offer_->version, offer_->notes));
  }
  status_->setText(status_text_);
  status_->setVisible(!status_text_.isEmpty());
  status_->setProperty("class", state_ == State::Error      ? "statusError"
                                : state_ == State::UpToDate ? "statusOk"
                                                            : "");
  // Qt does not apply the style sheet again when a dynamic property changes; without this pair the
  // label would keep the colours of its former class.
  status_->style()->unpolish(status_);
  status_->style()->polish(status_);
}

}  // namespace jardinor::ui
