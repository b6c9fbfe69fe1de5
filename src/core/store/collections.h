#pragma once
// Readers and writers of collections, codes, identifiers and timestamps.
// Every operation is synchronous and never throws.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/record.h"
#include "core/store/keys.h"
#include "core/store/kv_store.h"

namespace jardinor::store {

// Strict reader: the objects whose `id` is a text; anything unreadable is empty.
Collection read_collection(const KvStore& kv, std::string_view key);
// The same filter on a list already held.
Collection identified(const Collection& all);

struct CollectionWithStatus {
  Collection lignes;
  bool erreur = false;  // the stored text is not JSON, or not an array
};
CollectionWithStatus read_collection_with_status(const KvStore& kv, std::string_view key);

// Lenient reader: every element of the stored array, as it is.
Collection read_collection_plain(const KvStore& kv, std::string_view key);

// A stored single object (structure, tax settings…): nullopt when absent,
// unreadable or not an object.
std::optional<Record> read_object(const KvStore& kv, std::string_view key);

bool write_collection(KvStore& kv, std::string_view key, const Collection& list);
bool write_object(KvStore& kv, std::string_view key, const Record& object);

// All the keys change, or none of them: on failure every key of the group
// keeps (or gets back) its previous value, an absent key stays absent.
bool write_collections_together(KvStore& kv, const std::vector<std::pair<std::string, const Collection*>>& group);

std::string next_code(const Collection& list, std::string_view prefix);
std::string new_record_id();   // random v4 UUID, lower case
std::string now_timestamp();   // 2026-12-16T08:00:00.000Z, from the process clock

// Posting through a journal: the intended change is written as one object
// under a journal key before the collections; an interrupted posting is
// completed by replaying the journal at the next read.
struct JournalPart {
  std::string collection_key;
  Record record;               // added at the front of the collection
  std::string identity_field;  // "id", or "productionId" for postings
};
enum class ReplayOutcome { NoJournal, Completed, WriteFailed };
// Adds each part to its collection when no record with the same identity is
// there yet, then removes the journal key. Safe to run again after its own
// interruption: it only adds what is missing.
ReplayOutcome replay_journal(KvStore& kv, std::string_view journal_key, const std::vector<JournalPart>& parts);

}  // namespace jardinor::store
