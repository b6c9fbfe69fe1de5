#pragma once
// Parts shared by the crop-care screens: the growth-curve chart (painted from
// the core's geometry), the list warning and field helpers. Their panel
// tables are the kit's (panel_table.h).
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/list_warning.h"
#include "core/production/growth_curve.h"
#include "ui/kit/panel_table.h"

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

QColor hex(const std::string& colour);

// Field helpers for the crop-care forms.
QComboBox* choice_with_ids(const QString& first, const std::vector<std::pair<std::string, std::string>>& items,
                           const std::string& current);
void set_field_visible(FormDialog* form, const QString& key, bool visible);
void set_field_label(FormDialog* form, const QString& key, const QString& label);

}  // namespace jardinor::ui
