/*
 * Builds the dashboard in one pass inside the constructor: it takes a single result from
 * current_dashboard and hands its parts to local functions, each of which returns a finished
 * widget that goes into one vertical layout. Those functions create their widgets without a
 * parent, and adding them to the layout is what gives them an owner. The data is read while the
 * widgets are built; afterwards a click needs just the AppContext and, on some rows, a copied
 * module name or id. The context must therefore outlive the screen. Nothing here refreshes the
 * figures, so newer ones need a new DashboardScreen.
 */
#include "ui/decision/dashboard_screen.h"

#include <algorithm>
#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/decision/dashboard.h"
#include "core/model/dates.h"
#include "ui/decision/alert_feed.h"
#include "ui/decision/decision_widgets.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/modules.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

// jardinor::Card is written out in full because plain Card would find the widget of that name in
// jardinor::ui. Order is kept, and an empty list gives an empty row of tiles.
std::vector<TileData> tiles_of(const std::vector<jardinor::Card>& cards) {
  std::vector<TileData> t;
  for (const auto& c : cards) t.push_back({qs(c.title), qs(c.value), qs(c.caption), qs(c.symbol)});
  return t;
}

// The returned widget has no parent yet, so the caller must put it in a layout. `name` becomes the
// object name, which tells the sections apart in findChild or a style sheet.
QWidget* section(const QString& overline, const QString& title, const std::vector<jardinor::Card>& cards, int columns,
                 const char* name) {
  auto* w = new QWidget;
  w->setObjectName(name);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(make_section_heading(overline, title));
  auto* tiles = new TileRow(w, columns);
  tiles->set_tiles(tiles_of(cards));
  v->addWidget(tiles);
  return w;
}

QWidget* header_band(AppContext& ctx) {
  auto* band = new Card;
  band->setObjectName("dashboardHeader");
  auto* row = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* badge = make_label(QStringLiteral("✓ ZEKORA Jardinor v1.0 · Pilotage"));
  badge->setObjectName("dashboardBadge");
  badge->setStyleSheet("background:#e3f1e7; color:#176b3a; border-radius:10px; padding:3px 10px; font-weight:700;");
  badge->setWordWrap(false);
  texts->addWidget(badge, 0, Qt::AlignLeft);
  auto* title = make_label(QStringLiteral("Pilotez vos parcelles et vos cultures maraîchères"), "screenTitle");
  title->setObjectName("screenTitle");
  texts->addWidget(title);
  texts->addWidget(make_label(QStringLiteral("Les indicateurs ci-dessous sont calculés automatiquement à partir des "
                                             "données déjà enregistrées dans ZEKORA Jardinor : cultures, protection, "
                                             "suivi, irrigation, récoltes et finances."),
                              "lead"));
  auto* buttons = new QHBoxLayout;
  auto* farm = make_button(QStringLiteral("Enregistrer une exploitation"), "primary");
  farm->setObjectName("newFarmButton");
  auto* cycles = make_button(QStringLiteral("Ouvrir les cultures"));
  cycles->setObjectName("openCyclesButton");
  auto* structure = make_button(QStringLiteral("Configurer la structure"));
  structure->setObjectName("structureButton");
  buttons->addWidget(farm);
  buttons->addWidget(cycles);
  buttons->addWidget(structure);
  buttons->addStretch();
  texts->addLayout(buttons);
  row->addLayout(texts, 1);
  auto* logo = new QLabel;
  logo->setObjectName("dashboardLogo");
  logo->setPixmap(theme::logo(84));
  row->addWidget(logo, 0, Qt::AlignTop);
  band->body()->addLayout(row);

  // The lambdas hold a plain pointer and do not own the context. Passing `band` as the context
  // object ends the connections when the band is destroyed.
  AppContext* c = &ctx;
  QObject::connect(farm, &QPushButton::clicked, band,
                   [c] { c->open_module(module_id::exploitations, {{"form", "new"}}); });
  QObject::connect(cycles, &QPushButton::clicked, band, [c] { c->open_module(module_id::cultures); });
  QObject::connect(structure, &QPushButton::clicked, band, [c] { c->open_structure_form(); });
  return band;
}

QWidget* alerts_panel(AppContext& ctx, const decision::Dashboard& d) {
  auto* card = new Card(QStringLiteral("Alertes prioritaires"));
  card->setObjectName("priorityAlertsPanel");
  auto* count = make_label(QStringLiteral("%1 à suivre").arg(d.priority_count));
  count->setObjectName("priorityCount");
  count->setStyleSheet("color:#5f6b63;");
  card->title_bar()->addWidget(count);
  AppContext* c = &ctx;
  // With an empty list the loop below adds nothing, so this message stands in for the rows. The
  // button for all alerts depends on alert_total alone and can still appear under it.
  if (d.priority_alerts.empty()) {
    card->body()->addWidget(make_empty_state(QStringLiteral("✅"), QStringLiteral("Aucune alerte urgente"),
                                             QStringLiteral("Ravageurs, arrosages, récoltes, traitements et stocks "
                                                            "sont à jour.")));
  }
  for (const auto& a : d.priority_alerts) {
    const bool urgent = a.priorite == decision::kUrgent;
    // An urgent row takes the theme's danger pair; the other levels use the background and text
    // from priority_colours, whose border colour has no place on a badge.
    const auto colours = priority_colours(qs(a.priorite));
    auto* b = new RowButton(urgent ? QStringLiteral("⚠️") : QStringLiteral("🔔"), qs(a.titre),
                            qs(a.domaine) + " · " + qs(a.detail), qs(a.priorite),
                            urgent ? theme::badge_danger : colours.background,
                            urgent ? theme::danger : colours.text);
    b->setObjectName("priorityAlert");
    // An alert naming a module that find_module does not know opens the alerts module instead, so
    // the row still leads somewhere. The name is copied into the lambda because the click comes
    // long after `a` and `d` are gone.
    const QString module = find_module(qs(a.module)) ? qs(a.module) : QString(module_id::alertes);
    QObject::connect(b, &QPushButton::clicked, card, [c, module] { c->open_module(module); });
    card->body()->addWidget(b);
  }
  if (d.alert_total > 0) {
    auto* all = make_button(QStringLiteral("Voir toutes les alertes (%1)").arg(d.alert_total));
    all->setObjectName("allAlertsButton");
    QObject::connect(all, &QPushButton::clicked, card, [c] { c->open_module(module_id::alertes); });
    card->body()->addWidget(all, 0, Qt::AlignLeft);
  }
  return card;
}

QWidget* activity_panel(AppContext& ctx, const decision::Dashboard& d) {
  auto* card = new Card(QStringLiteral("Activité des cultures"));
  card->setObjectName("cropActivityPanel");
  auto* sub = make_label(QStringLiteral("Mises en place, récoltes, protection"));
  sub->setStyleSheet("color:#5f6b63;");
  card->title_bar()->addWidget(sub);
  AppContext* c = &ctx;
  if (d.activity.empty()) {
    card->body()->addWidget(make_empty_state(QStringLiteral("🥬"), QStringLiteral("Aucune culture enregistrée"),
                                             QStringLiteral("Mettez en place une culture pour suivre plants, stade, "
                                                            "récoltes et pertes.")));
    auto* open = make_button(QStringLiteral("Ouvrir les cultures"));
    open->setObjectName("emptyOpenCycles");
    QObject::connect(open, &QPushButton::clicked, card, [c] { c->open_module(module_id::cultures); });
    card->body()->addWidget(open, 0, Qt::AlignHCenter);
  }
  // Rows open the crops module as a whole, whichever entry is clicked, so the lambdas need no id
  // from `e`.
  for (const auto& e : d.activity) {
    auto* b = new RowButton(qs(e.symbol), qs(e.text), qs(e.line));
    b->setObjectName("activityItem");
    QObject::connect(b, &QPushButton::clicked, card, [c] { c->open_module(module_id::cultures); });
    card->body()->addWidget(b);
  }
  // The stretch takes the spare height, keeping the rows at the top when the neighbouring panel is
  // taller.
  card->body()->addStretch();
  return card;
}

QWidget* growers_panel(AppContext& ctx, const decision::Dashboard& d) {
  auto* card = new Card(QStringLiteral("Activité récente"));
  card->setObjectName("growersPanel");
  auto* sub = make_label(QStringLiteral("Maraîchers"));
  sub->setStyleSheet("color:#5f6b63;");
  card->title_bar()->addWidget(sub);
  AppContext* c = &ctx;
  if (d.growers.empty()) {
    card->body()->addWidget(make_empty_state(QStringLiteral("🧑🏾"), QStringLiteral("Aucun maraîcher enregistré"),
                                             QStringLiteral("Commencez par créer la première fiche.")));
    auto* add = make_button(QStringLiteral("Ajouter un maraîcher"), "primary");
    add->setObjectName("emptyAddGrower");
    QObject::connect(add, &QPushButton::clicked, card,
                     [c] { c->open_module(module_id::maraichers, {{"form", "new"}}); });
    card->body()->addWidget(add, 0, Qt::AlignHCenter);
  }
  for (const auto& g : d.growers) {
    // The match is exact: "Actif" gets the green badge and any other status the neutral colours.
    // With an empty status RowButton adds no badge at all.
    const bool active = g.statut == "Actif";
    auto* b = new RowButton(qs(g.initials), qs(g.name), qs(g.line), qs(g.statut),
                            active ? theme::badge_ok : theme::neutral_badge, active ? theme::green : QColor("#25372d"));
    b->setObjectName("growerItem");
    const QString id = qs(g.id);
    QObject::connect(b, &QPushButton::clicked, card, [c, id] { c->open_module(module_id::maraichers, {{"edit", id}}); });
    card->body()->addWidget(b);
  }
  card->body()->addStretch();
  return card;
}

}  // namespace

DashboardScreen::DashboardScreen(AppContext& ctx, QWidget* parent) : QWidget(parent) {
  setObjectName("dashboardScreen");
  // Lives to the end of the constructor. The builders below take it by const reference and copy
  // what their click handlers keep, so no handler refers to it later.
  const auto d = current_dashboard(ctx);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 12);
  v->setSpacing(14);
  v->addWidget(header_band(ctx));
  v->addWidget(section(QStringLiteral("IMPACT"), QStringLiteral("Indicateurs essentiels"), d.impact, 3, "impactSection"));
  // Without species the whole section is left out, heading included; the three other sections are
  // added even when their lists are empty.
  if (!d.species.empty())
    v->addWidget(section(QStringLiteral("CULTURES"), QStringLiteral("Cultures en place par espèce"), d.species, 4,
                         "speciesSection"));
  v->addWidget(section(QStringLiteral("GESTION"), QStringLiteral("Impact économique"), d.economy, 4, "economySection"));
  v->addWidget(section(QStringLiteral("PRODUCTION"), QStringLiteral("Comparaison annuelle"), d.comparison, 4,
                       "comparisonSection"));
  v->addWidget(alerts_panel(ctx, d));
  auto* panels = new QHBoxLayout;
  panels->setSpacing(14);
  // Equal stretch factors, so the two panels share the width evenly as far as their minimum sizes
  // allow.
  panels->addWidget(activity_panel(ctx, d), 1);
  panels->addWidget(growers_panel(ctx, d), 1);
  v->addLayout(panels);
  v->addStretch();
}

}  // namespace jardinor::ui
