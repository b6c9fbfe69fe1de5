/*
 * Lists the current alerts as cards under two filters, with totals in tiles. recompute takes the
 * list from the shared feed, updates the tiles, refills the domain filter and ends in show_cards,
 * which rebuilds the cards from the stored list. A filter change calls show_cards alone, so it
 * neither asks the feed again nor changes the tiles.
 */
#include "ui/decision/alerts_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ui/decision/alert_feed.h"
#include "ui/decision/decision_widgets.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/modules.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

// These two entries must stay first in their combos: the reset button selects index 0 in both, and
// a domain that has vanished falls back to it.
const char* kAllPriorities = "Toutes";
const char* kAllDomains = "Tous";

}  // namespace

AlertsScreen::AlertsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName("alertsScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 12);
  v->setSpacing(12);
  auto* header = new ScreenHeader(
      QStringLiteral("VIGILANCE"), QStringLiteral("Alertes"),
      QStringLiteral("Ravageurs non traités, pertes de plants, récoltes proches, arrosages, repiquages, délais avant "
                     "récolte, semences et stocks : calculés automatiquement à partir de vos registres."),
      this);
  auto* refresh = make_button(QStringLiteral("↻ Actualiser"));
  refresh->setObjectName("refreshButton");
  header->add_action(refresh);
  v->addWidget(header);
  tiles_ = new TileRow(this, 4);
  v->addWidget(tiles_);

  auto* filters = new QHBoxLayout;
  filters->addWidget(make_label(QStringLiteral("Priorité")));
  priority_ = new QComboBox(this);
  priority_->setObjectName("filter_priorite");
  priority_->addItems({kAllPriorities, "Urgent", "Attention", "Information"});
  filters->addWidget(priority_);
  filters->addWidget(make_label(QStringLiteral("Domaine")));
  domain_ = new QComboBox(this);
  domain_->setObjectName("filter_domaine");
  filters->addWidget(domain_);
  auto* reset = make_button(QStringLiteral("Réinitialiser"));
  reset->setObjectName("resetFilters");
  filters->addWidget(reset);
  filters->addStretch();
  v->addLayout(filters);

  cards_area_ = new QVBoxLayout;
  v->addLayout(cards_area_);
  auto* foot = make_label(QStringLiteral(
      "Moteur de règles local, sans réseau. Seuils indicatifs : ravageur ou maladie sans traitement (urgent après 3 "
      "jours), pertes de plants de 10 % (attention) ou 25 % (urgent) en 7 jours, parcelle cultivée sans arrosage "
      "depuis 2 jours, récolte prévue sous 7 jours, repiquage dépassé de 5 jours, factures non soldées après 30 "
      "jours."), "lead");
  foot->setObjectName("footnote");
  v->addWidget(foot);
  v->addStretch();

  // The button passes true to force a recomputation, while the first display accepts the list the
  // feed already holds.
  connect(refresh, &QPushButton::clicked, this, [this] { recompute(true); });
  connect(priority_, &QComboBox::currentIndexChanged, this, [this] { show_cards(); });
  connect(domain_, &QComboBox::currentIndexChanged, this, [this] { show_cards(); });
  connect(reset, &QPushButton::clicked, this, [this] {
    // Without the blockers each index change would rebuild the cards, so one click could draw them
    // twice more. They last to the end of the lambda, and the explicit call draws once.
    const QSignalBlocker a(priority_), b(domain_);
    priority_->setCurrentIndex(0);
    domain_->setCurrentIndex(0);
    show_cards();
  });
  recompute(false);
}

void AlertsScreen::recompute(bool fresh) {
  // Copies the list out of the shared cache, so the positions used by show_cards stay valid when
  // another caller makes the feed recompute.
  alerts_ = current_alerts(ctx_, fresh);
  const auto n = decision::count_alerts(alerts_);
  tiles_->set_tiles({{QStringLiteral("Urgentes"), QString::number(n.urgent), QStringLiteral("à traiter immédiatement"), {}},
                     {QStringLiteral("À surveiller"), QString::number(n.attention), QStringLiteral("dans les prochains jours"), {}},
                     {QStringLiteral("Informations"), QString::number(n.information), QStringLiteral("pour mémoire"), {}},
                     {QStringLiteral("Domaines"), QString::number(n.domaines), QStringLiteral("concernés"), {}}});
  const auto values = tiles_->findChildren<QLabel*>("tileValue");
  const char* priorities[] = {"Urgent", "Attention", "Information"};
  // Pairs the value labels with the priorities by position, so the tile order above matters; the
  // domain count keeps its default colour.
  for (int i = 0; i < 3 && i < values.size(); ++i)
    values[i]->setStyleSheet(QStringLiteral("color:%1;").arg(priority_colours(priorities[i]).text.name()));

  // Remembers the choice by text, because its position may shift when the list of domains changes.
  const QString kept = domain_->currentText();
  {
    // Clearing and refilling would emit index changes and draw cards against a half-filled filter;
    // show_cards runs once after this block instead.
    const QSignalBlocker block(domain_);
    domain_->clear();
    domain_->addItem(kAllDomains);
    for (const auto& d : decision::alert_domains(alerts_)) domain_->addItem(qs(d));
    // findText gives -1 when the domain has no alert left, and the filter then returns to "Tous"
    // rather than to no selection.
    const int at = domain_->findText(kept);
    domain_->setCurrentIndex(at < 0 ? 0 : at);
  }
  show_cards();
}

void AlertsScreen::show_cards() {
  delete cards_;  // at once: no stale card survives a change of filter
  cards_ = new QWidget(this);
  cards_->setObjectName("alertCards");
  auto* v = new QVBoxLayout(cards_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  // Holds positions in alerts_, not copies, so alerts_ must not change while the loop below runs.
  const auto shown = decision::filter_alerts(alerts_, ss(priority_->currentText()), ss(domain_->currentText()));
  // Tells an empty register of alerts from a filter that hides them: with 5 alerts and none
  // matching, the second message asks for other filters.
  if (alerts_.empty()) {
    v->addWidget(make_empty_state(QStringLiteral("✅"), QStringLiteral("Aucune alerte"),
                                  QStringLiteral("Les règles actuelles ne détectent aucun point de vigilance. L’absence "
                                                 "d’alerte ne garantit pas l’absence de risque.")));
  } else if (shown.empty()) {
    v->addWidget(make_empty_state(QStringLiteral("🔎"), QStringLiteral("Aucune alerte dans ce filtre"),
                                  QStringLiteral("Modifiez les filtres.")));
  }
  for (std::size_t i : shown) {
    const auto& a = alerts_[i];
    QVBoxLayout* body = nullptr;
    auto* card = make_priority_card(qs(a.priorite), qs(a.priorite).toUpper() + " · " + qs(a.domaine).toUpper(), &body);
    auto* title = make_label(qs(a.titre));
    title->setObjectName("alertTitle");
    title->setStyleSheet("font-weight:800;");
    body->addWidget(title);
    auto* detail = make_label(qs(a.detail));
    detail->setObjectName("alertDetail");
    body->addWidget(detail);
    auto* open = make_button(QStringLiteral("Ouvrir le module"));
    open->setObjectName("openModule");
    // Copied into the lambda by value, since the alert it comes from is replaced at the next
    // recompute while the click comes later.
    const QString module = qs(a.module);
    connect(open, &QPushButton::clicked, this, [this, module] { ctx_.open_module(module); });
    body->addWidget(open, 0, Qt::AlignLeft);
    v->addWidget(card);
  }
  cards_area_->addWidget(cards_);
  cards_->show();
}

}  // namespace jardinor::ui
