/*
 * Opens message boxes, file choosers and a password prompt without blocking, and passes the result
 * to a callback. Each entry point first looks at an answer prepared in the variables below; if
 * there is one, it is used up and no window opens. In that case the callback runs before the
 * function returns, otherwise later from the event loop, so callers must cope with both orders.
 * The state is plain globals without locking, for use from the interface thread.
 */
#include "ui/kit/message_box.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <deque>
#include <optional>

namespace jardinor::ui::message_box {
namespace {
// An empty optional means that nothing is prepared and a real box opens. A prepared false is still
// an answer.
std::optional<bool> g_next_answer;
std::optional<QStringList> g_next_files;
QString g_last;
// A queue, unlike the single slots above: each prompt takes the front element. An element holding
// nothing stands for a cancelled prompt, while an empty queue means no answer is prepared.
std::deque<std::optional<QString>> g_passwords;
}  // namespace

void set_next_answer(bool yes) { g_next_answer = yes; }
// An empty name becomes an empty list, which plays a cancelled chooser; the optional itself is
// still set, so no real dialog opens.
void set_next_file_name(const QString& name) { g_next_files = name.isEmpty() ? QStringList() : QStringList{name}; }
void set_next_file_names(const QStringList& names) { g_next_files = names; }
void queue_password_answer(std::optional<QString> typed) { g_passwords.push_back(std::move(typed)); }
QString last_message() { return g_last; }

void ask_yes_no(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> done) {
  g_last = text;
  if (g_next_answer) {
    bool answer = *g_next_answer;
    // Cleared before the callback runs, so a second question asked from inside it does not receive
    // the same answer.
    g_next_answer.reset();
    if (done) done(answer);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box->setButtonText(QMessageBox::Yes, QStringLiteral("Oui"));
  box->setButtonText(QMessageBox::No, QStringLiteral("Non"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Anything but the Yes button counts as a no, including closing the box. The box is the
  // connection's context, so the callback cannot fire after the box is destroyed.
  QObject::connect(box, &QMessageBox::finished, box, [box, done](int) {
    if (done) done(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->open();
}

static void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  g_last = text;
  // The prepared answer is shared with ask_yes_no: a notice shown first uses it up, and a question
  // that follows would then open for real.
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

static void choose(QWidget* parent, const QString& caption, const QString& filter, QFileDialog::FileMode mode,
                   std::function<void(const QStringList&)> done) {
  if (g_next_files) {
    QStringList names = *g_next_files;
    g_next_files.reset();
    if (done) done(names);
    return;
  }
  auto* dialog = new QFileDialog(parent, caption, QString(), filter);
  dialog->setFileMode(mode);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [done](const QStringList& f) { if (done) done(f); });
  // Cancelling reports an empty list, so the caller hears back on this path too and can tell it
  // from a choice.
  QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { if (done) done({}); });
  dialog->open();
}

void choose_files_to_open(QWidget* parent, const QString& caption, const QString& filter,
                          std::function<void(const QStringList&)> done) {
  choose(parent, caption, filter, QFileDialog::ExistingFiles, std::move(done));
}

void choose_file_to_open(QWidget* parent, const QString& caption, const QString& filter,
                         std::function<void(const QString&)> done) {
  // Reduces the list to one name: an empty list becomes an empty string, and of several prepared
  // names only the first is passed on.
  choose(parent, caption, filter, QFileDialog::ExistingFile, [done](const QStringList& names) {
    if (done) done(names.isEmpty() ? QString() : names.front());
  });
}

void ask_password(QWidget* parent, const QString& title, const QString& text,
                  std::function<void(std::optional<QString>)> done) {
  g_last = text;
  if (!g_passwords.empty()) {
    auto typed = std::move(g_passwords.front());
    g_passwords.pop_front();
    if (done) done(std::move(typed));
    return;
  }
  // Without a screen, a question would wait for ever.
  if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
      QGuiApplication::platformName() == QLatin1String("minimal")) {
    if (done) done(std::nullopt);
    return;
  }
  auto* dialog = new QInputDialog(parent);
  dialog->setWindowTitle(title);
  dialog->setLabelText(text);
  dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setOkButtonText(QStringLiteral("Se connecter"));
  dialog->setCancelButtonText(QStringLiteral("Annuler"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Accepting with an empty field gives an empty string, which differs from the missing value
  // given on cancel.
  QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, done](int result) {
    if (done) done(result == QDialog::Accepted ? std::optional<QString>(dialog->textValue()) : std::nullopt);
  });
  dialog->open();
}

}  // namespace jardinor::ui::message_box
