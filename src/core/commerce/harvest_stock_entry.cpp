/*
 * Turns a harvest into a stock line, an entry movement and a register posting, and finishes that
 * work after an interruption. The entry runs its refusals first, builds the three records with
 * linked ids, then commits them under a journal that holds full copies of all three. Recovery
 * reads the journal back, compares it by id with the stored lists and adds what is missing.
 * Recovery must therefore find the same ids and field names that the entry wrote: a change to one
 * side needs the matching change to the other.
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

// Takes the list by value: the entry passes held lists, which are copied and stay unchanged, while
// recovery moves in lists it has read for itself.
Collection with_front(const Record& first, Collection rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

}  // namespace

std::optional<Collection> read_entry_register(const store::KvStore& kv) {
  return read_list_checked(kv, keys::productionEntrees, false);
}

// Decides only what is offered; enter_harvest_into_stock runs its own checks on the held lists
// when the entry is made.
bool can_offer_stock_entry(const Record& harvest, const Collection& entrees, const Collection& protection) {
  return !production::is_in_stock(harvest, entrees) && production::harvest_dar_end(harvest, protection).empty() &&
         production::harvest_quality(harvest) != "Écart de tri";
}

ActionResult enter_harvest_into_stock(store::Collections& data, std::string_view harvest_id) {
  ActionResult r;
  const auto production = data.get(keys::production);
  long index = index_of_id(*production, harvest_id);
  if (index < 0) {
    r.message = "Récolte introuvable";
    return r;
  }
  const Record& h = (*production)[static_cast<size_t>(index)];
  const std::string code = text_of(h, "code");

  const auto entrees = data.get(keys::productionEntrees);
  if (production::posting_for(*entrees, harvest_id)) {
    r.message = "Entrée en stock déjà enregistrée";
    return r;
  }
  // A journal still present belongs to an unfinished entry. Starting another under the same key
  // would replace the records that recovery needs to complete the first.
  if (data.kv().get(keys::productionJournal)) {
    r.message = "Opération précédente en attente : redémarrez ZEKORA Jardinor";
    return r;
  }
  auto quantity = stored_number(h, "quantite");
  if (!quantity || !(*quantity > 0)) {
    r.message = "Quantité récoltée invalide";
    return r;
  }
  const auto protection = data.get(keys::protection);
  if (std::string end = production::harvest_dar_end(h, *protection); !end.empty()) {
    r.message = "Entrée refusée : délai d'attente sanitaire jusqu'au " + model::format_date(end);
    return r;
  }
  // A register, line list or movement list that cannot be read is never
  // written over.
  if (data.state(keys::productionEntrees) == store::StoredState::Unreadable) {
    r.message = kRegisterUnreadable;
    return r;
  }
  if (data.state(keys::stocks) == store::StoredState::Unreadable ||
      data.state(keys::mouvements) == store::StoredState::Unreadable) {
    r.message = kStockUnreadable;
    return r;
  }
  const auto lines = data.get(keys::stocks);
  const auto movements = data.get(keys::mouvements);

  const std::string t = store::now_timestamp();
  const std::string unite = text_of(h, "unite");
  const std::string cycle_id = production::harvest_cycle_id(h);
  // The note grows by parts: harvest H1 of cycle C1 on farm F, without a quality, gives "Issu de
  // la récolte H1 (C1) — F". A cycle or farm that is not found gets a general word instead.
  std::string observations = "Issu de la récolte " + code;
  if (!cycle_id.empty()) {
    const Record* cycle = find_by_id(*data.get(keys::cultures), cycle_id);
    observations += " (" + (cycle ? text_of(*cycle, "code") : std::string("culture")) + ")";
  }
  if (std::string quality = production::harvest_quality(h); !quality.empty()) observations += " · " + quality;
  const Record* farm = find_by_id(*data.get(keys::exploitations), text_of(h, "exploitationId"));
  observations += " — " + (farm ? text_of(*farm, "nom") : std::string("Non rattaché"));

  Record line = Record::object();
  line["id"] = store::new_record_id();
  line["code"] = store::next_code(*lines, "STK");
  line["produit"] = text_of(h, "produit");
  line["categorie"] = "Production";
  line["quantite"] = *quantity;
  line["unite"] = unite;
  line["emplacement"] = "Magasin / chambre fraîche";
  line["seuilAlerte"] = 0;
  line["observations"] = observations;
  line["createdAt"] = t;

  // The line already carries the full quantity, so the balances are given outright: a harvest of
  // 12.5 is recorded as going from 0 to 12.5.
  Record movement = make_movement(line, "Entrée", *quantity, 0, *quantity, "Récolte " + code + " — entrée initiale", t);

  Record posting = Record::object();
  posting["productionId"] = std::string(harvest_id);
  posting["productionCode"] = code;
  posting["stockId"] = line["id"];
  posting["stockCode"] = line["code"];
  posting["movementId"] = movement["id"];
  posting["quantity"] = *quantity;
  posting["unite"] = unite;
  posting["createdAt"] = t;

  // Whole records, not just ids, so recovery can write back the very same line and movement
  // without the harvest.
  Record journal = Record::object();
  journal["posting"] = posting;
  journal["stock"] = line;
  journal["movement"] = movement;

  const std::string stock_code = text_of(line, "code");
  // Under the journal: whatever happens after it is stored, the next start
  // completes this very entry and no other can begin meanwhile.
  if (!data.commit({store::change(keys::stocks, with_front(line, *lines)),
                    store::change(keys::mouvements, with_front(movement, *movements)),
                    store::change(keys::productionEntrees, with_front(posting, *entrees))},
                   {keys::productionJournal, std::move(journal)})) {
    // The journal may already be stored at this point, hence a message that asks for a restart and
    // not for a second try.
    r.message = kEntryIncomplete;
    return r;
  }
  r.ok = r.close_form = true;
  r.message = "Entrée en stock " + stock_code + " enregistrée";
  return r;
}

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
  // The posting must name the very line and movement beside it; otherwise recovery could register
  // a harvest against records it did not add.
  if (harvest_id.empty() || line_id.empty() || movement_id.empty() || text_of(*posting, "movementId") != movement_id ||
      text_of(*posting, "stockId") != line_id)
    return {false, kJournalInvalid};

  auto entrees = read_entry_register(kv);
  if (!entrees) return {false, kRegisterUnreadable};
  auto lines = read_list_checked(kv, keys::stocks, false);
  auto movements = read_list_checked(kv, keys::mouvements, false);
  if (!lines || !movements) return {false, kRecoveryStockUnreadable};

  const Record* existing = production::posting_for(*entrees, harvest_id);
  // A posting with the same movement is this entry, already registered. A different movement means
  // that the harvest was entered another way, and adding this one would count it twice.
  if (existing && text_of(*existing, "movementId") != movement_id) return {false, kEntryConflict};

  // What is missing, and the journal's removal, in one transaction.
  std::vector<store::Change> changes;
  // Looking up each id first makes a repeated run harmless. If only the stock line had been
  // stored, the movement and the posting are added; if all three are there, only the journal is
  // removed.
  if (!find_by_id(*lines, line_id)) changes.push_back(store::change(keys::stocks, with_front(*line, std::move(*lines))));
  if (!find_by_id(*movements, movement_id))
    changes.push_back(store::change(keys::mouvements, with_front(*movement, std::move(*movements))));
  // `existing` points into `entrees`, which is moved only when there is no such posting.
  if (!existing) changes.push_back(store::change(keys::productionEntrees, with_front(*posting, std::move(*entrees))));
  changes.push_back(store::removal(keys::productionJournal));
  if (!store::commit(kv, changes)) return {false, kRecoveryWriteFailed};
  return {};
}

}  // namespace jardinor::commerce
