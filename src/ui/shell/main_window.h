#pragma once
// The application window: side bar, header, the current module's screen,
// the notification and the dialogs. It is the AppContext of every screen.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "ui/kit/app_context.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace jardinor::ui {

class SideBar;
class Toast;
class FormDialog;

class MainWindow : public QWidget, public AppContext {
  Q_OBJECT
 public:
  explicit MainWindow(store::KvStore& kv, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs recoveries, reads the structure (each screen reads the held
  // collections it shows, when it opens),
  // starts the after-start requests and shows the dashboard. With
  // `with_splash`, the splash stays 900 ms over the window.
  // `requests` false skips the after-start requests (headless inspection).
  void start(bool with_splash = true, bool requests = true);
  // The interactive start: the window is drawn first (side bar, header,
  // splash); right after its first paint the stored collections are read and
  // parsed on worker threads, then the dashboard is built and the
  // after-start requests begin. `first_painted` and `filled` tell when.
  void start_drawn_first(bool requests = true);

  // AppContext
  store::Collections& collections() override { return collections_; }
  Record structure() override;
  commerce::TaxSettings tax_settings() override;
  std::string let_go_of_store() override;
  bool reopen_store(std::string* error) override;
  void show_toast(const QString& message) override;
  void show_sticky(const QString& message) override;
  void open_module(const QString& id, const QVariantMap& request = {}) override;
  void open_structure_form() override;
  QWidget* dialog_host() override { return this; }
  ShellSignals& signals_() override { return signals_obj_; }
  void restart_interface() override;

  QString current_module() const { return current_; }
  QWidget* current_screen() const { return screen_; }
  SideBar* side_bar() const { return side_bar_; }
  Toast* toast() const { return toast_; }
  QWidget* splash() const { return splash_; }
  QString startup_error() const { return startup_error_; }
  void set_alert_count(int count);
  // Recomputes the badge when a collection changed since the last time.
  void refresh_alert_badge();

 signals:
  void first_painted();
  void filled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void refresh_identity();
  QWidget* build_screen(const QString& id, const QVariantMap& request);
  void show_startup_error(const QString& message);
  // Splash, recoveries and the structure; false when the start stopped.
  bool prepare_start(bool with_splash, bool requests);
  // Every stored collection parsed (several threads) into the store's cache.
  void warm_cache();
  void fill_after_first_paint();

  store::KvStore& kv_;
  ShellSignals signals_obj_;
  store::Collections collections_;
  QString current_;
  QString startup_error_;
  SideBar* side_bar_ = nullptr;
  QLabel* greeting_ = nullptr;
  QLabel* ready_line_ = nullptr;
  QScrollArea* screen_area_ = nullptr;
  QPointer<QWidget> screen_;
  Toast* toast_ = nullptr;
  QPointer<QWidget> splash_;
  bool requests_ = true;
  bool badge_check_pending_ = false;
  bool awaiting_first_paint_ = false;
};

}  // namespace jardinor::ui
