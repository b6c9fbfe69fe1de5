#pragma once
// Parts shared by the crop-care screens: the growth-curve chart (painted from
// the core's geometry), panel tables of ready-made cells, and field helpers.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/list_warning.h"
#include "core/production/growth_curve.h"
#include "ui/kit/record_table.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace jardinor::ui {

class FormDialog;

// Paints a CurveGeometry; shows the two-measures sentence when it cannot draw.
class GrowthCurveWidget : public QWidget {
  Q_OBJECT
 public:
  explicit GrowthCurveWidget(production::CurveGeometry geometry, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  production::CurveGeometry g_;
};
// The chart, or a label with the sentence when there are fewer than two points.
QWidget* growth_curve_view(const production::CurveGeometry& geometry);

// A warning naming a list of cycles in the warning colours. A long one names
// its first cycles and counts the others; its button names them all (and
// back), so the register below stays in view and the screen opens fast.
class ListWarningBox : public QWidget {
  Q_OBJECT
 public:
  // `label_name` is the object name of the label holding the text.
  explicit ListWarningBox(const char* label_name, QWidget* parent = nullptr);
  void show_warning(model::ListWarning warning);  // hidden when it names nothing
  static constexpr std::size_t kNamed = 12;

 private:
  void redraw();
  model::ListWarning warning_;
  bool expanded_ = false;
  QLabel* label_ = nullptr;
  QPushButton* more_ = nullptr;
};

// A panel table whose rows are ready-made cells. Each row carries the `id` of
// the record it shows, handed to the actions.
struct PanelRow {
  std::string id;
  std::vector<Cell> cells;
};
RecordTable* panel_table(const QStringList& headers, std::vector<PanelRow> rows, std::vector<RowAction> actions = {},
                         const QString& empty = {});
// The same table for long panels: `cells(i)` builds row i's cells when the
// row is first drawn. Rows carry `i` and `id`, handed to the actions.
RecordTable* lazy_panel_table(const QStringList& headers, std::vector<std::string> ids,
                              std::function<std::vector<Cell>(size_t)> cells, std::vector<RowAction> actions = {},
                              const QString& empty = {});
size_t panel_row_index(const Record& row);
// The same table over records of a held list (rows point at `positions`;
// actions receive the records themselves).
RecordTable* pointing_panel_table(const QStringList& headers, store::SharedCollection source,
                                  std::vector<size_t> positions, std::function<std::vector<Cell>(const Record&)> cells,
                                  std::vector<RowAction> actions = {}, const QString& empty = {});

QColor hex(const std::string& colour);

// Field helpers for the crop-care forms.
QComboBox* choice_with_ids(const QString& first, const std::vector<std::pair<std::string, std::string>>& items,
                           const std::string& current);
void set_field_visible(FormDialog* form, const QString& key, bool visible);
void set_field_label(FormDialog* form, const QString& key, const QString& label);

}  // namespace jardinor::ui
