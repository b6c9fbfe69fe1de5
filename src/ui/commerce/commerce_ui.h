#pragma once
// Small shared pieces of the Stocks, Finances and Récoltes screens.
#include <QColor>
#include <QDate>
#include <QString>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "ui/kit/widgets.h"

class QPlainTextEdit;
class QDateEdit;

namespace jardinor::ui::commerce_ui {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string to_std(const QString& s) { return s.toStdString(); }

inline const QColor badge_green{0xe3, 0xf1, 0xe7};
inline const QColor badge_beige{0xf6, 0xea, 0xd7};  // warning: brown text on beige

std::vector<TileData> tiles_of(const std::vector<commerce::Card>& cards);
QString empty_text(const commerce::EmptyState& state);

// A long free-text field with a placeholder.
QPlainTextEdit* long_text(const QString& value, const QString& placeholder);
// A calendar date field showing dd/MM/yyyy; ISO texts in and out.
QDateEdit* date_field(const std::string& iso);
std::string iso_of(const QDateEdit* field);

// Rows handed to a table: one small record per shown position ({"i", "id",
// "code"}), so a register of tens of thousands of records is never copied to
// be displayed. Cells read the position with `position_of`.
Collection position_rows(const Collection& list, const std::vector<size_t>& positions);
size_t position_of(const Record& row);

}  // namespace jardinor::ui::commerce_ui
