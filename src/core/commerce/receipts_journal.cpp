/*
 * Completes an interrupted payment from its journal and reads the valid receipts. The replay
 * checks the journal, loads both stored lists, adds the records that are absent and removes the
 * journal in the same commit. read_receipts runs that replay first and returns nothing when it
 * fails.
 */
#include "core/commerce/receipts_journal.h"

#include "core/commerce/actions.h"
#include "core/commerce/receipts.h"
#include "core/commerce/taxes.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"

namespace jardinor::commerce {
namespace {

constexpr const char* kInvalidJournal = "Journal d'encaissement invalide : intervention requise";
constexpr const char* kInvalidRegister = "Registre invalide : reprise interrompue";
constexpr const char* kWriteFailed = "Reprise de l'encaissement impossible : espace local indisponible";

}  // namespace

RecoveryOutcome recover_receipts_journal(store::KvStore& kv) {
  auto text = kv.get(keys::journalEncaissement);
  if (!text) return {};
  auto journal = store::parse_json(*text);
  const Record* paiement = journal ? field_of(*journal, "paiement") : nullptr;
  const Record* operation = journal ? field_of(*journal, "operation") : nullptr;
  if (!paiement || !operation || !paiement->is_object() || !operation->is_object()) return {false, kInvalidJournal};
  const std::string receipt_id = text_of(*paiement, "id");
  const std::string operation_id = text_of(*operation, "id");
  // Both records need an id, and the receipt must name this very operation; otherwise unrelated
  // records could be added as one payment.
  if (receipt_id.empty() || operation_id.empty() || text_of(*paiement, "financeId") != operation_id)
    return {false, kInvalidJournal};

  auto receipts = read_list_checked(kv, keys::encaissements, false);
  auto finances = read_list_checked(kv, keys::finances, false);
  // Both lists must be readable before either is touched, because each change rewrites its whole
  // list.
  if (!receipts || !finances) return {false, kInvalidRegister};

  // What is missing, and the journal's removal, in one transaction.
  std::vector<store::Change> changes;
  // Looking up by id makes the replay repeatable: if the receipt is stored but its operation is
  // not, only the operation is added; if both are there, only the journal goes.
  if (!find_by(*receipts, "id", receipt_id)) {
    receipts->insert(receipts->begin(), *paiement);
    changes.push_back(store::change(keys::encaissements, std::move(*receipts)));
  }
  if (!find_by(*finances, "id", operation_id)) {
    finances->insert(finances->begin(), *operation);
    changes.push_back(store::change(keys::finances, std::move(*finances)));
  }
  changes.push_back(store::removal(keys::journalEncaissement));
  if (!store::commit(kv, changes)) return {false, kWriteFailed};
  return {};
}

Collection read_receipts(store::KvStore& kv) {
  if (!recover_receipts_journal(kv).ok) return {};
  auto list = read_list_checked(kv, keys::encaissements, false);
  if (!list) return {};
  Collection out;
  out.reserve(list->size());
  const Collection& all = *list;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (is_valid_receipt(all[i])) out.append_from(all, i);
  return out;
}

}  // namespace jardinor::commerce
