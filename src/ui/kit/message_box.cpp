/*
 * Shows questions, messages and a file chooser without blocking: each function returns at once and
 * the answer comes through a callback. Answers prepared in advance replace the next window, and
 * the last text of a question or message is kept for reading back.
 */
#include "ui/kit/message_box.h"

#include <QFileDialog>
#include <QMessageBox>
#include <optional>

namespace jardinor::ui::message_box {
namespace {
// Serves one box, whichever comes first: inform() and warn() use it up as well as ask_yes_no().
std::optional<bool> g_next_answer;
std::optional<QString> g_next_file;
QString g_last;
}  // namespace

void set_next_answer(bool yes) { g_next_answer = yes; }
void set_next_file_name(const QString& name) { g_next_file = name; }
QString last_message() { return g_last; }

void ask_yes_no(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> done) {
  g_last = text;
  if (g_next_answer) {
    bool answer = *g_next_answer;
    // Cleared before `done` runs, so a second question asked from the callback does not reuse this
    // answer.
    g_next_answer.reset();
    if (done) done(answer);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box->setButtonText(QMessageBox::Yes, QStringLiteral("Oui"));
  box->setButtonText(QMessageBox::No, QStringLiteral("Non"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [box, done](int) {
    // Only a click on "Oui" gives true; closing the box any other way gives false.
    if (done) done(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->open();
}

static void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  // Recorded before the test below, so last_message() is right even when no box appears.
  g_last = text;
  if (g_next_answer) {  // a test has answered in advance: do not show anything
    g_next_answer.reset();
    return;
  }
  auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void inform(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Information, title, text);
}
void warn(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Warning, title, text);
}

// `done` receives the chosen path, or an empty string when the person cancels, so callers must
// test for it.
void choose_file_to_open(QWidget* parent, const QString& caption, const QString& filter,
                         std::function<void(const QString&)> done) {
  if (g_next_file) {
    QString name = *g_next_file;
    g_next_file.reset();
    if (done) done(name);
    return;
  }
  auto* dialog = new QFileDialog(parent, caption, QString(), filter);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done](const QString& f) { if (done) done(f); });
  QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { if (done) done({}); });
  dialog->open();
}

}  // namespace jardinor::ui::message_box
