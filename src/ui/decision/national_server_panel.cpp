/*
 * Lists what each structure last sent to the national server and imports package files in batches.
 * The chosen paths go into a Batch shared by the importing thread and the window: the thread fills
 * one outcome at a time and queues calls to the interface thread, which redraws from it. The
 * import first waits on NationalSession::when_connected, so a password typed there is known when
 * the thread is given its opener. The import button stays disabled until the batch has ended.
 */
#include "ui/decision/national_server_panel.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "national/server_import.h"
#include "ui/decision/decision_ui.h"
#include "ui/decision/national_session.h"
#include "ui/kit/exports.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/message_box.h"
#include "ui/kit/pending_work.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

// Reads year, month and day by fixed position, so the text must begin with YYYY-MM-DD; the rest is
// ignored. "2026-12-09 07:30" gives 2026, 12 and 9, then months[11], hence "9 décembre 2026".
QString server_date(const std::string& text) {
  if (text.size() < 10) return QStringLiteral("—");
  static const char* months[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                 "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  const int y = std::atoi(text.substr(0, 4).c_str()), m = std::atoi(text.substr(5, 2).c_str()),
            d = std::atoi(text.substr(8, 2).c_str());
  // atoi yields 0 for text that is no number, so an unreadable month also lands here and the text
  // is shown as received.
  if (m < 1 || m > 12) return QString::fromStdString(text);
  return QStringLiteral("%1 %2 %3").arg(d).arg(QString::fromUtf8(months[m - 1])).arg(y);
}

NationalServerPanel::NationalServerPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("nationalServerPanel");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto* card = make_section(QStringLiteral("Structures consolidées"),
                            QStringLiteral("Chaque structure envoie un paquet signé de ses données ; une structure "
                                           "sans paquet depuis plus de 30 jours est signalée."),
                            this);
  table_ = new FigureTable({QStringLiteral("Structure"), QStringLiteral("Région"),
                            QStringLiteral("Dernier paquet (exporté le)"), QStringLiteral("Reçu le"),
                            QStringLiteral("Enregistrements"), QStringLiteral("État")},
                           card);
  table_->setObjectName("structureTable");
  card->body()->addWidget(table_);
  silent_note_ = make_label({}, nullptr, card);
  silent_note_->setObjectName("silentNote");
  silent_note_->setStyleSheet("color:#a85b13; font-weight:700;");
  silent_note_->setWordWrap(true);
  card->body()->addWidget(silent_note_);
  import_button_ = make_button(QStringLiteral("📥 Importer des paquets…"), "primary", card);
  import_button_->setObjectName("importPackage");
  card->body()->addWidget(import_button_, 0, Qt::AlignLeft);
  status_ = new StatusLine(card);
  status_->setObjectName("importStatus");
  card->body()->addWidget(status_);
  progress_ = new QProgressBar(card);
  progress_->setObjectName("importProgress");
  progress_->setFormat(QStringLiteral("%v / %m"));
  progress_->hide();
  card->body()->addWidget(progress_);
  results_ = new FigureTable({QStringLiteral("Paquet"), QStringLiteral("Résultat"), QStringLiteral("Détail")}, card);
  results_->setObjectName("importResults");
  results_->hide();
  card->body()->addWidget(results_);
  pending_ = new PendingWork(this);
  v->addWidget(card);
  connect(import_button_, &QPushButton::clicked, this, &NationalServerPanel::choose_packages);
}

void NationalServerPanel::set_structures(const std::vector<national::StructureSummary>& structures) {
  std::vector<QStringList> rows;
  int silent = 0;
  // Row r of the table stands for structures[r]; the colouring below relies on that order and on
  // column 5 being the state.
  for (const auto& s : structures) {
    rows.push_back({QString::fromStdString(s.nom.empty() ? s.id : s.nom), QString::fromStdString(s.region),
                    server_date(s.exported_at), server_date(s.imported_at), QString::number(s.records),
                    s.silent ? QStringLiteral("⚠️ Silencieuse depuis %1 jours").arg(s.days_silent)
                             : QStringLiteral("À jour")});
    if (s.silent) ++silent;
  }
  table_->set_rows(rows);
  for (int r = 0; r < static_cast<int>(structures.size()); ++r)
    table_->item(r, 5)->setForeground(structures[static_cast<std::size_t>(r)].silent ? QColor(0xa8, 0x5b, 0x13)
                                                                                      : QColor(0x27, 0x73, 0x4e));
  silent_note_->setText(silent ? QStringLiteral("%1 structure(s) sans paquet depuis plus de 30 jours : leurs chiffres "
                                                "datent de leur dernier paquet.")
                                     .arg(silent)
                               : QString());
  silent_note_->setVisible(silent > 0);
}

void NationalServerPanel::choose_packages() {
  message_box::choose_files_to_open(this, QStringLiteral("Importer des paquets de consolidation"),
                                    QStringLiteral("Paquets ZEKORA (*.zekora)"), [this](const QStringList& paths) {
                                      // An empty list starts nothing, so the progress range is
                                      // never 0 to 0, which Qt draws as a busy bar.
                                      if (!paths.isEmpty()) import_files(paths);
                                    });
}

// Written by the importing thread, one outcome after the other; the window
// reads an outcome once told it is there.
struct NationalServerPanel::Batch {
  QStringList paths;
  std::vector<national::ImportOutcome> outcomes;  // one slot per package
  // Slots below this count are complete and may be read; the one at it may still be being written.
  std::atomic<int> done{0};
};

namespace {
// Failed leaves the switch to share the last text with any value outside the list.
QString outcome_text(national::ImportStatus s) {
  switch (s) {
    case national::ImportStatus::Imported: return QStringLiteral("✓ Importé");
    case national::ImportStatus::AlreadyImported: return QStringLiteral("Déjà importé");
    case national::ImportStatus::Refused: return QStringLiteral("Refusé");
    case national::ImportStatus::Failed: break;
  }
  return QStringLiteral("Échec");
}
}  // namespace

void NationalServerPanel::import_files(const QStringList& paths) {
  NationalSession* session = NationalSession::current();
  if (!session) return;
  import_button_->setEnabled(false);
  // Shared ownership keeps the batch alive for the thread and the queued calls even if the panel
  // is destroyed first.
  auto batch = std::make_shared<Batch>();
  batch->paths = paths;
  // All slots exist before the thread starts, so the vector never reallocates while one thread
  // writes and the other reads.
  batch->outcomes.resize(static_cast<std::size_t>(paths.size()));
  progress_->setRange(0, static_cast<int>(paths.size()));
  progress_->setValue(0);
  progress_->show();
  results_->set_rows({});
  results_->show();
  status_->show_success(QStringLiteral("Connexion au serveur national…"));
  pending_->begin();
  // A password the server asks for is asked here, before the packages are read.
  session->when_connected(this, [this, batch, session](const std::string&) {
    // The reason passed to this callback is not used: after a failed connection the batch still
    // runs, and the thread tries to open one itself.
    QPointer<NationalServerPanel> self(this);
    run_off_thread(
        this,
        [self, batch, open = session->opener()] {
          // One connection for the batch, opened again if it was lost; each package in its own transaction.
          std::unique_ptr<national::Connection> c;
          std::string why;
          for (int i = 0; i < static_cast<int>(batch->paths.size()); ++i) {
            QMetaObject::invokeMethod(self, [self, batch, i] { if (self) self->started(*batch, i); }, Qt::QueuedConnection);
            national::ImportOutcome out;
            // True for the first package, after a lost connection and after a failed opening, so
            // the next package gets a fresh try. When opening fails, c stays null and why holds
            // the latest reason for the message.
            if (!c || !c->alive()) {
              auto opened = open();
              c = std::move(opened.connection);
              why = opened.error;
            }
            if (c) out = national::import_package(*c, batch->paths[i].toStdString());
            else
              out.message = "Paquet « " + QFileInfo(batch->paths[i]).fileName().toStdString() + " » non importé : " + why;
            // The outcome is stored before done grows; the reverse order would let the window read
            // a slot still being written.
            batch->outcomes[static_cast<std::size_t>(i)] = std::move(out);
            ++batch->done;
            // Queued because widgets may only be touched on the interface thread; self is tested
            // when the call runs, as the panel may be gone by then.
            QMetaObject::invokeMethod(self, [self, batch] { if (self) self->show_outcomes(*batch); }, Qt::QueuedConnection);
          }
        },
        [this, batch] {
          show_outcomes(*batch);
          int done_ok = 0, already = 0, refused = 0;
          // A status other than Imported and AlreadyImported counts as refused. Of five packages,
          // 3 imported, 1 already there and 1 failed give 3, 1 and 1, and that single failure
          // turns the summary into an error.
          for (const auto& o : batch->outcomes) {
            if (o.status == national::ImportStatus::Imported) ++done_ok;
            else if (o.status == national::ImportStatus::AlreadyImported) ++already;
            else ++refused;
          }
          const QString summary = QStringLiteral("%1 / %2 paquet(s) traité(s) : %3 importé(s), %4 déjà importé(s), "
                                                 "%5 refusé(s) ou en échec.")
                                      .arg(batch->done.load())
                                      .arg(batch->paths.size())
                                      .arg(done_ok)
                                      .arg(already)
                                      .arg(refused);
          if (refused) status_->show_error(summary);
          else status_->show_success(summary);
          import_button_->setEnabled(true);
          // Emitted whatever the outcomes, and before end(), so work started by a directly
          // connected listener is under way before this wait is over.
          emit imported();
          pending_->end();
        });
  });
}

// index counts from 0: the first of four packages reads "Import 1 / 4". The file name is filled in
// last, so a "%1" inside it is not taken for a placeholder.
void NationalServerPanel::started(const Batch& batch, int index) {
  status_->show_success(QStringLiteral("Import %1 / %2 : %3…")
                            .arg(index + 1)
                            .arg(batch.paths.size())
                            .arg(QFileInfo(batch.paths[index]).fileName()));
}

// Rebuilds the whole table each time, so a late call is harmless to the display: queued after
// package 2 but run once 3 are done, it shows 3 rows.
void NationalServerPanel::show_outcomes(const Batch& batch) {
  // Read once, so that the rows, their colours and the progress bar agree while the thread goes on
  // counting.
  const int done = batch.done.load();
  std::vector<QStringList> rows;
  for (int i = 0; i < done; ++i) {
    const auto& o = batch.outcomes[static_cast<std::size_t>(i)];
    rows.push_back({QFileInfo(batch.paths[i]).fileName(), outcome_text(o.status), QString::fromStdString(o.message)});
  }
  results_->set_rows(rows);
  for (int r = 0; r < done; ++r)
    results_->item(r, 1)->setForeground(batch.outcomes[static_cast<std::size_t>(r)].ok() ? QColor(0x27, 0x73, 0x4e)
                                                                                         : QColor(0xb3, 0x41, 0x30));
  progress_->setValue(done);
}

}  // namespace jardinor::ui
