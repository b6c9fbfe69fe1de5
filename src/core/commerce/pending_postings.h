#pragma once
// The two postings written under a journal (a harvest put into stock, a
// payment with its treasury receipt) are completed here when an interruption
// left them half-written: once when a store is opened, before anything reads
// it, and again before each later read of the treasury or the receipts.
#include <optional>
#include <string>

#include "core/store/kv_store.h"

namespace jardinor::commerce {

// Completes what is pending, harvest entry first. A harvest entry that cannot
// be completed stops the start: its French reason is returned and nothing is
// written. A payment that cannot be completed stays pending (every new
// payment is refused meanwhile) and does not stop the start.
std::optional<std::string> complete_pending_postings(store::KvStore& kv);

}  // namespace jardinor::commerce
