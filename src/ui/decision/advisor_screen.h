#pragma once
// "Conseiller Intelligent": every alert with its standard action, plus the
// adviser's own rules over the quality, logistics and processing registers.
#include <QWidget>
#include <vector>

#include "core/decision/advice.h"
#include "core/model/record.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace jardinor::ui {

class AppContext;
class TileRow;

class AdvisorScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdvisorScreen(AppContext& ctx, QWidget* parent = nullptr);

 private:
  void read_registers();
  void redraw();

  AppContext& ctx_;
  Collection qualite_, logistique_, transformation_;
  bool unreadable_[3] = {false, false, false};
  std::vector<decision::Advice> items_;
  TileRow* tiles_;
  QLabel* warning_;
  QComboBox* priority_;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cards_area_;
  QWidget* sources_ = nullptr;
  QVBoxLayout* sources_area_;
};

}  // namespace jardinor::ui
