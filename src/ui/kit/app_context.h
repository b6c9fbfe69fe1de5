#pragma once
// What every module screen receives from the shell: the store, the held
// collections, the notification, navigation and the window that hosts dialogs.
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/model/record.h"
#include "core/store/held.h"
#include "core/store/kv_store.h"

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
  virtual store::KvStore& kv() = 0;
  // The held collections by store key: `get(key)` to read, `commit(changes)`
  // to write. New registers use only this (through their core actions).
  virtual store::Collections& collections() = 0;
  virtual const Record& structure() const = 0;
  // The tax settings, read at start-up; their dialog replaces them only
  // after the store accepted the change, and the next sale uses them.
  virtual commerce::TaxSettings& tax_settings() = 0;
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
