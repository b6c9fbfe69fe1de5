// Registers this subsystem's module screens with the shell.
#include "ui/commerce/finances_screen.h"
#include "ui/commerce/sales_screen.h"
#include "ui/commerce/stocks_screen.h"
#include "ui/kit/modules.h"
#include "ui/production/harvests_screen.h"

namespace jardinor::ui {

// Ties module ids to factories that build a screen from the context and the request. The harvests
// and sales screens are tied by their own functions, called here, so one call covers the four.
void register_commerce_screens() {
  register_screen(module_id::stocks,
                  [](AppContext& ctx, const QVariantMap& request) { return new StocksScreen(ctx, request); });
  register_screen(module_id::finances,
                  [](AppContext& ctx, const QVariantMap& request) { return new FinancesScreen(ctx, request); });
  register_harvests_screen();
  register_sales_screen();
}

}  // namespace jardinor::ui
