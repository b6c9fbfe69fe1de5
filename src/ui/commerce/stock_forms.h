#pragma once
// The stock line form and the movement form. The Stocks screen opens them,
// and so does the fertilisation screen (an input line, "Entrée / sortie").
#include <QString>
#include <functional>

#include "core/commerce/stocks.h"

namespace jardinor::ui {

class AppContext;

// Works on the shell's stock lines and movements; `done` runs after a change
// was stored (the form has closed and the notification is shown).
void open_stock_form(AppContext& ctx, const commerce::StockForm& initial, const QString& editing_id,
                     std::function<void()> done);
void open_movement_form(AppContext& ctx, const QString& line_id, std::function<void()> done);
// Asks, then deletes a line that has no movement.
void confirm_stock_deletion(AppContext& ctx, const QString& line_id, std::function<void()> done);

}  // namespace jardinor::ui
