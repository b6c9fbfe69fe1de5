#pragma once
// Form fields every register uses. Values go to the core as typed texts: the
// core's checks decide, in their order and with their messages, what is
// acceptable — a field never refuses on its own.
#include <QLineEdit>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/record.h"

class QComboBox;
class QPlainTextEdit;

namespace jardinor::ui {

// A date typed as jj/mm/aaaa (AAAA-MM-JJ accepted). Starts on `iso`, or on the
// application's today (so `--today` holds everywhere) when `iso` is "today".
class DateField : public QLineEdit {
  Q_OBJECT
 public:
  explicit DateField(const std::string& iso = "today", QWidget* parent = nullptr);
  // "" when empty, the ISO date when it is a real calendar date, nullopt otherwise.
  std::optional<std::string> iso() const;
  // The ISO date, or the text as typed (so the core's date check refuses it).
  std::string value() const;
  void set_iso(const std::string& iso);
};

// "07/03/2025" for "2025-03-07"; "" for nothing; other texts as they are.
QString date_text(const std::string& iso);
// A typed date: "" for nothing, the ISO date for a real date, nullopt otherwise.
std::optional<std::string> date_input(const QString& text);

// A number as a person types it: French decimal comma and grouping spaces
// accepted ("1 250,5"); nullopt when it is not a number ("" is nullopt too).
std::optional<double> number_input_value(const QString& text);
// The typed text normalised for the core ("1 250,5" → "1250.5"); other texts unchanged.
std::string number_text_for_core(const QString& text);

// A long free text with a placeholder.
QPlainTextEdit* long_text_field(const QString& value, const QString& placeholder = {});

// A number typed in a form: an empty field is 0, "1 250,5" is read as a
// person means it; anything else stays text so that the save checks refuse it.
Record number_input(const QString& text);
// Text of a stored number for an input field ("12.5", "" for nothing).
QString number_text(const Record& record, const char* field);

// A choice whose items carry a value (a record id) as data.
QComboBox* make_id_choice(const std::vector<std::pair<QString, QString>>& items, const QString& current);
QString choice_value(const QComboBox* box);
void select_value(QComboBox* box, const QString& value);

}  // namespace jardinor::ui
