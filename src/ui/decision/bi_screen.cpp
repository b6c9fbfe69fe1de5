/*
 * Displays decision figures taken either from the local collections or, when a national session
 * exists, from the server. Both routes fill the same `data_` member and end in the same display
 * step, which feeds the tiles, tables, charts and warning. Local figures are computed directly,
 * while server figures are fetched off the interface thread and applied when the answer returns.
 * The domain filter redraws only the activity part from the data already held.
 */
#include "ui/decision/bi_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/model/clock.h"
#include "core/model/numbers.h"
#include "national/server_view.h"
#include "ui/decision/bar_chart.h"
#include "ui/decision/decision_ui.h"
#include "ui/decision/national_session.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/pending_work.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
// Formats with no decimals, so counts in the tables and the bar labels read alike.
QString count_text(std::size_t n) { return qs(model::format_number(static_cast<double>(n), 0)); }
}  // namespace

// Builds the widgets from top to bottom and loads the data last. The source controls are created
// only if a national session exists at this moment, which is why reload tests their pointers
// before using them.
BiScreen::BiScreen(AppContext& ctx, const QVariantMap&, QWidget* parent)
    : QWidget(parent), ctx_(ctx), pending_(new PendingWork(this)) {
  setObjectName("biScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(14);
  auto* header = new ScreenHeader(QStringLiteral("PILOTAGE & ANALYSE"), QStringLiteral("Business Intelligence"),
                                  QStringLiteral("Tableau de bord décisionnel · Indicateurs calculés à partir des "
                                                 "données locales réellement enregistrées dans ZEKORA Jardinor."),
                                  this);
  auto* refresh = make_button(QStringLiteral("↻ Actualiser les indicateurs"), nullptr, header);
  refresh->setObjectName("refreshBi");
  header->add_action(refresh);
  connect(refresh, &QPushButton::clicked, this, &BiScreen::reload);
  v->addWidget(header);

  // In national mode the counts can be those of every structure on the
  // server, or of one of them.
  if (NationalSession::current()) {
    auto* source = make_section(QStringLiteral("Source des indicateurs"), {}, this);
    auto* row = new QHBoxLayout();
    row->addWidget(make_label(QStringLiteral("Source"), nullptr, source));
    source_ = new QComboBox(source);
    source_->setObjectName("filter_source");
    // The item data, not the label, tells reload which route to take: false for local figures,
    // true for the server.
    source_->addItem(QStringLiteral("Cette installation"), false);
    source_->addItem(qs(national::server_source_label(0)), true);
    row->addWidget(source_);
    row->addWidget(make_label(QStringLiteral("Structure"), nullptr, source));
    structure_ = new QComboBox(source);
    structure_->setObjectName("filter_structure");
    row->addWidget(structure_, 1);
    source->body()->addLayout(row);
    scope_line_ = make_label({}, "lead", source);
    scope_line_->setObjectName("biScope");
    scope_line_->setWordWrap(true);
    source->body()->addWidget(scope_line_);
    server_error_ = make_label({}, nullptr, source);
    server_error_->setObjectName("serverError");
    server_error_->setStyleSheet("color:#b34130; font-weight:700;");
    server_error_->setWordWrap(true);
    server_error_->hide();
    source->body()->addWidget(server_error_);
    connecting_ = make_connecting_notice(source);
    source->body()->addWidget(connecting_);
    questions_ = new ServerQuestions(this, pending_, connecting_);
    v->addWidget(source);
    // Set before the signals are connected: a reload at this point would reach tiles and tables
    // that are not built yet.
    source_->setCurrentIndex(1);  // the national office opens on the server
    connect(source_, &QComboBox::currentIndexChanged, this, &BiScreen::reload);
    connect(structure_, &QComboBox::currentIndexChanged, this, &BiScreen::reload);
  }

  tiles_ = new TileRow(this, 5);
  v->addWidget(tiles_);

  auto* activity = make_section(QStringLiteral("Activité par module"),
                                QStringLiteral("Nombre d'enregistrements par source, sans addition de quantités "
                                               "incompatibles."),
                                this);
  auto* domain_row = new QHBoxLayout();
  domain_row->addWidget(make_label(QStringLiteral("Domaine"), nullptr, activity));
  domain_ = new QComboBox(activity);
  domain_->setObjectName("filter_domaine");
  for (const auto& d : decision::bi_domains()) domain_->addItem(qs(d));
  domain_row->addWidget(domain_);
  domain_row->addStretch();
  activity->body()->addLayout(domain_row);
  auto* activity_row = new QHBoxLayout();
  activity_chart_ = new BarChart(activity);
  activity_chart_->setObjectName("activityChart");
  activity_table_ = new FigureTable({QStringLiteral("Module"), QStringLiteral("Enregistrements")}, activity);
  activity_table_->setObjectName("activityTable");
  activity_row->addWidget(activity_chart_, 3, Qt::AlignTop);
  activity_row->addWidget(activity_table_, 2);
  activity->body()->addLayout(activity_row);
  v->addWidget(activity);
  // Connected after the box is filled, because adding the first entry already changes the current
  // index and would start a refresh before there is any data.
  connect(domain_, &QComboBox::currentIndexChanged, this, &BiScreen::refresh_activity);

  auto* ops = make_section(QStringLiteral("Indicateurs opérationnels"), {}, this);
  auto* ops_row = new QHBoxLayout();
  indicators_ = new FigureTable({QStringLiteral("Indicateur"), QStringLiteral("Valeur"), QStringLiteral("Source")},
                                  ops);
  indicators_->setObjectName("indicatorTable");
  indicator_chart_ = new BarChart(ops);
  indicator_chart_->setObjectName("indicatorChart");
  indicator_chart_->set_colour(QColor(0xa8, 0x5b, 0x13));
  ops_row->addWidget(indicators_, 3);
  ops_row->addWidget(indicator_chart_, 2, Qt::AlignTop);
  ops->body()->addLayout(ops_row);
  auto* yield_title =
      make_label(QStringLiteral("Rendement moyen des transformations renseignées"), nullptr, ops);
  yield_title->setStyleSheet("font-weight:700;");
  ops->body()->addWidget(yield_title);
  yield_value_ = make_label({}, nullptr, ops);
  yield_value_->setObjectName("meanYield");
  yield_value_->setStyleSheet("font-weight:800; font-size:20px; color:#176b3a;");
  ops->body()->addWidget(yield_value_);
  yield_caption_ = make_label({}, "lead", ops);
  yield_caption_->setWordWrap(true);
  ops->body()->addWidget(yield_caption_);
  v->addWidget(ops);

  auto* health = make_section(QStringLiteral("État des sources de données"),
                              QStringLiteral("Lecture seule : aucune donnée métier n'est modifiée. Les modules sans "
                                             "enregistrement affichent zéro."),
                              this);
  warning_ = make_label({}, nullptr, health);
  warning_->setObjectName("biWarning");
  warning_->setStyleSheet("color:#b34130; font-weight:700;");
  warning_->setWordWrap(true);
  health->body()->addWidget(warning_);
  sources_ = new FigureTable({QStringLiteral("Module"), QStringLiteral("Domaine"), QStringLiteral("Enregistrements"),
                                QStringLiteral("État")},
                               health);
  sources_->setObjectName("sourceTable");
  health->body()->addWidget(sources_);
  v->addWidget(health);

  auto* foot = make_label(QStringLiteral("Actualisation manuelle · Données conservées uniquement sur cet appareil · Les "
                                         "résultats dépendent des enregistrements présents et des formats de stockage "
                                         "des modules."),
                          "lead", this);
  foot->setWordWrap(true);
  v->addWidget(foot);
  v->addStretch();
  // Has to stay last, since the display step writes to almost every widget created above.
  reload();
}

// The counts are requested from the first callback. The error callback empties `data_` before
// redrawing, so figures from an earlier source do not stay on screen beside the error message.
void BiScreen::ask_server() {
  questions_->ask([this] { ask_counts(); },
                  [this](const std::string& error) {
                    data_ = {};
                    server_error_->setText(qs(error));
                    server_error_->show();
                    show_data();
                  });
}

// Asks for the structures and the counts in one off-thread task, then updates the widgets in a
// second function. Everything that depends on the widgets, such as the chosen structure, is read
// before the task starts.
void BiScreen::ask_counts() {
  NationalSession* session = NationalSession::current();
  struct Answer {
    std::vector<national::StructureSummary> structures;
    std::optional<decision::BiData> data;
    std::string error;
  };
  // Shared by both functions below: the first fills it and the second reads it, so it has to
  // outlive this method.
  auto answer = std::make_shared<Answer>();
  national::Scope scope;
  // The scope holds at most one identifier. It stays empty when the current choice carries none,
  // as when the box has not been filled yet.
  if (const QString id = structure_->currentData().toString(); !id.isEmpty()) scope.push_back(id.toStdString());
  // Numbers the questions so that late answers can be recognised. If question 4 is still running
  // when question 5 is asked, `asked_` is 5 and the answer to 4 is dropped on arrival.
  const int asked = ++asked_;
  pending_->begin();
  run_off_thread(
      this,
      [answer, open = session->opener(), scope, now = model::clock::iso_utc(model::clock::now())] {
        // The connection is opened inside the task, so waiting for the server does not freeze the
        // window. This part works only on the captured copies and `answer`, and must not touch a
        // widget.
        auto c = open();
        if (!c.connection) {
          answer->error = c.error;
          return;
        }
        answer->structures = national::server_structures(*c.connection, now, &answer->error);
        // The counts are requested only if the structures came through without an error; otherwise
        // `data` stays unset and the first error is the one displayed.
        if (answer->error.empty()) answer->data = national::server_bi(*c.connection, scope, &answer->error);
      },
      [this, answer, asked] {
        // Comes before the test on the question number so that each begin is matched by an end,
        // even when the answer is then dropped.
        pending_->end();
        if (asked != asked_) return;  // a newer question was asked
        // Passes the current choice along with the new structures. The returned text describes the
        // scope and completes the source line below.
        const QString scope = show_structure_choices(source_, structure_, answer->structures,
                                                     structure_->currentData().toString());
        scope_line_->setText(QStringLiteral("Source : %1 · %2.")
                                 .arg(qs(national::server_source_label(answer->structures.size())), scope));
        server_error_->setText(qs(answer->error));
        server_error_->setVisible(!answer->error.empty());
        // Without data the figures are emptied rather than left as they were, so an error is not
        // shown above numbers from an earlier answer.
        data_ = answer->data ? std::move(*answer->data) : decision::BiData{};
        show_data();
      });
}

// Common entry point for the refresh button, the source box and the structure box. Without a
// national session `source_` is null and the local route is taken.
void BiScreen::reload() {
  const bool server = source_ && source_->currentData().toBool();
  // A structure can be chosen only for server figures, since the local computation takes no scope.
  if (structure_) structure_->setEnabled(server);
  if (server) {
    ask_server();
    // Returns without drawing: the server route updates the display itself once an answer or an
    // error arrives.
    return;
  }
  if (scope_line_) scope_line_->setText(QStringLiteral("Source : cette installation."));
  // Clears away an error left by an earlier server question, which says nothing about local
  // figures.
  if (server_error_) server_error_->hide();
  data_ = decision::compute_bi(ctx_.collections());
  show_data();
}

// Pushes `data_` into the widgets without fetching anything, so it can run after a local
// computation, a server answer or an error. An empty `data_` empties the tables and charts.
void BiScreen::show_data() {
  std::vector<TileData> tiles;
  for (const auto& t : data_.tiles) tiles.push_back({qs(t.label), qs(t.value), qs(t.caption), {}});
  tiles_->set_tiles(tiles);

  std::vector<QStringList> indicator_rows;
  std::vector<Bar> bars;
  for (const auto& i : data_.indicators) {
    indicator_rows.push_back({qs(i.label), qs(i.value), qs(i.caption)});
    // The figures are French-formatted counts; the bar reads them back.
    QString plain = qs(i.value).remove(QChar(0x202F)).replace(',', '.');
    bars.push_back({qs(i.label), plain.toDouble(), qs(i.value)});
  }
  indicators_->set_rows(indicator_rows);
  indicator_chart_->set_bars(std::move(bars));
  yield_value_->setText(qs(data_.mean_yield));
  yield_caption_->setText(qs(data_.mean_yield_caption));

  std::vector<QStringList> source_rows;
  for (const auto& s : data_.sources) source_rows.push_back({qs(s.title), qs(s.domain), count_text(s.count), qs(s.state())});
  sources_->set_rows(source_rows);
  // Runs after set_rows because the cells must exist before they can be coloured. Row r has to
  // correspond to source r, and column 3 is the state, red for a flagged source and green
  // otherwise.
  for (int r = 0; r < static_cast<int>(data_.sources.size()); ++r)
    sources_->item(r, 3)->setForeground(data_.sources[static_cast<std::size_t>(r)].flagged ? QColor(0xb3, 0x41, 0x30)
                                                                                           : QColor(0x27, 0x73, 0x4e));
  warning_->setText(qs(data_.flagged_warning));
  warning_->setVisible(!data_.flagged_warning.empty());
  // The activity part also depends on `data_`, so it must follow each new set of figures as well
  // as each change of domain.
  refresh_activity();
}

// Selects the activity of the chosen domain from `data_` without computing the other figures
// again. The domain is passed by its displayed text, which comes unchanged from bi_domains.
void BiScreen::refresh_activity() {
  const auto bars = decision::bi_activity(data_, domain_->currentText().toStdString());
  std::vector<Bar> chart;
  std::vector<QStringList> rows;
  for (const auto& b : bars) {
    rows.push_back({qs(b.title), count_text(b.count)});
    // The bar takes the raw count for its length and the formatted one for its label, so unlike
    // the indicator chart it has no text to convert back.
    chart.push_back({qs(b.title), static_cast<double>(b.count), count_text(b.count)});
  }
  activity_table_->set_rows(rows);
  activity_chart_->set_bars(std::move(chart));
}

}  // namespace jardinor::ui
