/*
 * Converts between what a person types and what the core stores, for dates, numbers and choices.
 * Dates pass through date_text() for display and date_input() for reading, and DateField only
 * wraps these two. Text that cannot be read is passed on or reported as nullopt, never replaced by
 * a guess.
 */
#include "ui/kit/fields.h"

#include <QComboBox>
#include <QDate>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <cstdio>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "ui/kit/convert.h"

namespace jardinor::ui {

DateField::DateField(const std::string& iso, QWidget* parent) : QLineEdit(parent) {
  setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
  set_iso(iso == "today" ? model::today_iso() : iso);
}

void DateField::set_iso(const std::string& iso) { setText(date_text(iso)); }

std::optional<std::string> DateField::iso() const { return date_input(text()); }

// "31/02/2025" is no real date, so it comes back as typed; an empty field gives "".
std::string DateField::value() const {
  auto d = iso();
  return d ? *d : ss(text().trimmed());
}

QString date_text(const std::string& iso) {
  if (iso.empty()) return {};
  return qs(model::format_date(iso));
}

std::optional<std::string> date_input(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::string();
  // Day and month may have a single digit here, "7/3/2025" giving "2025-03-07"; the ISO form needs
  // both digits.
  static const QRegularExpression french(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)");
  static const QRegularExpression iso(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  int d = 0, m = 0, y = 0;
  if (auto f = french.match(t); f.hasMatch()) {
    d = f.captured(1).toInt();
    m = f.captured(2).toInt();
    y = f.captured(3).toInt();
  } else if (auto i = iso.match(t); i.hasMatch()) {
    y = i.captured(1).toInt();
    m = i.captured(2).toInt();
    d = i.captured(3).toInt();
  } else {
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 is a leap year, so 29/02/2024 passes; 1900 is divisible by 100 but not by 400, so its
  // February ends on the 28th.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = days[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > max) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(buf);
}

namespace {
// Removes plain, narrow no-break and no-break spaces, the last two often coming with pasted French
// numbers. A comma is always the decimal mark: "1,250" becomes "1.250", not 1250.
QString normalised_number(const QString& text) {
  QString t = text.trimmed();
  t.remove(QChar(' '));
  t.remove(QChar(0x202F));
  t.remove(QChar(0x00A0));
  t.replace(QChar(','), QChar('.'));
  return t;
}
}  // namespace

std::optional<double> number_input_value(const QString& text) {
  const QString t = normalised_number(text);
  if (t.isEmpty()) return std::nullopt;
  return model::parse_number_text(std::string_view(ss(t)));
}

// Text that is no number is only trimmed, so its inner spaces and commas reach the core unchanged.
std::string number_text_for_core(const QString& text) {
  return number_input_value(text) ? ss(normalised_number(text)) : ss(text.trimmed());
}

QPlainTextEdit* long_text_field(const QString& value, const QString& placeholder) {
  auto* t = new QPlainTextEdit(value);
  t->setPlaceholderText(placeholder);
  t->setFixedHeight(70);
  return t;
}



Record number_input(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  std::string typed = ss(t);
  if (auto v = model::parse_number_text(std::string_view(typed))) return *v;
  return typed;
}

// A missing or null field, or one that is neither number nor text, gives "".
QString number_text(const Record& record, const char* field) {
  const Record* v = field_of(record, field);
  if (!v || v->is_null()) return {};
  if (v->is_number()) return qs(model::js_number(v->get<double>()));
  if (v->is_string()) return qs(v->get<std::string>());
  return {};
}

QComboBox* make_id_choice(const std::vector<std::pair<QString, QString>>& items, const QString& current) {
  auto* box = new QComboBox;
  for (const auto& [label, value] : items) box->addItem(label, value);
  select_value(box, current);
  return box;
}

QString choice_value(const QComboBox* box) { return box ? box->currentData().toString() : QString(); }

// A value absent from the list leaves the selection as it was; after make_id_choice() that is the
// first item.
void select_value(QComboBox* box, const QString& value) {
  int i = box->findData(value);
  if (i >= 0) box->setCurrentIndex(i);
}

}  // namespace jardinor::ui
