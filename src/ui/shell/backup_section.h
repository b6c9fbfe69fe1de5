#pragma once
// "Données et sauvegardes": last backup, record count, automatic backups,
// backup now, open the folder, restore a file after a confirmation.
#include <QFrame>
#include <memory>

#include "core/store/backup.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace jardinor::ui {

class AppContext;
class TileRow;

class BackupSection : public QFrame {
  Q_OBJECT
 public:
  explicit BackupSection(AppContext& ctx, QWidget* parent = nullptr);
  void refresh();
  bool busy() const { return busy_; }

 private:
  void backup_now();
  void open_folder();
  void choose_file();
  void check_file(const QString& path);
  void show_confirmation(const store::CheckedBackup& checked);
  void restore();
  void set_busy(bool busy);
  void show_message(const QString& text, bool ok);

  AppContext& ctx_;
  TileRow* tiles_;
  QCheckBox* automatic_;
  QPushButton* backup_button_;
  QPushButton* folder_button_;
  QPushButton* restore_button_;
  QFrame* confirm_box_;
  QLabel* confirm_lines_;
  QLabel* confirm_warning_;
  QPushButton* confirm_cancel_;
  QPushButton* confirm_ok_;
  QLabel* message_;
  std::shared_ptr<store::CheckedBackup> pending_;
  bool busy_ = false;
};

}  // namespace jardinor::ui
