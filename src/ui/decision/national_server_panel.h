#pragma once
// Beside the "Tableau national" when it reads the national server: the
// structures consolidated, when each last sent a package (silent for more
// than 30 days: marked), and the import of packages: several chosen at once,
// imported one after another off the interface thread (each in its own
// transaction), with the progress and each package's outcome.
#include <QWidget>
#include <vector>

#include "national/server_import.h"
#include "national/server_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace jardinor::ui {

class FigureTable;
class PendingWork;
class StatusLine;

class NationalServerPanel : public QWidget {
  Q_OBJECT
 public:
  explicit NationalServerPanel(QWidget* parent = nullptr);
  void set_structures(const std::vector<national::StructureSummary>& structures);

 signals:
  void imported();

 private:
  void choose_packages();
  void import_files(const QStringList& paths);
  struct Batch;
  void started(const Batch& batch, int index);
  void show_outcomes(const Batch& batch);  // the packages done so far
  FigureTable* table_;
  QLabel* silent_note_;
  QPushButton* import_button_;
  StatusLine* status_;
  QProgressBar* progress_;
  FigureTable* results_;
  PendingWork* pending_;
};

// "3 mars 2026" from the server's "2026-03-03 08:00:00+00"; "—" when empty.
QString server_date(const std::string& text);

}  // namespace jardinor::ui
