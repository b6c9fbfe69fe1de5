#pragma once
// Putting a harvest into stock: a new stock line, its entry movement and the
// posting in the entry register, written under the production journal so
// that an interruption between the writes is completed at the next start and
// the harvest is never entered twice.
#include <optional>
#include <string>
#include <string_view>

#include "core/commerce/actions.h"
#include "core/commerce/receipts_journal.h"
#include "core/commerce/stocks.h"
#include "core/model/record.h"
#include "core/production/harvests.h"
#include "core/store/kv_store.h"

namespace jardinor::commerce {

inline constexpr const char* kJournalInvalid = "Journal de production invalide";
inline constexpr const char* kRegisterUnreadable = "Registre des entrées de production illisible : ne pas poursuivre";
inline constexpr const char* kEntryConflict = "Conflit d'entrée en stock";
inline constexpr const char* kEntryIncomplete = "Enregistrement incomplet : ne recommencez pas, redémarrez pour reprise";

// Whether the screen offers "+ Entrer en stock": not in stock, not within
// the waiting period, not "Écart de tri".
bool can_offer_stock_entry(const Record& harvest, const Collection& entrees, const Collection& protection);

// The whole entry on the held collections, checks in their order. On success
// the held stock lines, movements and entry register are the lists just
// written; on any refusal or failure they are left as they were.
ActionResult enter_harvest_into_stock(store::Collections& data, std::string_view harvest_id);

// Start-up recovery: runs before the harvests, the entry register, the stock
// lines and the movements are first read. Adds only what the pending entry
// still lacks, then removes the journal; running it again after its own
// interruption completes the same entry once. On an error nothing is
// written, the journal stays for a person to examine, and the application
// must not open its screens.
RecoveryOutcome recover_production_journal(store::KvStore& kv);

// The entry register as stored; nullopt when its text cannot be read as a list.
std::optional<Collection> read_entry_register(const store::KvStore& kv);

}  // namespace jardinor::commerce
