// Registers this subsystem's module screens with the shell, and the start-up
// completion of the two journals.
#include <optional>

#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/receipts_journal.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "ui/commerce/finances_screen.h"
#include "ui/commerce/sales_screen.h"
#include "ui/commerce/stocks_screen.h"
#include "ui/kit/modules.h"
#include "ui/production/harvests_screen.h"

namespace jardinor::ui {

void register_commerce_screens() {
  // A harvest entry interrupted between its writes is completed before the
  // shell first reads the harvests, the entry register and the stock; if it
  // cannot be, the start stops with the reason.
  register_recovery_step([](store::KvStore& kv) -> std::optional<QString> {
    auto outcome = commerce::recover_production_journal(kv);
    if (!outcome.ok) return QString::fromStdString(outcome.error);
    return std::nullopt;
  });
  // A payment interrupted between its two writes is completed before the
  // treasury is first read; a journal that cannot be completed stays, and
  // every new payment is refused until someone deals with it.
  register_recovery_step([](store::KvStore& kv) -> std::optional<QString> {
    commerce::recover_receipts_journal(kv);
    return std::nullopt;
  });
  // Every read of the treasury or the receipts that follows a change first
  // completes a payment interrupted between its writes.
  for (const char* key : {keys::finances, keys::encaissements})
    store::Collections::register_reader(key, [](store::KvStore& kv) { commerce::recover_receipts_journal(kv); });
  register_screen(module_id::stocks,
                  [](AppContext& ctx, const QVariantMap& request) { return new StocksScreen(ctx, request); });
  register_screen(module_id::finances,
                  [](AppContext& ctx, const QVariantMap& request) { return new FinancesScreen(ctx, request); });
  register_harvests_screen();
  register_sales_screen();
}

}  // namespace jardinor::ui
