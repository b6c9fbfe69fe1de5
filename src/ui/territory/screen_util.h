#pragma once
// Small conversions shared by the territory and production screens: texts
// between Qt and records, number and date inputs, combo boxes of records.
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "core/model/record.h"

class QWidget;

namespace jardinor::ui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }
QStringList qlist(const std::vector<std::string>& items);

// A number typed in a form: an empty field is 0, "1 250,5" is read as a
// person means it; anything else stays text so that the save checks refuse it.
Record number_input(const QString& text);
// Text of a stored number for an input field ("12.5", "" for nothing).
QString number_text(const Record& record, const char* field);

// Dates are typed as jj/mm/aaaa (or AAAA-MM-JJ). "" for an empty field,
// nullopt when the text is not a real calendar date.
std::optional<std::string> date_input(const QString& text);
QString date_text(const std::string& iso);  // "07/03/2025", "" for nothing

// A combo box whose items carry a record id (or any value) as data.
QComboBox* make_id_choice(const std::vector<std::pair<QString, QString>>& items, const QString& current);
QString choice_value(const QComboBox* box);
void select_value(QComboBox* box, const QString& value);

// The green badge of the registers.
QColor green_badge();

// Sets the overline of an in-window dialog (the kit's confirmation says
// "CONFIRMATION"; some registers name their module there).
void set_dialog_overline(QWidget* dialog, const QString& overline);

}  // namespace jardinor::ui
