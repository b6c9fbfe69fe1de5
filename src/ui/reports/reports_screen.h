#pragma once
// "Rapports": fifteen ready-made reports, each exported as a PDF or a CSV
// file off the interface thread, the outcome in a message box.
#include <QWidget>
#include <memory>

#include "core/reports/report_catalogue.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace jardinor::ui {

class AppContext;

class ReportsScreen : public QWidget {
  Q_OBJECT
 public:
  ReportsScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  // Exports report `index` (card order); `pdf` false writes the CSV.
  void export_report(std::size_t index, bool pdf);
  bool exporting() const { return running_ > 0; }

 signals:
  void export_finished(bool ok);

 private:
  void set_busy(const QString& what);
  AppContext& ctx_;
  reports::ReportSources sources_;
  reports::SharedValues values_;
  QProgressBar* progress_;
  QLabel* progress_label_;
  int running_ = 0;
};

}  // namespace jardinor::ui
