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

// Returns 2 if it cannot start. Once in the loop it has no return: it ends by the kill, or by the
// exit in report_done.
int run(const std::string& dir) {
  auto kv = open_in(dir);
  if (!kv) return 2;
  // An earlier kill may have left a journal pending. Both are recovered before any new write, so
  // that this run starts from a settled store.
  if (!commerce::recover_production_journal(*kv).ok || !commerce::recover_receipts_journal(*kv).ok) return 2;
  int fd = ::open((dir + "/done.log").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return 2;
  // Seeding with the process id gives successive runs different sequences of writes, so kills land
  // in different places.
  std::mt19937 rng(static_cast<unsigned>(getpid()));
  for (long n = 0;; ++n) {
    switch (rng() % 3) {
      case 0: {  // a stock movement: line and movement written together
        // The book is read afresh on each pass, so the balance used below comes from what is
        // stored now.
        auto book = commerce::read_stock_book(*kv);
        if (book.stocks.empty()) break;
        const Record& line = book.stocks[rng() % book.stocks.size()];
        commerce::MovementForm form;
        form.type = rng() % 2 ? "Entrée" : "Ajustement";
        auto balance = commerce::balance_of(line).value_or(0);
        // An Entrée gets 1 to 5. An Ajustement gets the balance cut to a whole number plus one, so
        // 12.5 gives 13 and 12 gives 13: the figure always differs from the current balance.
        form.quantite = std::to_string(form.type == "Entrée" ? 1 + rng() % 5 : static_cast<long>(balance) + 1);
        form.motif = "Essai d'interruption";
        if (commerce::record_movement(*kv, book, text_of(line, "id"), form).ok)
          report_done(fd, "mouvement", text_of(book.mouvements.front(), "id"));
        break;
      }
      case 1: {  // the journalled entry of a harvest into stock
        auto harvests = production::read_harvest_book(*kv);
        auto stock = commerce::read_stock_book(*kv);
        for (const Record& h : harvests.production) {
          // Harvests that cannot be offered are passed over. When none is left, this case writes
          // nothing and the loop draws again.
          if (!commerce::can_offer_stock_entry(h, harvests.entrees, harvests.protection)) continue;
          std::string id = text_of(h, "id");
          if (commerce::enter_harvest_into_stock(*kv, harvests, stock, id).ok) report_done(fd, "entree", id);
          // Leaves the for loop only, after one attempt, because the books read above predate that
          // write.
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
        // due holds positions in sowings, not ids, so sowings must stay unchanged between the two
        // calls.
        const Record& sowing = sowings[due[rng() % due.size()]];
        auto proposal = production::propose_transplant(sowing, plots, cycles, kToday);
        if (proposal.parcelleId.empty()) break;
        // The id is made here rather than read back afterwards, so the same value goes into the
        // new cycle and into the log.
        std::string id = store::new_record_id();
        store::Collections data(*kv);
        auto out = production::transplant(data, text_of(sowing, "id"), production::transplant_form(proposal), kToday,
                                          id, store::now_timestamp());
        if (out.ok) report_done(fd, "culture", id);
        break;
      }
    }
  }
}

// A missing field goes to to_number as a default Record, so no name is looked up that is not
// there.
double num(const Record& r, const char* f) { return model::to_number(r.contains(f) ? r[f] : Record()); }

int check(const std::string& dir) {
  auto kv = open_in(dir);
  if (!kv) return 1;
  // Must be counted before the recovery below, which is expected to clear both journals. The
  // result is 0, 1 or 2.
  int pending = (kv->get(keys::productionJournal) ? 1 : 0) + (kv->get(keys::journalEncaissement) ? 1 : 0);
  std::cout << "pending=" << pending << "\n";
  int failures = 0;
  // Counts every failure but prints the first ten, and does not stop, so one run shows how far the
  // damage goes.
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
  // The read status is tested on its own, so an unreadable text is reported as such. For pepiniere
  // this is the sole check.
  for (const char* key : {keys::stocks, keys::mouvements, keys::productionEntrees, keys::cultures, keys::pepiniere})
    if (read_collection_with_status(*kv, key).erreur) fail(std::string("texte illisible : ") + key);

  // The maps point into stocks and moves, so neither vector may change while they are in use.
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
    // Already reported above as a movement without its line.
    if (line == line_by_id.end()) continue;
    // Starts at 1 because the oldest movement has no predecessor. With movements 10 to 14 and 14
    // to 15, the line must hold 15; if the last movement were lost, 14 against 15 would fail.
    for (size_t i = 1; i < list.size(); ++i)
      if (std::fabs(num(*list[i], "avant") - num(*list[i - 1], "apres")) > 1e-6)
        fail("chaîne de mouvements rompue sur " + id);
    if (std::fabs(num(*list.back(), "apres") - num(*line->second, "quantite")) > 1e-6)
      fail("solde différent du dernier mouvement sur " + id);
  }
  // Holds harvest ids, the same ids that run logs under "entree". A journal replayed twice would
  // show here as a second entry for one harvest.
  std::set<std::string> posted;
  for (const Record& p : entrees) {
    if (!posted.insert(text_of(p, "productionId")).second) fail("récolte entrée deux fois " + text_of(p, "productionId"));
    if (!line_by_id.count(text_of(p, "stockId"))) fail("entrée sans sa ligne " + text_of(p, "productionId"));
    if (!move_by_id.count(text_of(p, "movementId"))) fail("entrée sans son mouvement " + text_of(p, "productionId"));
  }
  std::set<std::string> cycle_ids;
  for (const Record& c : cultures)
    if (!cycle_ids.insert(text_of(c, "id")).second) fail("culture en double " + text_of(c, "id"));

  std::ifstream done(dir + "/done.log");
  std::string kind, id;
  long reported = 0;
  // The comparison goes one way. A change stored just before the kill may be missing from the log,
  // but a logged change must be in the store. Without a log nothing is read and reported stays 0.
  while (done >> kind >> id) {
    ++reported;
    // A kind other than the first two is looked up among the crop cycles, so a new kind in run
    // needs its own branch here.
    bool present = kind == "mouvement" ? move_by_id.count(id) > 0
                   : kind == "entree"  ? posted.count(id) > 0
                                       : cycle_ids.count(id) > 0;
    if (!present) fail("changement annoncé fait mais absent : " + kind + " " + id);
  }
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
    return kv && demo::generate_demo(*kv, 1, kToday) ? 0 : 1;
  }
  if (mode == "run") return run(dir);
  if (mode == "check") return check(dir);
  return 2;
}
