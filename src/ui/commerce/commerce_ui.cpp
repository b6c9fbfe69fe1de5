/*
 * Turns core commerce values into the widgets and table rows of the commerce screens.
 * position_rows and position_of work as a pair: one stores an index into the full list under "i",
 * the other reads it back.
 */
#include "ui/commerce/commerce_ui.h"

#include <QDateEdit>
#include <QPlainTextEdit>

namespace jardinor::ui::commerce_ui {

std::vector<TileData> tiles_of(const std::vector<commerce::Card>& cards) {
  std::vector<TileData> tiles;
  for (const auto& c : cards) tiles.push_back(TileData{qs(c.title), qs(c.value), qs(c.caption), {}});
  return tiles;
}

QString empty_text(const commerce::EmptyState& state) { return qs(state.title) + "\n" + qs(state.text); }

QPlainTextEdit* long_text(const QString& value, const QString& placeholder) {
  auto* t = new QPlainTextEdit(value);
  t->setPlaceholderText(placeholder);
  t->setFixedHeight(70);
  return t;
}

QDateEdit* date_field(const std::string& iso) {
  auto* d = new QDateEdit;
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  QDate date = QDate::fromString(qs(iso), Qt::ISODate);
  // Empty or unreadable ISO text shows today, so iso_of then returns today's date, not an empty
  // text.
  d->setDate(date.isValid() ? date : QDate::currentDate());
  return d;
}

std::string iso_of(const QDateEdit* field) { return to_std(field->date().toString(Qt::ISODate)); }

Collection position_rows(const Collection& list, const std::vector<size_t>& positions) {
  Collection rows;
  rows.reserve(positions.size());
  for (size_t p : positions) {
    Record r = Record::object();
    r["i"] = static_cast<std::uint64_t>(p);
    // A position past the end still gets its row, holding "i" alone.
    if (p < list.size()) {
      r["id"] = text_of(list[p], "id");
      r["code"] = text_of(list[p], "code");
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

size_t position_of(const Record& row) {
  const Record* i = field_of(row, "i");
  // A missing or non-unsigned "i" gives the largest size_t, which fails a check against the list's
  // size.
  return i && i->is_number_unsigned() ? i->get<size_t>() : static_cast<size_t>(-1);
}

}  // namespace jardinor::ui::commerce_ui
