#pragma once
// "Paramètres": the structure's identity, general preferences, data and
// backups, and the application block.
#include <QWidget>

namespace jardinor::ui {

class AppContext;
class TileRow;
class BackupSection;

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsScreen(AppContext& ctx, QWidget* parent = nullptr);
  BackupSection* backups() const { return backups_; }

 private:
  void refresh_structure();
  QWidget* identity_tiles();
  AppContext& ctx_;
  TileRow* structure_tiles_;
  BackupSection* backups_;
};

}  // namespace jardinor::ui
