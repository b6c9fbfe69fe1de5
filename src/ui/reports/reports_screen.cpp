/*
 * Shows the figures of the registers, offers a grid of report cards and exports the chosen report
 * as PDF or CSV. The constructor reads the sources once and derives the shared values from them;
 * tiles, cards and exports then all work from that pair, so they agree with each other while the
 * screen stays open. Every export button leads to export_report, which builds and writes the table
 * on a worker and comes back to the interface for the message box and the signal. running_ counts
 * the exports under way and decides whether the progress row is visible.
 */
#include "ui/reports/reports_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/dates.h"
#include "core/reports/csv_export.h"
#include "core/reports/pdf_report.h"
#include "host/bridges.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/kit/message_box.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ReportsScreen::ReportsScreen(AppContext& ctx, const QVariantMap&, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName("reportsScreen");
  // Read once here: records changed later do not reach this screen's figures or exports until a
  // new screen is built.
  sources_ = reports::read_report_sources(ctx_.collections(), model::today_iso());
  values_ = reports::shared_values(sources_);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(14);
  auto* header = new ScreenHeader(
      QStringLiteral("RAPPORTS"), QStringLiteral("Rapports & exports"),
      QStringLiteral("Générez des documents simples à imprimer ou enregistrer en PDF, ou des tableaux CSV."), this);
  auto* general = make_button(QStringLiteral("Exporter le rapport général"), "primary", header);
  general->setObjectName("exportGeneral");
  header->add_action(general);
  // Index 0 is the first card, so this button gives the same PDF as that card's own button.
  connect(general, &QPushButton::clicked, this, [this] { export_report(0, true); });
  v->addWidget(header);

  auto* tiles = new TileRow(this, 4);
  std::vector<TileData> tile_data;
  for (const auto& t : reports::report_tiles(sources_, values_)) tile_data.push_back({qs(t.label), qs(t.value), qs(t.small), {}});
  tiles->set_tiles(tile_data);
  v->addWidget(tiles);

  // Progress of a running export: large registers take a moment to lay out.
  auto* busy = new QWidget(this);
  busy->setObjectName("exportProgress");
  auto* bh = new QHBoxLayout(busy);
  bh->setContentsMargins(0, 0, 0, 0);
  progress_label_ = make_label({}, "lead", busy);
  progress_ = new QProgressBar(busy);
  // An equal minimum and maximum put QProgressBar in its indeterminate state, since an export
  // reports no percentage.
  progress_->setRange(0, 0);
  progress_->setMaximumWidth(240);
  progress_->setTextVisible(false);
  bh->addWidget(progress_label_);
  bh->addWidget(progress_);
  bh->addStretch();
  busy->hide();
  v->addWidget(busy);

  auto* grid = new QGridLayout();
  grid->setSpacing(12);
  const auto cards = reports::report_cards(sources_, values_);
  // The position of a card is also its report number: the object names and the index passed to
  // export_report both come from i, so the cards must stay in catalogue order.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    auto* card = new Card({}, this);
    card->setObjectName(QStringLiteral("reportCard_%1").arg(i));
    auto* title = make_label(qs(cards[i].icon + " " + cards[i].title), nullptr, card);
    title->setStyleSheet("font-weight:800; font-size:15px;");
    card->body()->addWidget(title);
    auto* description = make_label(qs(cards[i].description), "lead", card);
    description->setObjectName(QStringLiteral("reportDescription_%1").arg(i));
    description->setWordWrap(true);
    card->body()->addWidget(description);
    auto* buttons = new QHBoxLayout();
    auto* pdf = make_button(QStringLiteral("PDF"), "primary", card);
    pdf->setObjectName(QStringLiteral("reportPdf_%1").arg(i));
    auto* csv = make_button(QStringLiteral("CSV"), nullptr, card);
    csv->setObjectName(QStringLiteral("reportCsv_%1").arg(i));
    buttons->addWidget(pdf);
    buttons->addWidget(csv);
    buttons->addStretch();
    card->body()->addLayout(buttons);
    // i is captured by value because the loop variable is gone by the time a button is clicked.
    connect(pdf, &QPushButton::clicked, this, [this, i] { export_report(i, true); });
    connect(csv, &QPushButton::clicked, this, [this, i] { export_report(i, false); });
    // Three cards per row: card 4 lands in row 1, column 1.
    grid->addWidget(card, static_cast<int>(i / 3), static_cast<int>(i % 3));
  }
  v->addLayout(grid);
  auto* hint = make_label(QStringLiteral("PDF : enregistre un rapport A4 dans Téléchargements et l’ouvre (navigateur : "
                                         "téléchargement direct). CSV : enregistre une copie pour tableur, sans "
                                         "modifier les registres."),
                          "lead", this);
  hint->setWordWrap(true);
  v->addWidget(hint);
  v->addStretch();
}

void ReportsScreen::set_busy(const QString& what) {
  // The row is not kept as a member but found by its object name, so the name given in the
  // constructor must stay the same.
  auto* busy = findChild<QWidget*>("exportProgress");
  if (running_ > 0) {
    progress_label_->setText(what);
    busy->show();
  } else {
    busy->hide();
  }
}

// Returns at once; the result arrives later through export_finished. An index out of range does
// nothing at all: no message and no signal.
void ReportsScreen::export_report(std::size_t index, bool pdf) {
  if (index >= reports::kReportCount) return;
  const auto cards = reports::report_cards(sources_, values_);
  // Counted up before set_busy, which reads the counter to choose between showing and hiding the
  // row.
  ++running_;
  set_busy(QStringLiteral("Export en cours : %1 (%2)…").arg(qs(cards[index].title), pdf ? QStringLiteral("PDF") : QStringLiteral("CSV")));
  // Shared by both lambdas: the worker fills it, the completion reads it, and it lives until the
  // last of them is released.
  auto out = std::make_shared<reports::ExportOutcome>();
  // The held lists are immutable and shared: the worker reads the snapshot
  // taken when the screen opened while the interface stays usable.
  run_off_thread(
      this,
      [out, index, pdf, sources = sources_, values = values_] {
        reports::ReportTable t = reports::report_table(index, sources, values);
        if (pdf)
          *out = reports::export_report_pdf(t.pdf_title, sources.structure_name, t.headers, t.rows, t.summary,
                                            host::pdf_saver());
        else
          *out = reports::export_report_csv(t.csv_file, t.headers, t.rows, host::csv_saver());
      },
      [this, out, pdf] {
        // Counted down first, so that the row is hidden only when no other export is still
        // running.
        --running_;
        set_busy({});
        message_box::inform(this, pdf ? QStringLiteral("Export PDF") : QStringLiteral("Export CSV"),
                            qs(out->message));
        emit export_finished(out->ok);
      });
}

}  // namespace jardinor::ui
