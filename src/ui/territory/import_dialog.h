#pragma once
// "Importer (CSV)": choose a spreadsheet file, correct the columns' fields,
// look at the rows refused or set aside, run the import with its progress,
// then read or save the report.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/kit/dialogs.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QTimer;

namespace jardinor::territory::import {
enum class Target;
struct CsvTable;
struct ImportPlan;
struct ImportOptions;
struct ImportSnapshot;
struct PreparedImport;
}  // namespace jardinor::territory::import

namespace jardinor::ui {

class AppContext;

class ImportDialog : public Overlay {
  Q_OBJECT
 public:
  // `imported` runs after records were written (the screen refreshes).
  ImportDialog(AppContext& ctx, territory::import::Target target, std::function<void()> imported);
  ~ImportDialog() override;
  // Opens the dialog on an import dialog of `target` over the context's window.
  static ImportDialog* open_for(AppContext& ctx, territory::import::Target target, std::function<void()> imported);

  void load_file(const QString& path);  // what choosing a file does
  // Reading, checking or importing is under way (off the interface thread).
  bool busy() const { return busy_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<std::string> current_mapping() const;
  territory::import::ImportOptions current_options() const;
  void start_run();
  void finish_run(const territory::import::ImportSnapshot& snapshot, territory::import::PreparedImport prepared);
  void set_busy(bool busy, bool running_import);
  void duplicate_toggled(QListWidgetItem* item);
  void poll_progress();
  void choose_file();
  void build_mapping();
  void preview();
  void run();
  void save_report();
  void show_plan(const territory::import::ImportPlan& plan, bool written);
  void fit_panel();  // the panel grows with the mapping and the report

  AppContext& ctx_;
  territory::import::Target target_;
  std::function<void()> imported_;
  std::shared_ptr<const territory::import::CsvTable> table_;
  std::unique_ptr<territory::import::ImportPlan> plan_;
  bool written_ = false;
  bool busy_ = false;
  int generation_ = 0;             // a result from an older request is dropped
  int run_attempts_ = 0;           // the store changed while the import was prepared
  std::set<std::size_t> kept_lines_;  // likely duplicates the user keeps
  struct Progress {
    std::atomic<std::size_t> done{0}, total{0};
  };
  std::shared_ptr<Progress> progress_state_;
  QTimer* ticker_;

  QLabel* file_label_;
  QLabel* info_;
  QWidget* mapping_box_;
  QGridLayout* mapping_grid_;
  std::vector<QComboBox*> mapping_choices_;
  QCheckBox* keep_duplicates_;
  QCheckBox* create_missing_;
  QLabel* summary_;
  QListWidget* rows_;
  QProgressBar* progress_;
  QLabel* error_;
  QPushButton* run_;
  QPushButton* report_;
  QPushButton* close_;
};

}  // namespace jardinor::ui
