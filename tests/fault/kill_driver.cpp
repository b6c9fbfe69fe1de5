// Drives the store's writers in a loop so that tests/fault/kill_test.sh can
// kill it with SIGKILL at any moment, then checks what a restart finds.
//   kill_driver init  DIR   a demo structure to work on
//   kill_driver run   DIR   writes until killed; each change reported done is
//                           appended to DIR/done.log after it was stored
//   kill_driver check DIR   start-up recovery, then every invariant; prints
//                           "pending=N" (journals found pending) and exits 1
//                           on any broken invariant
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/receipts_journal.h"
#include "core/commerce/stocks.h"
#include "core/demo/demo.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/harvests.h"
#include "core/production/nursery.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

using namespace jardinor;

namespace {

// init builds the demo for this day, and run asks which sowings are due on the same day, so the
// outcome does not depend on the clock.
constexpr const char* kToday = "2026-06-15";

// Gives null when the store cannot be opened, after printing the reason; the callers test for it
// and turn it into their exit code.
std::unique_ptr<store::KvStore> open_in(const std::string& dir) {
  std::string error;
  auto kv = store::KvStore::open(dir + "/" + store::kStoreFileName, &error);
  if (!kv) std::cerr << error << "\n";
  return kv;
}

// One line per change, flushed to the disk before the next change starts.
void report_done(int fd, const std::string& kind, const std::string& id) {
  // check reads the log back with >>, so kind and id must not contain white space.
  std::string line = kind + " " + id + "\n";
  // A short or failed write ends the process with code 3, so no later change is made on top of an
  // incomplete log line.
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(3);
  fsync(fd);
}

// Two lists of the test's own, large enough to be stored in parts, changed
// every way a save changes a list: records added anywhere, edited in the
// middle, removed, both lists in one commit, shrunk below the parts
// threshold and grown again.
constexpr const char* kListA = "zekora-mar-essai-parts-a-v1";
constexpr const char* kListB = "zekora-mar-essai-parts-b-v1";

Collection test_records(int n, const std::string& prefix) {
  Collection out;
  for (int i = 0; i < n; ++i) out.push_back(Record{{"id", prefix + std::to_string(i)}, {"rev", 0}});
  return out;
}

bool is_pair_token(const Record& r) { return text_of(r, "id").rfind("g-", 0) == 0; }

// Removals are logged before they are made (the record may be gone or not),
// additions after (the record must be there).
void change_parted_lists(store::Collections& data, std::mt19937& rng, int fd, long n) {
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(n);
  Collection a = *data.get(kListA), b = *data.get(kListB);
  switch (rng() % 6) {
    case 0: {  // inserted anywhere
      Collection next = a;
      std::string id = "a-" + tag;
      next.insert(next.begin() + static_cast<long>(rng() % (next.size() + 1)), Record{{"id", id}, {"rev", 0}});
      if (data.commit({store::change(kListA, next)})) report_done(fd, "ajout", id);
      break;
    }
    case 1: {  // edited in the middle
      if (a.empty()) break;
      Collection next = a;
      Record& r = next[next.size() / 2];
      r["rev"] = number_of(r, "rev") + 1;
      data.commit({store::change(kListA, next)});
      break;
    }
    case 2: {  // one removed (pair tokens stay in both lists)
      std::vector<std::size_t> plain;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!is_pair_token(a[i])) plain.push_back(i);
      if (plain.empty()) break;
      Collection next = a;
      const std::size_t at = plain[rng() % plain.size()];
      report_done(fd, "retrait", text_of(next[at], "id"));
      next.erase(next.begin() + static_cast<long>(at));
      data.commit({store::change(kListA, next)});
      break;
    }
    case 3: {  // both lists in one commit
      const std::string id = "g-" + tag;
      Collection na = a, nb = b;
      na.insert(na.begin(), Record{{"id", id}});
      nb.push_back(Record{{"id", id}});
      if (data.commit({store::change(kListA, na), store::change(kListB, nb)})) report_done(fd, "ajout", id);
      break;
    }
    case 4: {  // shrunk below the parts threshold, in both lists at once
      if (rng() % 4) break;
      Collection na, nb;
      for (const Record& r : a) {
        if (na.size() < 10 && !is_pair_token(r)) na.push_back(r);
        else report_done(fd, "retrait", text_of(r, "id"));
      }
      for (const Record& r : b)
        if (nb.size() < 10 && !is_pair_token(r)) nb.push_back(r);
      data.commit({store::change(kListA, na), store::change(kListB, nb)});
      break;
    }
    case 5: {  // grown back past it
      if (a.size() > 2000) break;
      Collection next = a;
      Collection more = test_records(400, "a-" + tag + "-");
      next.insert(next.end(), more.begin(), more.end());
      if (data.commit({store::change(kListA, next)}))
        for (const Record& r : more) report_done(fd, "ajout", text_of(r, "id"));
      break;
    }
  }
}

int run(const std::string& dir) {
  auto kv = open_in(dir);
  if (!kv) return 2;
  if (!commerce::recover_production_journal(*kv).ok || !commerce::recover_receipts_journal(*kv).ok) return 2;
  int fd = ::open((dir + "/done.log").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return 2;
  std::mt19937 rng(static_cast<unsigned>(getpid()));
  store::Collections parted(*kv);
  for (long n = 0;; ++n) {
    switch (rng() % 4) {
      case 0: {  // a stock movement: line and movement written together
        store::Collections data(*kv);
        const auto lines = data.get(keys::stocks);
        if (lines->empty()) break;
        const Record& line = (*lines)[rng() % lines->size()];
        commerce::MovementForm form;
        form.type = rng() % 2 ? "Entrée" : "Ajustement";
        auto balance = commerce::balance_of(line).value_or(0);
        form.quantite = std::to_string(form.type == "Entrée" ? 1 + rng() % 5 : static_cast<long>(balance) + 1);
        form.motif = "Essai d'interruption";
        if (commerce::record_movement(data, text_of(line, "id"), form).ok)
          report_done(fd, "mouvement", text_of(data.get(keys::mouvements)->front(), "id"));
        break;
      }
      case 1: {  // the journalled entry of a harvest into stock
        store::Collections data(*kv);
        auto harvests = production::read_harvest_book(data);
        for (const Record& h : harvests.production) {
          if (!commerce::can_offer_stock_entry(h, harvests.entrees, harvests.protection)) continue;
          std::string id = text_of(h, "id");
          if (commerce::enter_harvest_into_stock(data, id).ok) report_done(fd, "entree", id);
          break;
        }
        break;
      }
      case 2: {  // transplanting a sowing: a new crop cycle and the sowing's state
        auto sowings = store::read_collection(*kv, keys::pepiniere);
        auto plots = store::read_collection(*kv, keys::parcelles);
        auto cycles = store::read_collection(*kv, keys::cultures);
        auto due = production::transplantings_due(sowings, kToday);
        if (due.empty()) break;
        const Record& sowing = sowings[due[rng() % due.size()]];
        auto proposal = production::propose_transplant(sowing, plots, cycles, kToday);
        if (proposal.parcelleId.empty()) break;
        std::string id = store::new_record_id();
        store::Collections data(*kv);
        auto out = production::transplant(data, text_of(sowing, "id"), production::transplant_form(proposal), kToday,
                                          id, store::now_timestamp());
        if (out.ok) report_done(fd, "culture", id);
        break;
      }
      case 3: change_parted_lists(parted, rng, fd, n); break;
    }
  }
}

// A missing field goes to to_number as a default Record, so no name is looked up that is not
// there.
double num(const Record& r, const char* f) { return model::to_number(r.contains(f) ? r[f] : Record()); }

int check(const std::string& dir) {
  auto kv = open_in(dir);
  if (!kv) return 1;
  int pending = (kv->get(keys::productionJournal) ? 1 : 0) + (kv->get(keys::journalEncaissement) ? 1 : 0);
  std::cout << "pending=" << pending << "\n";
  int failures = 0;
  auto fail = [&](const std::string& what) {
    if (++failures <= 10) std::cerr << "ÉCHEC : " << what << "\n";
  };
  auto r1 = commerce::recover_production_journal(*kv);
  auto r2 = commerce::recover_receipts_journal(*kv);
  if (!r1.ok || !r2.ok) fail("reprise des journaux : " + r1.error + r2.error);
  if (kv->get(keys::productionJournal) || kv->get(keys::journalEncaissement)) fail("journal encore en attente");

  auto stocks = store::read_collection_plain(*kv, keys::stocks);
  auto moves = store::read_collection_plain(*kv, keys::mouvements);
  auto entrees = store::read_collection_plain(*kv, keys::productionEntrees);
  auto cultures = store::read_collection(*kv, keys::cultures);
  for (const char* key : {keys::stocks, keys::mouvements, keys::productionEntrees, keys::cultures, keys::pepiniere})
    if (read_collection_with_status(*kv, key).erreur) fail(std::string("texte illisible : ") + key);

  std::map<std::string, const Record*> line_by_id, move_by_id;
  for (const Record& l : stocks) line_by_id[text_of(l, "id")] = &l;
  for (const Record& m : moves) {
    if (!move_by_id.emplace(text_of(m, "id"), &m).second) fail("mouvement en double " + text_of(m, "id"));
    if (!line_by_id.count(text_of(m, "stockId"))) fail("mouvement sans sa ligne " + text_of(m, "id"));
  }
  // Movements are newest first: walking them oldest first, each starts where
  // the previous ended, and the last one ends on the line's balance.
  std::map<std::string, std::vector<const Record*>> chain;
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) chain[text_of(*it, "stockId")].push_back(&*it);
  for (const auto& [id, list] : chain) {
    auto line = line_by_id.find(id);
    if (line == line_by_id.end()) continue;
    for (size_t i = 1; i < list.size(); ++i)
      if (std::fabs(num(*list[i], "avant") - num(*list[i - 1], "apres")) > 1e-6)
        fail("chaîne de mouvements rompue sur " + id);
    if (std::fabs(num(*list.back(), "apres") - num(*line->second, "quantite")) > 1e-6)
      fail("solde différent du dernier mouvement sur " + id);
  }
  std::set<std::string> posted;
  for (const Record& p : entrees) {
    if (!posted.insert(text_of(p, "productionId")).second) fail("récolte entrée deux fois " + text_of(p, "productionId"));
    if (!line_by_id.count(text_of(p, "stockId"))) fail("entrée sans sa ligne " + text_of(p, "productionId"));
    if (!move_by_id.count(text_of(p, "movementId"))) fail("entrée sans son mouvement " + text_of(p, "productionId"));
  }
  std::set<std::string> cycle_ids;
  for (const Record& c : cultures)
    if (!cycle_ids.insert(text_of(c, "id")).second) fail("culture en double " + text_of(c, "id"));

  // The parted lists: readable, each id once, pair tokens in both or neither.
  store::Collections parted(*kv);
  std::set<std::string> in_a, in_b;
  for (const char* key : {kListA, kListB}) {
    if (parted.state(key) == store::StoredState::Unreadable) fail(std::string("liste en parties illisible : ") + key);
    auto& ids = key == kListA ? in_a : in_b;
    for (const Record& r : *parted.get(key))
      if (!ids.insert(text_of(r, "id")).second) fail("enregistrement en double " + text_of(r, "id"));
  }
  for (const auto& id : in_a)
    if (id.rfind("g-", 0) == 0 && !in_b.count(id)) fail("écriture groupée à moitié : " + id);
  for (const auto& id : in_b)
    if (id.rfind("g-", 0) == 0 && !in_a.count(id)) fail("écriture groupée à moitié : " + id);

  std::ifstream done(dir + "/done.log");
  std::string kind, id;
  long reported = 0;
  std::map<std::string, bool> expected_in_a;  // id -> must be there
  while (done >> kind >> id) {
    ++reported;
    if (kind == "ajout") expected_in_a[id] = true;
    else if (kind == "retrait") expected_in_a[id] = false;
    else {
      bool present = kind == "mouvement" ? move_by_id.count(id) > 0
                     : kind == "entree"  ? posted.count(id) > 0
                                         : cycle_ids.count(id) > 0;
      if (!present) fail("changement annoncé fait mais absent : " + kind + " " + id);
    }
  }
  for (const auto& [rid, must] : expected_in_a)
    if (must && !in_a.count(rid)) fail("enregistrement annoncé fait mais absent de la liste en parties : " + rid);
  std::cout << "reported=" << reported << " failures=" << failures << "\n";
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Utilisation : kill_driver init|run|check DOSSIER\n";
    return 2;
  }
  std::string mode = argv[1], dir = argv[2];
  if (mode == "init") {
    auto kv = open_in(dir);
    if (!kv || !demo::generate_demo(*kv, 1, kToday)) return 1;
    store::Collections data(*kv);
    return data.commit({store::change(kListA, test_records(700, "a-init-")),
                        store::change(kListB, test_records(500, "b-init-"))})
               ? 0
               : 1;
  }
  if (mode == "run") return run(dir);
  if (mode == "check") return check(dir);
  return 2;
}
