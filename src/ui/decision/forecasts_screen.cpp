/*
 * Shows harvest, culture, stock and processing figures under a low, a central and a high scenario.
 * reload() is where data_ is recomputed from the application's collections. show_view() then picks
 * one of four tables and ends in refresh_table(), which turns data_, view_ and scenario_ into
 * rows. Moving a slider changes scenario_ and rebuilds the rows from the data already held,
 * without reading the registers again. The constructor has to create the widgets before its
 * closing reload(), because that call writes to the tiles, buttons, labels and table.
 */
#include "ui/decision/forecasts_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "core/model/dates.h"
#include "ui/decision/decision_ui.h"
#include "ui/kit/app_context.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
// The order here is the order of the buttons, and index i links a view to view_buttons_[i]. A
// fifth view needs this array, the member array and both loops changed together.
constexpr decision::ForecastView kViews[4] = {decision::ForecastView::Production, decision::ForecastView::Cultures,
                                              decision::ForecastView::Stocks, decision::ForecastView::Transformation};

// The value is set before the caller connects anything, so building a slider triggers no refresh.
// The steps of five cover the keyboard and clicks in the groove; a drag can still stop on any
// whole number, which the valueChanged handlers correct.
QSlider* make_slider(int max, int value, const QString& accessible, const char* name, QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(0, max);
  s->setSingleStep(5);
  s->setPageStep(5);
  s->setTickInterval(5);
  s->setValue(value);
  s->setAccessibleName(accessible);
  s->setObjectName(name);
  return s;
}
// Steps of five: a drag between two steps lands on the nearest one.
int snapped(int v) { return (v + 2) / 5 * 5; }
}  // namespace

ForecastsScreen::ForecastsScreen(AppContext& ctx, const QVariantMap&, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName("forecastsScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(14);
  auto* header = new ScreenHeader({}, QStringLiteral("📈 Prévisions et simulations maraîchères"),
                                  QStringLiteral("Scénarios indicatifs, calculés localement à partir des données "
                                                 "enregistrées."),
                                  this);
  auto* refresh = make_button(QStringLiteral("↻ Actualiser les données"), nullptr, header);
  refresh->setObjectName("refreshForecasts");
  header->add_action(refresh);
  connect(refresh, &QPushButton::clicked, this, &ForecastsScreen::reload);
  v->addWidget(header);

  auto* banner = new Card({}, this);
  banner->setObjectName("simulationBanner");
  auto* banner_title = make_label(QStringLiteral("🔒 Simulation uniquement — aucune modification des données réelles"),
                                  nullptr, banner);
  banner_title->setStyleSheet("font-weight:800;");
  banner->body()->addWidget(banner_title);
  auto* banner_text = make_label(
      QStringLiteral("Aucune écriture dans le stockage local. Les scénarios ne sont ni des prévisions météorologiques "
                     "ni des engagements de production. Les unités ne sont jamais mélangées et les productions déjà "
                     "entrées en stock ne sont pas additionnées aux stocks."),
      "lead", banner);
  banner_text->setWordWrap(true);
  banner->body()->addWidget(banner_text);
  v->addWidget(banner);

  // Left empty here; reload() fills it and hides it when no source is flagged.
  warning_ = make_label({}, nullptr, this);
  warning_->setObjectName("forecastWarning");
  warning_->setStyleSheet("color:#b34130; font-weight:700;");
  warning_->setWordWrap(true);
  v->addWidget(warning_);

  counters_ = new TileRow(this, 4);
  v->addWidget(counters_);

  auto* hyp = make_section(QStringLiteral("Hypothèses des scénarios"), {}, this);
  drop_label_ = make_label({}, nullptr, hyp);
  drop_label_->setObjectName("dropLabel");
  // The starting position is read from scenario_, so slider, caption and first figures agree.
  drop_ = make_slider(80, scenario_.drop, QStringLiteral("Baisse pessimiste"), "dropSlider", hyp);
  rise_label_ = make_label({}, nullptr, hyp);
  rise_label_->setObjectName("riseLabel");
  rise_ = make_slider(100, scenario_.rise, QStringLiteral("Hausse optimiste"), "riseSlider", hyp);
  auto* sliders = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  left->addWidget(drop_label_);
  left->addWidget(drop_);
  auto* right = new QVBoxLayout();
  right->addWidget(rise_label_);
  right->addWidget(rise_);
  sliders->addLayout(left);
  sliders->addSpacing(24);
  sliders->addLayout(right);
  hyp->body()->addLayout(sliders);
  auto* note = make_label(QStringLiteral("Central = données observées (0 %). Les variations s'appliquent aux "
                                         "quantités, pas aux prix. Pour la transformation, le rendement historique "
                                         "reste constant et seule la quantité d'entrée varie."),
                          "lead", hyp);
  note->setWordWrap(true);
  hyp->body()->addWidget(note);
  v->addWidget(hyp);
  connect(drop_, &QSlider::valueChanged, this, [this](int value) {
    // A drag to 13 becomes (13 + 2) / 5 * 5 = 15, and one to 12 becomes 10. setValue() emits
    // valueChanged again with the multiple of five, and that nested call does the storing and
    // refreshing. Both slider maxima are multiples of five, so rounding up cannot leave the range:
    // 78 gives 80.
    if (value % 5) return drop_->setValue(snapped(value));
    scenario_.drop = value;
    refresh_table();
  });
  connect(rise_, &QSlider::valueChanged, this, [this](int value) {
    if (value % 5) return rise_->setValue(snapped(value));
    scenario_.rise = value;
    refresh_table();
  });

  auto* buttons = new QHBoxLayout();
  // The lambda copies i, so each button keeps its own view after the loop ends.
  for (int i = 0; i < 4; ++i) {
    const auto& text = decision::forecast_view_text(kViews[i]);
    auto* b = make_button(QString::fromUtf8(text.button), nullptr, this);
    b->setObjectName(QStringLiteral("view_%1").arg(text.id));
    b->setCheckable(true);
    view_buttons_[i] = b;
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, i] { show_view(kViews[i]); });
  }
  buttons->addStretch();
  v->addLayout(buttons);

  auto* view_card = new Card({}, this);
  view_title_ = make_label({}, nullptr, view_card);
  view_title_->setObjectName("viewTitle");
  view_title_->setStyleSheet("font-weight:800; font-size:16px;");
  view_explanation_ = make_label({}, "lead", view_card);
  view_explanation_->setWordWrap(true);
  // The headers stay empty until show_view() sets them, because two of the six depend on the view.
  table_ = new FigureTable({}, view_card);
  table_->setObjectName("forecastTable");
  // Takes the place of the table when a view has no rows; refresh_table() shows one or the other.
  empty_ = make_label(QStringLiteral("Aucune donnée exploitable pour cette simulation. Vérifiez les quantités et leurs "
                                     "unités dans le module d'origine."),
                      "lead", view_card);
  empty_->setObjectName("forecastEmpty");
  empty_->setWordWrap(true);
  view_card->body()->addWidget(view_title_);
  view_card->body()->addWidget(view_explanation_);
  view_card->body()->addWidget(table_);
  view_card->body()->addWidget(empty_);
  v->addWidget(view_card);
  auto* foot = make_label(QStringLiteral("Valeurs indicatives arrondies à deux décimales. Aucune transaction, entrée de "
                                         "stock, culture ou modification de récolte n'est créé."),
                          "lead", this);
  foot->setWordWrap(true);
  v->addWidget(foot);
  v->addStretch();
  reload();
}

// Recomputes the data but keeps the chosen view and the slider positions, so refreshing does not
// send the user back to the first table.
void ForecastsScreen::reload() {
  data_ = decision::compute_forecasts(ctx_.collections(), model::today_iso());
  std::string warning = decision::flagged_sources_warning(data_);
  warning_->setText(qs(warning));
  warning_->setVisible(!warning.empty());
  auto n = [](std::size_t c) { return QString::number(static_cast<qulonglong>(c)); };
  counters_->set_tiles({{QStringLiteral("Récoltes enregistrés"), n(data_.recoltes), {}, {}},
                        {QStringLiteral("Cultures enregistrés"), n(data_.cultures), {}, {}},
                        {QStringLiteral("Stocks enregistrés"), n(data_.stocks), {}, {}},
                        {QStringLiteral("Transformations enregistrés"), n(data_.transformations), {}, {}}});
  // Goes through show_view() rather than refresh_table(), so the first call from the constructor
  // also sets the headers and the checked button.
  show_view(view_);
}

void ForecastsScreen::show_view(decision::ForecastView view) {
  view_ = view;
  for (int i = 0; i < 4; ++i) {
    // Clicking a checkable button toggles it, so a click on the view already shown would leave it
    // unchecked; setting the state for each button puts it back.
    view_buttons_[i]->setChecked(kViews[i] == view);
    view_buttons_[i]->setProperty("class", kViews[i] == view ? "primary" : "");
    // Qt does not re-evaluate style sheet rules when a property changes. Without the unpolish and
    // polish pair, the button would keep the look of its former class.
    view_buttons_[i]->style()->unpolish(view_buttons_[i]);
    view_buttons_[i]->style()->polish(view_buttons_[i]);
  }
  const auto& text = decision::forecast_view_text(view);
  view_title_->setText(QString::fromUtf8(text.title));
  view_explanation_->setText(QString::fromUtf8(text.explanation));
  table_->set_headers({QString::fromUtf8(text.first_column), QStringLiteral("Unité"),
                       QString::fromUtf8(text.reference_column), QStringLiteral("Pessimiste"), QStringLiteral("Central"),
                       QStringLiteral("Optimiste")});
  // The rows depend on view_, which was set above, and are laid out to match the six headers just
  // given.
  refresh_table();
}

// Rebuilds the captions and rows from data_, view_ and scenario_, without reading the registers,
// so it is cheap enough to run while a slider moves.
void ForecastsScreen::refresh_table() {
  // QString::arg() replaces only a percent sign followed by a place number, so the lone one at the
  // end is printed as it is.
  drop_label_->setText(QStringLiteral("🔻 Pessimiste : baisse de %1 %").arg(scenario_.drop));
  rise_label_->setText(QStringLiteral("🔺 Optimiste : hausse de %1 %").arg(scenario_.rise));
  const auto rows = decision::scenario_rows(data_, view_, scenario_);
  std::vector<QStringList> texts;
  for (const auto& row : rows) {
    // The second line goes into the same cell after a line break, which keeps the column positions
    // fixed for the loop below.
    QStringList cells{qs(row.name) + (row.second_line.empty() ? "" : "\n" + qs(row.second_line)), qs(row.unit),
                      qs(row.reference)};
    // values and alert run in the order of the headers: 0 is pessimistic, 1 central and 2
    // optimistic.
    for (int i = 0; i < 3; ++i) cells << qs(row.values[i]) + (row.alert[i] ? QStringLiteral(" ⚠️") : QString());
    texts.push_back(std::move(cells));
  }
  table_->set_rows(texts);
  // A second pass, because the cell items to style exist only once set_rows() has run. Rows keep
  // the order of `rows`, so index r names the same record in both.
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int i = 0; i < 3; ++i) {
      if (!rows[static_cast<std::size_t>(r)].alert[i]) continue;
      // Name, unit and reference take columns 0 to 2, so scenario i sits in column 3 + i: an alert
      // on the central value (i = 1) marks column 4. The item is used unchecked, so each row needs
      // its six cells.
      QTableWidgetItem* item = table_->item(r, 3 + i);
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
      item->setForeground(QColor(0xa0, 0x44, 0x25));
      item->setToolTip(QStringLiteral("Stock au seuil d'alerte ou en dessous"));
    }
  table_->setVisible(!rows.empty());
  empty_->setVisible(rows.empty());
}

}  // namespace jardinor::ui
