/*
 * Takes a CSV file from choice to written records. load_file() reads it, build_mapping() proposes
 * a field for each column, preview() checks the rows against a snapshot of the store, and run()
 * prepares the records, then has them backed up and written. Long work runs on the thread pool
 * with shared or copied data, while the store is used on the interface thread. Each piece of work
 * takes the next generation_, and a result that returns with an older number is dropped. busy_,
 * written_ and plan_ decide what the user can do next.
 */
#include "ui/territory/import_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/numbers.h"
#include "core/reports/csv_export.h"
#include "core/territory/import/importer.h"
#include "host/bridges.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/host_call.h"
#include "ui/kit/message_box.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

using namespace jardinor::territory::import;

namespace {
const QString kIgnored = QStringLiteral("— Ne pas importer —");

QString overline_of(Target t) {
  return t == Target::Maraichers      ? QStringLiteral("MODULE MARAÎCHERS")
         : t == Target::Exploitations ? QStringLiteral("MODULE EXPLOITATIONS")
                                      : QStringLiteral("MODULE PARCELLES");
}

QString title_of(Target t) {
  return t == Target::Maraichers      ? QStringLiteral("Importer des maraîchers")
         : t == Target::Exploitations ? QStringLiteral("Importer des exploitations")
                                      : QStringLiteral("Importer des parcelles");
}

QString separator_name(char c) {
  return c == '\t' ? QStringLiteral("tabulation") : c == ',' ? QStringLiteral("virgule") : QStringLiteral("point-virgule");
}

QString create_missing_text(Target t) {
  return t == Target::Parcelles ? QStringLiteral("Créer aussi les exploitations et les maraîchers absents du registre")
                                : QStringLiteral("Créer aussi les maraîchers absents du registre");
}

// Runs `work` on the thread pool and hands its result to `done` on the
// interface thread, unless `receiver` is gone by then.
template <typename T, typename Work, typename Done>
void off_thread(QObject* receiver, Work work, Done done) {
  // The watcher is a child of receiver, so destroying receiver also drops the callback. The work
  // itself is not stopped by that and must own whatever it uses. result() returns a copy, which is
  // why the callers here ask for a shared_ptr as T.
  auto* watcher = new QFutureWatcher<T>(receiver);
  QObject::connect(watcher, &QFutureWatcher<T>::finished, receiver, [watcher, done] {
    done(watcher->future().result());
    // Deleted later because this code runs inside the watcher's own signal.
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}
}  // namespace

ImportDialog::ImportDialog(AppContext& ctx, Target target, std::function<void()> imported)
    : Overlay(ctx.dialog_host(), overline_of(target), title_of(target), 760),
      ctx_(ctx),
      target_(target),
      imported_(std::move(imported)) {
  setObjectName("importDialog");
  auto* v = body();
  auto* lead = make_label(
      QStringLiteral("Choisissez un fichier CSV enregistré par votre tableur (Excel, LibreOffice…). Chaque ligne passe "
                     "les mêmes contrôles que le formulaire ; une sauvegarde manuelle est faite avant l’import.") +
          (target == Target::Parcelles
               ? QStringLiteral(" Le fichier peut aussi porter l’exploitation et le maraîcher de chaque parcelle : "
                                "ceux qui manquent au registre sont créés avec elles.")
           : target == Target::Exploitations
               ? QStringLiteral(" Le fichier peut aussi porter le prénom et le nom du maraîcher : ceux qui manquent "
                                "au registre sont créés avec les exploitations.")
               : QString()),
      "lead");
  lead->setWordWrap(true);
  v->addWidget(lead);

  auto* file_row = new QHBoxLayout;
  auto* choose = make_button(QStringLiteral("Choisir un fichier…"));
  choose->setObjectName("importChooseFile");
  file_label_ = make_label(QStringLiteral("Aucun fichier choisi"));
  file_label_->setObjectName("importFileName");
  file_row->addWidget(choose);
  file_row->addWidget(file_label_, 1);
  v->addLayout(file_row);
  info_ = make_label({});
  info_->setObjectName("importFileInfo");
  info_->setWordWrap(true);
  v->addWidget(info_);

  mapping_box_ = new QWidget;
  mapping_box_->setObjectName("importMapping");
  mapping_grid_ = new QGridLayout(mapping_box_);
  mapping_grid_->setContentsMargins(0, 0, 0, 0);
  v->addWidget(mapping_box_);
  create_missing_ = new QCheckBox(create_missing_text(target));
  create_missing_->setObjectName("importCreateMissing");
  create_missing_->setChecked(true);
  // Ticked from the start but hidden: preview() shows it once the chosen columns are able to
  // create missing growers or farms.
  create_missing_->setVisible(false);
  v->addWidget(create_missing_);
  keep_duplicates_ = new QCheckBox(QStringLiteral("Importer aussi tous les doublons probables"));
  keep_duplicates_->setObjectName("importKeepDuplicates");
  v->addWidget(keep_duplicates_);

  summary_ = make_label({});
  summary_->setObjectName("importSummary");
  summary_->setWordWrap(true);
  v->addWidget(summary_);
  rows_ = new QListWidget;
  rows_->setObjectName("importRows");
  rows_->setMinimumHeight(120);
  v->addWidget(rows_);
  progress_ = new QProgressBar;
  progress_->setObjectName("importProgress");
  progress_->setVisible(false);
  v->addWidget(progress_);
  error_ = make_label({});
  error_->setObjectName("importError");
  error_->setStyleSheet(QStringLiteral("color: #b42318;"));
  error_->setWordWrap(true);
  error_->setVisible(false);
  v->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  report_ = make_button(QStringLiteral("Enregistrer le rapport (CSV)"));
  report_->setObjectName("importSaveReport");
  report_->setEnabled(false);
  close_ = make_button(QStringLiteral("Annuler"));
  close_->setObjectName("importClose");
  run_ = make_button(QStringLiteral("Importer"), "primary");
  run_->setObjectName("importRun");
  run_->setEnabled(false);
  buttons->addWidget(report_);
  buttons->addWidget(close_);
  buttons->addWidget(run_);
  v->addLayout(buttons);

  // The worker only writes two counters; this timer reads them on the interface thread while
  // something is running.
  ticker_ = new QTimer(this);
  ticker_->setInterval(80);
  connect(ticker_, &QTimer::timeout, this, &ImportDialog::poll_progress);
  connect(choose, &QPushButton::clicked, this, &ImportDialog::choose_file);
  // Both boxes change which rows would be created, so each change has the rows checked again.
  connect(keep_duplicates_, &QCheckBox::toggled, this, &ImportDialog::preview);
  connect(create_missing_, &QCheckBox::toggled, this, &ImportDialog::preview);
  // itemChanged is also emitted when code changes an item, which is why show_plan() blocks the
  // list's signals while it fills it.
  connect(rows_, &QListWidget::itemChanged, this, &ImportDialog::duplicate_toggled);
  connect(run_, &QPushButton::clicked, this, &ImportDialog::run);
  connect(report_, &QPushButton::clicked, this, &ImportDialog::save_report);
  connect(close_, &QPushButton::clicked, this, &Overlay::close_dialog);
  mapping_box_->setVisible(false);
}

ImportDialog::~ImportDialog() = default;

ImportDialog* ImportDialog::open_for(AppContext& ctx, Target target, std::function<void()> imported) {
  auto* d = new ImportDialog(ctx, target, std::move(imported));
  d->open();
  return d;
}

void ImportDialog::choose_file() {
  // set_busy() does not disable the file button, so this test is what refuses a new file while
  // work is running.
  if (busy_) return;
  message_box::choose_file_to_open(this, QStringLiteral("Choisir le fichier à importer"),
                                   QStringLiteral("Fichiers CSV (*.csv *.txt);;Tous les fichiers (*)"),
                                   [this](const QString& path) {
                                     // An empty path means no file was chosen; the current file
                                     // and its preview then stay as they are.
                                     if (!path.isEmpty()) load_file(path);
                                   });
}

void ImportDialog::load_file(const QString& path) {
  // Tested again because the path arrives by callback, possibly after other work has begun.
  if (busy_) return;
  // Everything tied to the former file goes first. Clearing written_ allows another import in the
  // same dialog, and it must precede set_busy(), which reads it to unlock the controls. With
  // table_ empty, preview() does nothing during the reading. Kept line numbers would point at
  // unrelated rows in the new file.
  written_ = false;
  plan_.reset();
  table_.reset();
  kept_lines_.clear();
  rows_->clear();
  summary_->clear();
  error_->setVisible(false);
  report_->setEnabled(false);
  run_->setEnabled(false);
  run_->setText(QStringLiteral("Importer"));
  close_->setText(QStringLiteral("Annuler"));
  file_label_->setText(QFileInfo(path).fileName());
  info_->setText(QStringLiteral("Lecture du fichier…"));
  const int generation = ++generation_;
  set_busy(true, false);
  // Reading and decoding a large file takes a while: off the interface thread.
  off_thread<std::shared_ptr<const CsvTable>>(
      this, [file = ss(path)] { return std::shared_ptr<const CsvTable>(std::make_shared<CsvTable>(read_csv_file(file))); },
      [this, generation](std::shared_ptr<const CsvTable> table) {
        if (generation != generation_) return;
        set_busy(false, false);
        table_ = std::move(table);
        // An unreadable file leaves table_ set but not ok(), a case preview() tests for, so
        // toggling a box afterwards does not start a check.
        if (!table_->ok()) {
          info_->clear();
          mapping_box_->setVisible(false);
          create_missing_->setVisible(false);
          error_->setText(qs(table_->error));
          error_->setVisible(true);
          fit_panel();
          return;
        }
        info_->setText(QStringLiteral("%1 ligne(s) · encodage %2 · séparateur %3")
                           .arg(qs(model::format_number(static_cast<double>(table_->rows.size()), 0)),
                                qs(table_->encoding), separator_name(table_->separator)));
        // The order matters: preview() reads its mapping from the boxes that build_mapping()
        // creates.
        build_mapping();
        preview();
        fit_panel();
      });
}

void ImportDialog::fit_panel() {
  panel()->adjustSize();
  // The panel leaves at least 20 pixels above and below when the dialog is tall enough. In a
  // dialog 700 high, a panel wanting 900 gets 660 and starts at 20; one wanting 500 keeps its
  // height and starts at 100.
  const int h = std::min(panel()->sizeHint().height(), height() - 40);
  panel()->setGeometry((width() - panel()->width()) / 2, std::max(20, (height() - h) / 2), panel()->width(), h);
}

void ImportDialog::build_mapping() {
  // The old boxes are deleted later but leave the list at once, so current_mapping() no longer
  // counts them.
  for (auto* c : mapping_choices_) c->deleteLater();
  mapping_choices_.clear();
  clear_layout(mapping_grid_);
  // One key per column of the file is expected, since the loop below reads guessed[c] for each
  // header cell.
  const ColumnMapping guessed = guess_mapping(target_, table_->header.cells);
  const auto& fields = import_fields(target_);
  mapping_grid_->addWidget(make_label(QStringLiteral("Colonne du fichier"), "overline"), 0, 0);
  mapping_grid_->addWidget(make_label(QStringLiteral("Champ importé"), "overline"), 0, 1);
  for (std::size_t c = 0; c < table_->header.cells.size(); ++c) {
    QString header = qs(table_->header.cells[c]);
    // Numbered from 1 for the reader: a blank third header, at index 2, becomes "(colonne 3 sans
    // nom)".
    if (header.trimmed().isEmpty()) header = QStringLiteral("(colonne %1 sans nom)").arg(c + 1);
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("importMap_%1").arg(c));
    combo->addItem(kIgnored, QString());
    for (const auto& f : fields) combo->addItem(qs(f.label + (f.required ? " *" : "")), qs(f.key));
    // findData() gives -1 for a key that is not in the list; max() turns that into entry 0, which
    // ignores the column.
    combo->setCurrentIndex(std::max(0, combo->findData(qs(guessed[c]))));
    // Two file columns share a grid row, below the headings in row 0. Column 0 lands in row 1,
    // cells 0 and 1; column 3 lands in row 2, cells 2 and 3.
    const int row = static_cast<int>(c / 2) + 1, col = static_cast<int>(c % 2) * 2;
    mapping_grid_->addWidget(make_label(header), row, col == 0 ? 0 : 2);
    mapping_grid_->addWidget(combo, row, col == 0 ? 1 : 3);
    // Connected after the guess is selected; otherwise filling the boxes would start a preview for
    // each of them, with the mapping half built.
    connect(combo, &QComboBox::currentIndexChanged, this, &ImportDialog::preview);
    mapping_choices_.push_back(combo);
  }
  mapping_box_->setVisible(true);
}

std::vector<std::string> ImportDialog::current_mapping() const {
  ColumnMapping mapping;
  // One key per file column, in file order; an empty key marks a column that is not imported.
  for (auto* c : mapping_choices_) mapping.push_back(ss(c->currentData().toString()));
  return mapping;
}

ImportOptions ImportDialog::current_options() const {
  ImportOptions options;
  options.keep_all_duplicates = keep_duplicates_->isChecked();
  options.kept_lines = kept_lines_;
  options.create_missing = create_missing_->isChecked();
  return options;
}

void ImportDialog::set_busy(bool busy, bool running_import) {
  busy_ = busy;
  // A new counter object for each piece of work: a worker whose result will be dropped goes on
  // writing to the old one and does not disturb the bar. Callers must therefore copy
  // progress_state_ after this call, not before.
  progress_state_ = std::make_shared<Progress>();
  progress_->setRange(0, 0);  // moving until the first rows are counted
  progress_->setVisible(busy);
  if (busy) ticker_->start();
  else ticker_->stop();
  // An import under way is not abandoned halfway: the dialog stays until it ends.
  const bool locked = busy && running_import;
  // Reading and checking can be abandoned by closing the dialog; only a running import locks the
  // backdrop, the cross, the close button and the Escape key.
  set_closes_on_backdrop(!locked);
  if (auto* cross = panel()->findChild<QToolButton*>("dialogClose")) cross->setEnabled(!locked);
  close_->setEnabled(!locked);
  // After a successful import the mapping stays locked, because the list and report describe what
  // was written with it.
  for (auto* c : mapping_choices_) c->setEnabled(!locked && !written_);
  keep_duplicates_->setEnabled(!locked && !written_);
  create_missing_->setEnabled(!locked && !written_);
  rows_->setEnabled(!locked);
  // Ending the work does not enable the button again; show_plan() does, when there is something to
  // create.
  if (busy) run_->setEnabled(false);
}

void ImportDialog::poll_progress() {
  if (!progress_state_) return;
  const std::size_t total = progress_state_->total.load(), done = progress_state_->done.load();
  // Reading a file reports no counts, so the bar keeps its endless movement for the whole reading.
  if (total == 0) return;
  progress_->setRange(0, static_cast<int>(total));
  // The two counters are written one after the other by another thread, so the value is held
  // within the range.
  progress_->setValue(static_cast<int>(std::min(done, total)));
}

void ImportDialog::keyPressEvent(QKeyEvent* event) {
  // Swallowed during an import, when set_busy() has disabled the close button, so that the key
  // does not reach Overlay.
  if (event->key() == Qt::Key_Escape && !close_->isEnabled()) return;
  Overlay::keyPressEvent(event);
}

void ImportDialog::preview() {
  // Controls call this on any change, even before a file is read. After a write nothing is checked
  // again: the rows shown must stay those of the import.
  if (!table_ || !table_->ok() || written_) return;
  const ColumnMapping mapping = current_mapping();
  create_missing_->setVisible(mapping_can_create_growers(target_, mapping) ||
                              mapping_can_create_farms(target_, mapping));
  if (auto refusal = mapping_refusal(target_, mapping)) {
    // Said at once: no row needs checking for that.
    ++generation_;
    // A check still running for the previous mapping has just lost its generation, so its callback
    // will return early and not stop the bar; that is done here.
    set_busy(false, false);
    // run() and save_report() both need plan_, so a refused mapping leaves nothing to import or
    // save. The refusal is shown from a temporary plan.
    plan_.reset();
    ImportPlan refused;
    refused.target = target_;
    refused.error = *refusal;
    show_plan(refused, false);
    return;
  }
  // The store is read here, where it lives; the rows are checked elsewhere.
  auto snapshot = std::make_shared<const ImportSnapshot>(take_snapshot(ctx_.collections(), target_));
  const int generation = ++generation_;
  set_busy(true, false);
  auto progress = progress_state_;
  off_thread<std::shared_ptr<ImportPlan>>(
      this,
      [snapshot, table = table_, mapping, options = current_options(), progress] {
        return std::make_shared<ImportPlan>(plan_import(*snapshot, *table, mapping, options,
                                                        [progress](std::size_t d, std::size_t t) {
                                                          progress->total = t;
                                                          progress->done = d;
                                                        }));
      },
      [this, generation](std::shared_ptr<ImportPlan> plan) {
        // Two quick changes may start checks 5 and 6; when 5 returns, generation_ is already 6 and
        // its plan is ignored, whichever ends first.
        if (generation != generation_) return;
        set_busy(false, false);
        plan_ = std::make_unique<ImportPlan>(std::move(*plan));
        show_plan(*plan_, false);
        fit_panel();
      });
}

void ImportDialog::show_plan(const ImportPlan& plan, bool written) {
  rows_->clear();
  if (!plan.ok()) {
    summary_->clear();
    error_->setText(qs(plan.error));
    error_->setVisible(true);
    run_->setEnabled(false);
    report_->setEnabled(false);
    return;
  }
  error_->setVisible(false);
  summary_->setText(qs(plan_summary(plan, written)));
  const std::string report = report_text(plan, written);
  // The summary line is shown above; the list holds one line per row set
  // aside, in the report's order. A likely duplicate has its box: ticked,
  // it is created.
  const QSignalBlocker quiet(rows_);
  // Skips the summary, which is the report's first line.
  std::size_t start = report.find('\n') + 1;
  // Walks the rows alongside the report's lines, passing over accepted rows that create a record,
  // as they have no line. With rows accepted, duplicate, accepted, refused, the first line belongs
  // to the second row and the second line to the fourth. This holds only while report_text() keeps
  // the order of plan.rows.
  auto row = plan.rows.begin();
  while (start < report.size()) {
    std::size_t end = report.find('\n', start);
    while (row != plan.rows.end() && row->creates() && row->status == RowStatus::Accepted) ++row;
    auto* item = new QListWidgetItem(qs(report.substr(start, end - start)), rows_);
    if (row != plan.rows.end()) {
      if (row->status == RowStatus::Duplicate) {
        // The file's line number lets duplicate_toggled() tell which row was ticked. Items of
        // other rows carry none and read as 0 there.
        item->setData(Qt::UserRole, qulonglong(row->line));
        item->setCheckState(row->kept ? Qt::Checked : Qt::Unchecked);
        // Once written, or when all duplicates are kept anyway, the box only shows the state and
        // cannot be changed.
        if (written || keep_duplicates_->isChecked()) item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
      }
      ++row;
    }
    start = end + 1;
  }
  if (rows_->count() == 0) rows_->addItem(QStringLiteral("Aucune ligne refusée ni mise de côté."));
  run_->setEnabled(!written && plan.to_create > 0);
  report_->setEnabled(true);
}

void ImportDialog::run() {
  // busy_ counts here because plan_ still holds the previous result while a new check is running.
  if (!table_ || !plan_ || written_ || busy_) return;
  // Reset here and not in start_run(), which finish_run() calls again; there the count would never
  // reach its limit.
  run_attempts_ = 0;
  start_run();
}

void ImportDialog::start_run() {
  auto snapshot = std::make_shared<const ImportSnapshot>(take_snapshot(ctx_.collections(), target_));
  const int generation = ++generation_;
  set_busy(true, true);
  // Taken after set_busy(), which has just replaced the counters.
  auto progress = progress_state_;
  // Checking the rows and building the records runs off the interface
  // thread on the snapshot; the backup and the one write run back here,
  // where the store lives.
  off_thread<std::shared_ptr<PreparedImport>>(
      this,
      [snapshot, table = table_, mapping = current_mapping(), options = current_options(), progress] {
        return std::make_shared<PreparedImport>(prepare_import(*snapshot, *table, mapping, options,
                                                               [progress](std::size_t d, std::size_t t) {
                                                                 progress->total = t;
                                                                 progress->done = d;
                                                               }));
      },
      [this, generation, snapshot](std::shared_ptr<PreparedImport> prepared) {
        if (generation != generation_) return;
        // The callback kept the snapshot alive so that finish_run() can compare the store with the
        // very state the rows were checked against.
        finish_run(*snapshot, std::move(*prepared));
      });
}

void ImportDialog::finish_run(const ImportSnapshot& snapshot, PreparedImport prepared) {
  // Records saved elsewhere meanwhile: the rows are checked again against them.
  if (!snapshot_current(ctx_.collections(), snapshot) && ++run_attempts_ < 3) {
    // The count goes from 0 to 1, then 2, so there are at most two new starts. If the store has
    // changed again after the third preparation, that one goes on to finish_import() with its
    // snapshot. The dialog stays locked, since start_run() sets it busy again.
    start_run();
    return;
  }
  ImportOutcome out = finish_import(ctx_.collections(), snapshot, std::move(prepared), host::backup_saver());
  set_busy(false, false);
  plan_ = std::make_unique<ImportPlan>(std::move(out.plan));
  if (!out.written) {
    show_plan(*plan_, false);
    // Set after show_plan(), which hides the error line for a plan that is ok. The dialog stays
    // usable: with rows left to create, "Importer" is enabled again for another try.
    error_->setText(qs(out.message));
    error_->setVisible(true);
    ctx_.show_sticky(qs(out.message));
    return;
  }
  // From here preview(), run() and duplicate_toggled() do nothing until load_file() clears the
  // flag for another file.
  written_ = true;
  // set_busy() above ran while written_ was still false and enabled these controls, so they have
  // to be locked here.
  for (auto* c : mapping_choices_) c->setEnabled(false);
  keep_duplicates_->setEnabled(false);
  create_missing_->setEnabled(false);
  show_plan(*plan_, true);
  if (!out.backup_path.empty())
    info_->setText(QStringLiteral("Sauvegarde faite avant l’import : %1").arg(qs(out.backup_path)));
  run_->setText(QStringLiteral("Importé"));
  close_->setText(QStringLiteral("Fermer"));
  ctx_.show_toast(qs(out.message));
  // Called only after a successful write, so that the opener can show the new records while this
  // dialog still displays its report.
  if (imported_) imported_();
}

void ImportDialog::duplicate_toggled(QListWidgetItem* item) {
  if (!item || written_ || keep_duplicates_->isChecked()) return;
  const auto line = item->data(Qt::UserRole).value<qulonglong>();
  // Rows that are not duplicates, and the line saying nothing was set aside, carry no line number.
  if (line == 0) return;
  if (item->checkState() == Qt::Checked) kept_lines_.insert(line);
  else kept_lines_.erase(line);
  // The choice takes effect through a new check, which brings kept_lines_ into the plan along with
  // the summary, the list and the "Importer" button.
  preview();
}

void ImportDialog::save_report() {
  if (!plan_) return;
  // written_ goes into the report as well, so the same button serves the preview before an import
  // and the result after it.
  Record args{{"filename", kReportFileName}, {"content", report_csv(*plan_, written_)}};
  call_host_async(this, "save_report_csv", args, [this](const host::CommandResult& r) {
    // The host answers with the path as a string; for any other answer the path stays empty and
    // csv_saved_message() words the outcome from that.
    const std::string path = r.ok && r.answer.is_string() ? r.answer.get<std::string>() : std::string();
    const QString message = qs(r.ok ? reports::csv_saved_message(path) : reports::csv_failed_message(r.error));
    if (r.ok) message_box::inform(this, QStringLiteral("Rapport d’import"), message);
    else message_box::warn(this, QStringLiteral("Rapport d’import"), message);
  });
}

}  // namespace jardinor::ui
