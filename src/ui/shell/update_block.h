#pragma once
// The update block of the settings screen: installed version, search,
// offer, installation progress (with "Annuler" during the download) and
// messages. It follows any installation of the run, wherever it started.
// A build without update service says so and offers no search.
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
  void follow(UpdateInstallJob* job);
  void show_progress(int percent);
  void show_install_failure(const QString& error);
  void show_cancelled();
  void refresh();

  AppContext& ctx_;
  State state_ = State::None;
  std::optional<UpdateOffer> offer_;
  QString status_text_;
  QPushButton* search_ = nullptr;
  QPushButton* install_;
  QPushButton* cancel_;
  QLabel* offer_text_;
  QLabel* status_;
  QPointer<UpdateInstallJob> job_;
};

}  // namespace jardinor::ui
