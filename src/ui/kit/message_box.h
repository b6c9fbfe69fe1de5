#pragma once
// System message boxes and file choosers, through one wrapper: they open
// without blocking, and tests answer them in advance instead of clicking.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace jardinor::ui::message_box {

// The simple yes/no confirmation box; `done(true)` only on "Oui".
void ask_yes_no(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> done);
void inform(QWidget* parent, const QString& title, const QString& text);
void warn(QWidget* parent, const QString& title, const QString& text);
// File chooser for opening a file; an empty name means cancelled.
void choose_file_to_open(QWidget* parent, const QString& caption, const QString& filter,
                         std::function<void(const QString&)> done);
// The same, several files at once; an empty list means cancelled.
void choose_files_to_open(QWidget* parent, const QString& caption, const QString& filter,
                          std::function<void(const QStringList&)> done);
// A password typed hidden; `done` gets nothing on "Annuler", or at once when
// no one can answer (a window-less run). Nothing is kept here.
void ask_password(QWidget* parent, const QString& title, const QString& text,
                  std::function<void(std::optional<QString>)> done);

// Test hooks: the next question is answered at once with this value, the
// next file chooser returns this name; informations are recorded.
void set_next_answer(bool yes);
void set_next_file_name(const QString& name);
void set_next_file_names(const QStringList& names);
// The next password questions are answered in turn with these (nothing: "Annuler").
void queue_password_answer(std::optional<QString> typed);
QString last_message();  // the text of the last box shown (or answered)

}  // namespace jardinor::ui::message_box
