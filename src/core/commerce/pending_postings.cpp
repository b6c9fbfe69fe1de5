#include "core/commerce/pending_postings.h"

#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/receipts_journal.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::commerce {
namespace {

// Every read of the treasury or the receipts that follows a change of the
// store first completes a payment interrupted between its writes.
void replay_payments_before_reads() {
  static const bool installed = [] {
    for (const char* key : {keys::finances, keys::encaissements})
      store::Collections::register_reader(key, [](store::KvStore& kv) { recover_receipts_journal(kv); });
    return true;
  }();
  (void)installed;
}

}  // namespace

std::optional<std::string> complete_pending_postings(store::KvStore& kv) {
  replay_payments_before_reads();
  if (auto outcome = recover_production_journal(kv); !outcome.ok) return outcome.error;
  recover_receipts_journal(kv);
  return std::nullopt;
}

}  // namespace jardinor::commerce
