/*
 * Declares a navigation column that reports clicks by signal and is told from outside which entry
 * is current and how many alerts to show.
 */
#pragma once
// The side bar: logo, "Structure active", one button per module, version.
#include <QPushButton>
#include <QWidget>
#include <map>

class QLabel;

namespace jardinor::ui {

class ModuleButton : public QPushButton {
  Q_OBJECT
 public:
  ModuleButton(const QString& id, const QString& symbol, const QString& label, const QString& description,
               QWidget* parent = nullptr);
  void set_badge(int count);  // shown only above 0
  void set_current(bool current);
  QString module_id() const { return id_; }
  QLabel* badge() const { return badge_; }

 private:
  QString id_;
  QLabel* badge_;
};

class SideBar : public QWidget {
  Q_OBJECT
 public:
  explicit SideBar(QWidget* parent = nullptr);
  void set_structure_name(const QString& name);
  void set_current(const QString& module_id);
  void set_alert_count(int count);
  // Null when no button has this id. The button still belongs to the bar.
  ModuleButton* button(const QString& module_id) const;

 signals:
  void module_clicked(const QString& module_id);

 private:
  QLabel* structure_name_;
  // Keyed by module id. The pointers do not own: Qt deletes the buttons with their parent.
  std::map<QString, ModuleButton*> buttons_;
};

}  // namespace jardinor::ui
