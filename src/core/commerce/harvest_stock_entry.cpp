/*
 * Brings a harvest into stock as three linked records: a stock line, its movement and a posting
 * that ties both to the harvest. They go into a journal before any list is changed, and the
 * journal is removed last. If the work stops in between, recover_production_journal adds what is
 * lacking from that journal. While a journal is pending no new entry can start, so the recovery
 * has to run first. The caller's in-memory books follow only after all the writes have succeeded.
 */
#include "core/commerce/harvest_stock_entry.h"

#include "core/store/held.h"

#include <cmath>

#include "core/model/dates.h"
#include "core/store/collections.h"
#include "core/store/json_codec.h"

namespace jardinor::commerce {
namespace {

constexpr const char* kStockUnreadable = "Stocks illisibles : entrée en stock refusée";
constexpr const char* kRecoveryStockUnreadable = "Stocks illisibles : reprise de l'entrée en stock interrompue";
constexpr const char* kRecoveryWriteFailed = "Reprise de l'entrée en stock impossible : espace local indisponible";

// Takes the list by value so that a caller done with it can move it in without a copy.
Collection with_front(const Record& first, Collection rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

}  // namespace

std::optional<Collection> read_entry_register(const store::KvStore& kv) {
  return read_list_checked(kv, keys::productionEntrees, false);
}

// An empty end date means that no waiting period stands in the way. The answer rests on the copies
// passed in; the entry itself checks the stored register again.
bool can_offer_stock_entry(const Record& harvest, const Collection& entrees, const Collection& protection) {
  return !production::is_in_stock(harvest, entrees) && production::harvest_dar_end(harvest, protection).empty() &&
         production::harvest_quality(harvest) != "Écart de tri";
}

namespace {

// A stored list as the store last parsed it, without copying it: nullopt
// when its text is not JSON or not an array; an absent key or an empty text
// is the empty list.
struct StoredList {
  // Shared ownership keeps this parse alive after the key has been rewritten, which the entry
  // relies on when it updates the in-memory copies.
  std::shared_ptr<const store::KvStore::Parsed> parsed;
  const Collection& items() const {
    // Static because items() returns a reference, which has to outlive the call.
    static const Collection empty;
    return parsed->is_list() ? *parsed->list : empty;
  }
};
std::optional<StoredList> stored_list(const store::KvStore& kv, std::string_view key) {
  // Text that is not JSON and JSON that is not an array are both refused, so that damaged data is
  // not mistaken for an empty list and replaced.
  auto parsed = kv.cached_parse(key);
  if (parsed->kind == store::KvStore::Parsed::NotJson) return std::nullopt;
  if (parsed->kind == store::KvStore::Parsed::Json && !parsed->is_list()) return std::nullopt;
  return StoredList{std::move(parsed)};
}

// Puts `record` at the front of the list stored under `key`. The stored
// elements are kept as their text: only the new record is serialised, which
// keeps an entry quick on a history of a hundred thousand movements. The
// caller has checked that the stored text is an array.
bool prepend_stored(store::KvStore& kv, std::string_view key, const Record& record) {
  const std::string first = store::dump_json(record);
  auto stored = kv.get(key);
  // A view into `stored`, which must therefore stay alive and unchanged until the new text is
  // built.
  std::string_view rest = stored ? std::string_view(*stored) : std::string_view();
  auto skip_space = [&] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' || rest.front() == '\r'))
      rest.remove_prefix(1);
  };
  skip_space();
  std::string text;
  if (rest.empty()) {
    text = "[" + first + "]";
  } else {
    if (rest.front() != '[') return false;
    rest.remove_prefix(1);
    // Skips the blanks after the bracket so that "[ ]" is recognised as empty by the comma test
    // below.
    skip_space();
    text.reserve(first.size() + rest.size() + 2);
    text += '[';
    text += first;
    // An empty list takes no comma: "[]" becomes "[X]", while "[A]" becomes "[X,A]".
    if (rest.empty() || rest.front() != ']') text += ',';
    text += rest;
  }
  return kv.set(key, text);
}

// The in-memory copy takes the list just written: the new record followed by
// the list read from the store. When the copy already equals what was read,
// the record is only put in front of it.
void take_written(Collection& memory, const Record& record, const Collection& read) {
  // Replacing a differing copy also brings in records that were stored since it was read. `record`
  // is not in `read`, which dates from before the write, so it is not doubled.
  if (memory != read) memory = read;
  memory.insert(memory.begin(), record);
}

}  // namespace

ActionResult enter_harvest_into_stock(store::KvStore& kv, production::HarvestBook& harvests, StockBook& stock,
                                      std::string_view harvest_id) {
  ActionResult r;
  long index = index_of_id(harvests.production, harvest_id);
  if (index < 0) {
    r.message = "Récolte introuvable";
    return r;
  }
  // This reference stays valid to the end: of the harvest book, only `entrees` is modified below.
  const Record& h = harvests.production[static_cast<size_t>(index)];
  const std::string code = text_of(h, "code");

  // First look at the copy in memory, which spares the reading of the store; the stored register
  // is checked further down, as it may hold a posting this copy lacks.
  if (production::posting_for(harvests.entrees, harvest_id)) {
    r.message = "Entrée en stock déjà enregistrée";
    return r;
  }
  // Writing a new journal over a pending one would lose the sole full record of an unfinished
  // entry.
  if (kv.get(keys::productionJournal)) {
    r.message = "Opération précédente en attente : redémarrez ZEKORA Jardinor";
    return r;
  }
  // Refuses a missing quantity as well as zero, a negative number or a NaN.
  auto quantity = stored_number(h, "quantite");
  if (!quantity || !(*quantity > 0)) {
    r.message = "Quantité récoltée invalide";
    return r;
  }
  if (std::string end = production::harvest_dar_end(h, harvests.protection); !end.empty()) {
    r.message = "Entrée refusée : délai d'attente sanitaire jusqu'au " + model::format_date(end);
    return r;
  }
  auto entrees = stored_list(kv, keys::productionEntrees);
  if (!entrees) {
    r.message = kRegisterUnreadable;
    return r;
  }
  if (production::posting_for(entrees->items(), harvest_id)) {
    r.message = "Récolte déjà entrée en stock";
    return r;
  }
  // Lines and movements read afresh; a text that is not a list is never
  // written over.
  auto lines = stored_list(kv, keys::stocks);
  auto movements = stored_list(kv, keys::mouvements);
  if (!lines || !movements) {
    r.message = kStockUnreadable;
    return r;
  }

  // One time for the line, the movement and the posting, so the three records of an entry agree.
  const std::string t = store::now_timestamp();
  const std::string unite = text_of(h, "unite");
  const std::string cycle_id = production::harvest_cycle_id(h);
  // Harvest R1 of cycle C4 on farm Nord, with no quality, gives "Issu de la récolte R1 (C4) —
  // Nord". A cycle that is not found reads "(culture)", and a farm that is not found "Non
  // rattaché".
  std::string observations = "Issu de la récolte " + code;
  if (!cycle_id.empty()) {
    const Record* cycle = find_by_id(harvests.cultures, cycle_id);
    observations += " (" + (cycle ? text_of(*cycle, "code") : std::string("culture")) + ")";
  }
  if (std::string quality = production::harvest_quality(h); !quality.empty()) observations += " · " + quality;
  const Record* farm = find_by_id(harvests.exploitations, text_of(h, "exploitationId"));
  observations += " — " + (farm ? text_of(*farm, "nom") : std::string("Non rattaché"));

  Record line = Record::object();
  line["id"] = store::new_record_id();
  // Numbered from the list just read from the store, not from the caller's copy, which may be
  // behind.
  line["code"] = store::next_code(lines->items(), "STK");
  line["produit"] = text_of(h, "produit");
  line["categorie"] = "Production";
  line["quantite"] = *quantity;
  line["unite"] = unite;
  line["emplacement"] = "Magasin / chambre fraîche";
  line["seuilAlerte"] = 0;
  line["observations"] = observations;
  line["createdAt"] = t;

  // The line is new, so the whole harvest comes in from nothing: 25 units are passed as 25, 0 and
  // 25.
  Record movement = make_movement(line, "Entrée", *quantity, 0, *quantity, "Récolte " + code + " — entrée initiale", t);

  // Carries the ids of the line and the movement. Recovery compares them with the journal's own
  // records and uses the movement id to tell this entry from another one for the same harvest.
  Record posting = Record::object();
  posting["productionId"] = std::string(harvest_id);
  posting["productionCode"] = code;
  posting["stockId"] = line["id"];
  posting["stockCode"] = line["code"];
  posting["movementId"] = movement["id"];
  posting["quantity"] = *quantity;
  posting["unite"] = unite;
  posting["createdAt"] = t;

  Record journal = Record::object();
  journal["posting"] = posting;
  journal["stock"] = line;
  journal["movement"] = movement;

  // The journal first: whatever happens after it, the next start completes
  // this very entry and no other can begin meanwhile.
  bool written = store::write_object(kv, keys::productionJournal, journal) &&
                 prepend_stored(kv, keys::stocks, line) && prepend_stored(kv, keys::mouvements, movement) &&
                 prepend_stored(kv, keys::productionEntrees, posting) && kv.remove(keys::productionJournal);
  // The chain stops at the first failure. Steps already written stay in place and the journal, if
  // it was stored, remains for recovery; the in-memory books have not been touched.
  if (!written) {
    r.message = kEntryIncomplete;
    return r;
  }
  const std::string stock_code = text_of(line, "code");
  // The lists passed here are those read before the writes, so each new record is added exactly
  // once.
  take_written(stock.stocks, line, lines->items());
  take_written(stock.mouvements, movement, movements->items());
  take_written(harvests.entrees, posting, entrees->items());
  r.ok = r.close_form = true;
  r.message = "Entrée en stock " + stock_code + " enregistrée";
  return r;
}

// Reads both books afresh for this one entry; the copies it updates are dropped on return, and the
// result lives in the store.
ActionResult enter_harvest_into_stock(store::Collections& data, std::string_view harvest_id) {
  production::HarvestBook harvests = production::read_harvest_book(data.kv());
  StockBook stock = read_stock_book(data.kv());
  return enter_harvest_into_stock(data.kv(), harvests, stock, harvest_id);
}

// Can be run again after an interruption of its own: each record is added only if it is not there
// yet. With no journal there is nothing to do, and the outcome is the same as after a completed
// recovery.
RecoveryOutcome recover_production_journal(store::KvStore& kv) {
  auto text = kv.get(keys::productionJournal);
  if (!text) return {};
  auto journal = store::parse_json(*text);
  const Record* posting = journal ? field_of(*journal, "posting") : nullptr;
  const Record* line = journal ? field_of(*journal, "stock") : nullptr;
  const Record* movement = journal ? field_of(*journal, "movement") : nullptr;
  if (!posting || !line || !movement || !posting->is_object() || !line->is_object() || !movement->is_object())
    return {false, kJournalInvalid};
  const std::string harvest_id = text_of(*posting, "productionId");
  const std::string line_id = text_of(*line, "id");
  const std::string movement_id = text_of(*movement, "id");
  // The posting must point to the very line and movement stored beside it; otherwise nothing is
  // written and the journal stays.
  if (harvest_id.empty() || line_id.empty() || movement_id.empty() || text_of(*posting, "movementId") != movement_id ||
      text_of(*posting, "stockId") != line_id)
    return {false, kJournalInvalid};

  // All three lists are read before the first write, so an unreadable one stops the recovery with
  // nothing half done.
  auto entrees = read_entry_register(kv);
  if (!entrees) return {false, kRegisterUnreadable};
  auto lines = read_list_checked(kv, keys::stocks, false);
  auto movements = read_list_checked(kv, keys::mouvements, false);
  if (!lines || !movements) return {false, kRecoveryStockUnreadable};

  // A posting with the same movement id means that the register was already written. Another
  // movement id means the harvest was entered by a different operation, and completing this one
  // would count it twice.
  const Record* existing = production::posting_for(*entrees, harvest_id);
  if (existing && text_of(*existing, "movementId") != movement_id) return {false, kEntryConflict};

  // If the entry stopped after the stock line, the line is found here and skipped, and the
  // movement and posting are added next.
  if (!find_by_id(*lines, line_id) && !store::write_collection(kv, keys::stocks, with_front(*line, std::move(*lines))))
    return {false, kRecoveryWriteFailed};
  if (!find_by_id(*movements, movement_id) &&
      !store::write_collection(kv, keys::mouvements, with_front(*movement, std::move(*movements))))
    return {false, kRecoveryWriteFailed};
  if (!existing && !store::write_collection(kv, keys::productionEntrees, with_front(*posting, std::move(*entrees))))
    return {false, kRecoveryWriteFailed};
  // Removed last, once the three records are in place; every failure above leaves it for another
  // attempt.
  if (!kv.remove(keys::productionJournal)) return {false, kRecoveryWriteFailed};
  return {};
}

}  // namespace jardinor::commerce
