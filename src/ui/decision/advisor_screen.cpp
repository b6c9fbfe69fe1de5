/*
 * Shows advice computed from three registers, the alert sources and the current alerts, as tiles,
 * filterable cards and a row of source tags. The registers are copied into members by one step,
 * and a second step computes the advice from those copies and rebuilds the display. The refresh
 * button runs both steps in that order, while a change of priority runs only the second. Registers
 * that cannot be read are flagged, named in a warning and marked in the source tags.
 */
#include "ui/decision/advisor_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/decision/alert_sources.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "ui/decision/alert_feed.h"
#include "ui/decision/decision_widgets.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

// The order is shared with the key and list arrays below and with `unreadable_`: index 1 means
// logistics in all of them. A change of order must be made everywhere at once.
const char* kRegisterNames[] = {"Qualité", "Logistique", "Transformation"};

}  // namespace

// The signals are connected after the priority box is filled, so filling it triggers no redraw.
// The first read and redraw come last because they use the widgets created above.
AdvisorScreen::AdvisorScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName("advisorScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 12);
  v->setSpacing(12);
  auto* header = new ScreenHeader(
      QStringLiteral("AIDE À LA DÉCISION EN MARAÎCHAGE"), QStringLiteral("Conseiller Intelligent"),
      QStringLiteral("Recommandations explicables calculées sur cet appareil, à partir de vos données ZEKORA Jardinor."),
      this);
  auto* badge = new QLabel(QStringLiteral("100 % hors ligne · Lecture seule"), this);
  badge->setObjectName("offlineBadge");
  badge->setStyleSheet("background:#e3f1e7; color:#176b3a; border-radius:10px; padding:3px 10px; font-weight:700;");
  header->add_action(badge);
  auto* refresh = make_button(QStringLiteral("↻ Actualiser les conseils"));
  refresh->setObjectName("refreshButton");
  header->add_action(refresh);
  v->addWidget(header);
  tiles_ = new TileRow(this, 4);
  v->addWidget(tiles_);
  warning_ = make_label({}, "statusError");
  warning_->setObjectName("formatWarning");
  warning_->hide();
  v->addWidget(warning_);

  auto* section = new Card(QStringLiteral("Recommandations et priorités"), this);
  section->body()->addWidget(make_label(QStringLiteral("Chaque conseil indique le constat et l'action proposée."), "lead"));
  auto* filter_row = new QHBoxLayout;
  filter_row->addWidget(make_label(QStringLiteral("Priorité : ")));
  priority_ = new QComboBox(section);
  priority_->setObjectName("filter_priorite");
  priority_->addItems({"Toutes", "Urgent", "Attention", "Information"});
  filter_row->addWidget(priority_);
  filter_row->addStretch();
  section->body()->addLayout(filter_row);
  cards_area_ = new QVBoxLayout;
  section->body()->addLayout(cards_area_);
  v->addWidget(section);

  auto* sources = new Card(QStringLiteral("Sources consultées"), this);
  sources_area_ = new QVBoxLayout;
  sources->body()->addLayout(sources_area_);
  v->addWidget(sources);

  auto* foot = make_label(QStringLiteral(
      "Moteur de règles local, sans IA générative ni appel réseau. Les conseils sont indicatifs et ne remplacent pas un "
      "diagnostic phytosanitaire, un contrôle qualité ou une décision professionnelle. Aucune donnée n'est modifiée "
      "par ce module."), "lead");
  foot->setObjectName("footnote");
  v->addWidget(foot);
  v->addStretch();

  connect(refresh, &QPushButton::clicked, this, [this] {
    read_registers();
    redraw();
  });
  // Filtering works on the registers already held; changes stored in them since the last read
  // appear only after a refresh.
  connect(priority_, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
  read_registers();
  redraw();
}

// Replaces the three held registers and their flags together, so a redraw sees lists and flags
// from the same read.
void AdvisorScreen::read_registers() {
  const char* keys_[] = {keys::qualite, keys::logistique, keys::transformation};
  Collection* lists[] = {&qualite_, &logistique_, &transformation_};
  for (int i = 0; i < 3; ++i) {
    // The state is kept apart from the list because an empty list alone could not tell an
    // unreadable register from one without records. Entries that are not objects are then filtered
    // out, so they count neither in the advice nor in the totals.
    unreadable_[i] = ctx_.collections().state(keys_[i]) == store::StoredState::Unreadable;
    *lists[i] = kept_where(*ctx_.collections().get(keys_[i]), [](const Record& r) { return r.is_object(); });
  }
}

// Computes the advice again on each call, then replaces the cards and source tags as whole
// widgets. The tiles count all the advice, whatever the priority filter: with 2 urgent and 5
// information items, choosing "Urgent" shows 2 cards but the tiles still read 2 and 5.
void AdvisorScreen::redraw() {
  const auto sources = decision::gather_alert_sources(ctx_.collections());
  const auto& alerts = current_alerts(ctx_);
  items_ = decision::compute_advice({&qualite_, &logistique_, &transformation_}, sources, alerts);

  const auto n = decision::count_advice(items_);
  // Adds the three registers and the crops: 4, 2, 1 and 10 records give 17. Only the registers are
  // limited to the copies held by this screen; the crops come from the sources gathered just
  // above.
  const double analysed = static_cast<double>(qualite_.size() + logistique_.size() + transformation_.size() +
                                              sources.cultures->size());
  tiles_->set_tiles({{QStringLiteral("Urgent"), QString::number(n.urgent), QStringLiteral("recommandation(s)"), {}},
                     {QStringLiteral("Attention"), QString::number(n.attention), QStringLiteral("recommandation(s)"), {}},
                     {QStringLiteral("Information"), QString::number(n.information), QStringLiteral("recommandation(s)"), {}},
                     {QStringLiteral("Enregistrements analysés"), QString::number(analysed, 'f', 0),
                      QStringLiteral("cultures et modules opérationnels"), {}}});
  // Colours the first three values by position, so the tiles must keep the order of `priorities`.
  // The fourth tile, a plain total, is left alone, and the size test covers a row with fewer
  // labels.
  const auto values = tiles_->findChildren<QLabel*>("tileValue");
  const char* priorities[] = {"Urgent", "Attention", "Information"};
  for (int i = 0; i < 3 && i < values.size(); ++i)
    values[i]->setStyleSheet(QStringLiteral("color:%1;").arg(priority_colours(priorities[i]).text.name()));

  // The warning text is rebuilt even when no register is flagged; it is then simply hidden.
  QStringList bad;
  for (int i = 0; i < 3; ++i)
    if (unreadable_[i]) bad << kRegisterNames[i];
  warning_->setVisible(!bad.isEmpty());
  warning_->setText(QStringLiteral("Format de stockage non reconnu : %1. Ces données sont exclues des conseils. Aucun "
                                   "enregistrement n'a été modifié.")
                        .arg(bad.join(", ")));

  delete cards_;  // at once: no stale card survives a change of filter
  cards_ = new QWidget;
  cards_->setObjectName("adviceCards");
  auto* v = new QVBoxLayout(cards_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  const QString filter = priority_->currentText();
  int shown = 0;
  for (const auto& a : items_) {
    const QString p = qs(a.priorite);
    // The comparison uses the displayed text, so the box entries must match the priority strings
    // of the advice exactly.
    if (filter != QStringLiteral("Toutes") && p != filter) continue;
    ++shown;
    QVBoxLayout* body = nullptr;
    auto* card = make_priority_card(p, p.toUpper() + " · " + qs(a.domaine), &body);
    auto* title = make_label(qs(a.titre));
    title->setObjectName("adviceTitle");
    title->setStyleSheet("font-weight:800;");
    body->addWidget(title);
    auto* finding = make_label(QStringLiteral("Constat : ") + qs(a.explication));
    finding->setObjectName("adviceFinding");
    body->addWidget(finding);
    auto* action = make_label(QStringLiteral("Conseil : ") + qs(a.recommandation));
    action->setObjectName("adviceAction");
    body->addWidget(action);
    v->addWidget(card);
  }
  // Covers both an empty advice list and a filter that matches nothing.
  if (shown == 0) {
    auto* none = make_label(QStringLiteral("Aucun conseil pour ce niveau de priorité."), "lead");
    none->setObjectName("emptyState");
    v->addWidget(none);
  }
  cards_area_->addWidget(cards_);
  // A widget added to a layout already on screen is otherwise shown only later, from the event
  // loop. Adding comes first because it gives the widget its parent; shown without one, it would
  // open as a separate window.
  cards_->show();

  delete sources_;
  sources_ = new QWidget;
  auto* row = new QHBoxLayout(sources_);
  row->setContentsMargins(0, 0, 0, 0);
  const Collection* lists[] = {&qualite_, &logistique_, &transformation_};
  for (int i = 0; i < 3; ++i) {
    // An unreadable register gets its own wording, so its zero is not taken for a register that is
    // merely empty.
    const QString text = unreadable_[i]
                             ? QStringLiteral("%1 : 0 · format à vérifier").arg(kRegisterNames[i])
                             : QStringLiteral("%1 : %2 enregistrement(s)").arg(kRegisterNames[i]).arg(lists[i]->size());
    auto* tag = new QLabel(text, sources_);
    tag->setObjectName("sourceTag");
    tag->setStyleSheet("background:#f1f5f2; border-radius:10px; padding:3px 10px;");
    row->addWidget(tag);
  }
  row->addStretch();
  sources_area_->addWidget(sources_);
  sources_->show();
}

}  // namespace jardinor::ui
