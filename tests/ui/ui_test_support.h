#pragma once
// Helpers for screen tests: a real store in a temporary folder and the real
// window started on it, offscreen.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/store/collections.h"
#include "core/store/kv_store.h"
#include "ui/kit/message_box.h"
#include "ui/kit/text_dump.h"
#include "ui/shell/main_window.h"

namespace jardinor::testing {

struct WindowFixture {
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;

  // Backups and reports go to the user's folders: point them at the test's own folder.
  WindowFixture() {
    qputenv("HOME", dir.path().toUtf8());
    QDir(dir.path()).mkpath("Documents");
    QDir(dir.path()).mkpath("Downloads");
    open_store();
  }
  void open_store() {
    window.reset();
    kv.reset();
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
  }
  // Starts the window as the application does (without the splash delay).
  ui::MainWindow& start(bool splash = false) {
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(splash);
    window->show();
    QApplication::processEvents();
    return *window;
  }
  void restart() {
    open_store();
    start();
  }
  QStringList texts() const { return ui::dump_texts(window.get()); }
  template <class T>
  T* find(const QString& name) const { return window->findChild<T*>(name); }
};

}  // namespace jardinor::testing
