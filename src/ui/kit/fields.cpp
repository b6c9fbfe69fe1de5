#include "ui/kit/fields.h"

#include <QComboBox>
#include <QDate>
#include <QPlainTextEdit>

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

std::string DateField::value() const {
  auto d = iso();
  return d ? *d : ss(text().trimmed());
}

QString date_text(const std::string& iso) {
  QDate d = QDate::fromString(qs(iso), Qt::ISODate);
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : qs(iso);
}

std::optional<std::string> date_input(const QString& typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return std::string();
  QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
  if (!d.isValid() && t.size() == 10) d = QDate::fromString(t, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return ss(d.toString(Qt::ISODate));
}

namespace {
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

std::string number_text_for_core(const QString& text) {
  return number_input_value(text) ? ss(normalised_number(text)) : ss(text.trimmed());
}

QPlainTextEdit* long_text_field(const QString& value, const QString& placeholder) {
  auto* t = new QPlainTextEdit(value);
  t->setPlaceholderText(placeholder);
  t->setFixedHeight(70);
  return t;
}

QComboBox* id_choice(const std::vector<std::pair<QString, QString>>& items, const QString& current) {
  auto* box = new QComboBox;
  for (const auto& [label, value] : items) box->addItem(label, value);
  const int i = box->findData(current);
  if (i >= 0) box->setCurrentIndex(i);
  return box;
}

QString chosen_id(const QComboBox* box) { return box->currentData().toString(); }

}  // namespace jardinor::ui
