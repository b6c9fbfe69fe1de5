#pragma once
// "Importer (CSV)": choose a spreadsheet file, correct the columns' fields,
// look at the rows refused or set aside, run the import with its progress,
// then read or save the report.
#include <functional>
#include <memory>
#include <vector>

#include "ui/kit/dialogs.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QListWidget;
class QProgressBar;

namespace jardinor::territory::import {
enum class Target;
struct CsvTable;
struct ImportPlan;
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

 private:
  void choose_file();
  void build_mapping();
  void preview();
  void run();
  void save_report();
  void show_plan(const territory::import::ImportPlan& plan, bool written);
  void set_progress(std::size_t done, std::size_t total);
  void fit_panel();  // the panel grows with the mapping and the report

  AppContext& ctx_;
  territory::import::Target target_;
  std::function<void()> imported_;
  std::unique_ptr<territory::import::CsvTable> table_;
  std::unique_ptr<territory::import::ImportPlan> plan_;
  bool written_ = false;

  QLabel* file_label_;
  QLabel* info_;
  QWidget* mapping_box_;
  QGridLayout* mapping_grid_;
  std::vector<QComboBox*> mapping_choices_;
  QCheckBox* keep_duplicates_;
  QLabel* summary_;
  QListWidget* rows_;
  QProgressBar* progress_;
  QLabel* error_;
  QPushButton* run_;
  QPushButton* report_;
  QPushButton* close_;
};

}  // namespace jardinor::ui
