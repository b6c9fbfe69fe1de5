#pragma once
// The update block of the settings screen: installed version, search,
// offer, installation progress and messages.
#include <QFrame>
#include <QPointer>
#include <optional>

#include "ui/shell/update_service.h"

class QLabel;
class QPushButton;

namespace jardinor::ui {

class UpdateBlock : public QFrame {
  Q_OBJECT
 public:
  enum class State { None, Searching, UpToDate, Offered, Installing, Error };
  explicit UpdateBlock(AppContext& ctx, QWidget* parent = nullptr);
  State state() const { return state_; }

 private:
  void search();
  void install();
  void show_progress(int percent);
  void show_install_failure(const QString& error);
  void refresh();

  AppContext& ctx_;
  State state_ = State::None;
  std::optional<UpdateOffer> offer_;
  QString status_text_;
  QPushButton* search_ = nullptr;
  QPushButton* install_;
  QLabel* offer_text_;
  QLabel* status_;
  QPointer<UpdateInstallJob> job_;
};

}  // namespace jardinor::ui
