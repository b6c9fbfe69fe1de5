#pragma once
// Completion of a payment interrupted between its two writes: the receipt and
// its protected treasury receipt are written under a journal, and the journal
// is replayed whenever the receipts or the finance list are read.
#include <string>

#include "core/model/record.h"
#include "core/store/kv_store.h"

namespace jardinor::commerce {

struct RecoveryOutcome {
  bool ok = true;     // nothing pending any more (or nothing was pending)
  std::string error;  // French message when the journal stays in place
};

// Adds to `encaissements` and `finances` whatever part of the pending payment
// is missing, then removes the journal. Writes nothing, and keeps the
// journal, when the journal is invalid or either collection is unreadable.
RecoveryOutcome recover_receipts_journal(store::KvStore& kv);

// The receipts after the recovery: only those with a text `id`, `venteId`,
// `financeId` and a whole positive `montant`. Empty when the recovery fails
// or the stored text cannot be read.
Collection read_receipts(store::KvStore& kv);

}  // namespace jardinor::commerce
