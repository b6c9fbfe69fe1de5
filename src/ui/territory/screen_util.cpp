/*
 * Turns form texts into record values and back, and fills and reads combo boxes by item data.
 * Input that cannot be read is handed back in a recognisable form, as text for numbers and as
 * nullopt for dates, so the caller decides on the refusal.
 */
#include "ui/territory/screen_util.h"

#include "ui/kit/dialogs.h"

#include <QLabel>
#include <QRegularExpression>
#include <QWidget>
#include <cmath>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

QStringList qlist(const std::vector<std::string>& items) {
  QStringList out;
  for (const auto& i : items) out << qs(i);
  return out;
}

Record number_input(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  std::string typed = ss(t);
  if (auto v = model::parse_number_text(std::string_view(typed))) return *v;
  return typed;
}

QString number_text(const Record& record, const char* field) {
  const Record* v = field_of(record, field);
  if (!v || v->is_null()) return {};
  if (v->is_number()) return qs(model::js_number(v->get<double>()));
  // A field that should hold a number may hold text, which is shown unchanged so the user can
  // correct it.
  if (v->is_string()) return qs(v->get<std::string>());
  return {};
}

std::optional<std::string> date_input(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::string();
  // One-digit days and months pass in the French form but not in the ISO one: "7/3/2025" gives
  // "2025-03-07", "2025-3-7" gives nullopt.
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
  // Must come before the table lookup, which uses m - 1 as its index.
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February has 29 days in 2024 and 2000, but 28 in 1900.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int max = days[m - 1] + (m == 2 && leap ? 1 : 0);
  if (d > max) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(buf);
}

QString date_text(const std::string& iso) {
  if (iso.empty()) return {};
  return qs(model::format_date(iso));
}

QComboBox* make_id_choice(const std::vector<std::pair<QString, QString>>& items, const QString& current) {
  auto* box = new QComboBox;
  for (const auto& [label, value] : items) box->addItem(label, value);
  select_value(box, current);
  return box;
}

QString choice_value(const QComboBox* box) { return box ? box->currentData().toString() : QString(); }

void select_value(QComboBox* box, const QString& value) {
  int i = box->findData(value);
  // An unknown value leaves the selection alone, which in a newly filled box is the first item.
  if (i >= 0) box->setCurrentIndex(i);
}

QColor green_badge() { return theme::green; }

void set_dialog_overline(QWidget* dialog, const QString& overline) {
  // The cast gives null for a widget that is not an Overlay, which is then left unchanged.
  if (auto* o = qobject_cast<Overlay*>(dialog)) o->set_overline(overline);
}

}  // namespace jardinor::ui
