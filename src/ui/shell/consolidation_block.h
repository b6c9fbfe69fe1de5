#pragma once
// Paramètres › Données et sauvegardes: the consolidation package sent to the
// national office. The package is built and written off the interface
// thread, with a progress bar; the message says where it went. A national
// office also sets its server's connection here (never a password).
#include <QFrame>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace jardinor::ui {

class AppContext;

class ConsolidationBlock : public QFrame {
  Q_OBJECT
 public:
  explicit ConsolidationBlock(AppContext& ctx, QWidget* parent = nullptr);
  bool busy() const { return busy_; }

 private:
  void export_now();
  void set_busy(bool busy);
  void save_server();
  AppContext& ctx_;
  QLineEdit* server_;
  QLabel* server_message_;
  QPushButton* button_;
  QProgressBar* progress_;
  QLabel* message_;
  bool busy_ = false;
};

}  // namespace jardinor::ui
