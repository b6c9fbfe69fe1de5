#pragma once
// What every module screen receives from the shell: the held collections
// (the one way to the store), the notification, navigation and the window
// that hosts dialogs.
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/model/record.h"
#include "core/store/held.h"

class QWidget;

namespace jardinor::commerce {
struct TaxSettings;
}

namespace jardinor::ui {

// Signals of the shell a screen may follow while it is open.
class ShellSignals : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void structure_changed();
};

class AppContext {
 public:
  virtual ~AppContext() = default;
  // The held collections by store key: `get(key)` and `object(key)` to read,
  // `commit(changes)` to write, through each register's core actions.
  virtual store::Collections& collections() = 0;
  // The structure record and the tax settings as stored.
  virtual Record structure() = 0;
  virtual commerce::TaxSettings tax_settings() = 0;
  // A restore replaces the store file: the window lets go of it first (every
  // write refused until reopen_store). Returns why it cannot ("" when done):
  // a window opened read-only restores nothing over another program's data.
  virtual std::string let_go_of_store() = 0;
  // Opens the store file again, as it now is. False with a French message.
  virtual bool reopen_store(std::string* error) = 0;
  virtual void show_toast(const QString& message) = 0;   // "✓ …", hidden after 2.6 s or 4.5 s
  virtual void show_sticky(const QString& message) = 0;  // no ✓, stays until clicked or replaced
  // `request` lets a shortcut open a screen on a given form, e.g. {"form":"new"}.
  virtual void open_module(const QString& id, const QVariantMap& request = {}) = 0;
  virtual void open_structure_form() = 0;
  virtual QWidget* dialog_host() = 0;  // dialogs float over this widget
  virtual ShellSignals& signals_() = 0;
  // Rebuilds the whole interface from the store (after a restore): nothing
  // held in memory survives.
  virtual void restart_interface() = 0;
};

}  // namespace jardinor::ui
