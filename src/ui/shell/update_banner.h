#pragma once
// The banner over every screen that offers a new version: "Plus tard" hides
// it for this run, "Installer maintenant" shows the download's progress with
// "Annuler" until the download ends. While it shows an offer, it also
// follows an installation started from the settings screen.
#include <QFrame>
#include <QPointer>
#include <optional>

#include "ui/shell/update_service.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace jardinor::ui {

// The shell's update check waits this long after start.
inline constexpr int kUpdateCheckDelayMs = 4000;

class UpdateBanner : public QFrame {
  Q_OBJECT
 public:
  explicit UpdateBanner(AppContext& ctx, QWidget* parent = nullptr);

  // Looks for an update now (the shell calls it four seconds after start).
  // A failure shows nothing.
  void check_now();
  // Shows the banner for this offer unless "Plus tard" was pressed in this run.
  void show_offer(const UpdateOffer& offer);
  bool dismissed() const { return dismissed_; }

 private:
  void install();
  void follow(UpdateInstallJob* job);
  void show_progress(int percent);
  void show_failure(const QString& error);
  void show_cancelled();

  AppContext& ctx_;
  std::optional<UpdateOffer> offer_;
  bool dismissed_ = false;
  bool installing_ = false;
  QLabel* title_;
  QLabel* line_;
  QLabel* error_;
  QPushButton* later_;
  QPushButton* install_;
  QPushButton* cancel_;
  QProgressBar* bar_;
  QPointer<UpdateInstallJob> job_;
};

}  // namespace jardinor::ui
