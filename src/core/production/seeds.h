#pragma once
// The seed register (semences): lots, expiry flags, save checks, status
// changes, uses by cycles and sowings, the deletion guard, list and tiles.
// Lots are a register, not a stock: sowing or planting never changes them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"

namespace jardinor::store {
class KvStore;
class Collections;
}

namespace jardinor::production {

const std::vector<std::string>& seed_units();     // "g", "kg", "sachets", "graines", "tubercules (kg)"
const std::vector<std::string>& seed_statuses();  // "Disponible", "Épuisé"
const std::vector<std::string>& seed_filters();   // "Disponibles", "Épuisés", "Tous"

std::string next_seed_code(const Collection& lots);  // trailing digits, also for purchases

Record new_seed_form(std::string_view today);

// With today's date D: expired when the expiry is before D; expiring soon
// when it falls between D and D + 60 days.
bool seed_expired(const Record& lot, std::string_view today);
bool seed_expiring_soon(const Record& lot, std::string_view today);
bool seed_badge_green(const Record& lot, std::string_view today);  // "Disponible" and not expired

std::optional<std::string> check_seed_save(const Record& form, std::string_view today);
// Variety, supplier and lot number trimmed, numbers converted.
Record build_new_seed_lot(const Record& form, const Collection& lots, std::string id, std::string now);
Record build_edited_seed_lot(const Record& stored, const Record& form, std::string now);
inline constexpr const char* kSeedEdited = "Lot de semences modifié.";
std::string new_seed_message(const Record& lot);  // "Lot de semences SEM-0001 enregistré."

// The row buttons "Épuisé" / "Disponible".
Record set_seed_status(const Record& lot, std::string_view status, std::string now);
std::string seed_status_message(const Record& lot, std::string_view status);

// "SEM-0001 · Mongal F1 · lot A12": the lot as the cycle and nursery forms offer it.
std::string seed_option_label(const Record& lot);

// Uses of a lot: crop cycles plus nursery sowings naming it.
std::unordered_map<std::string, std::size_t> seed_use_counts(const Collection& cycles, const Collection& sowings);
std::optional<std::string> seed_deletion_refusal(std::size_t uses);

// Rows by expiry ascending (lots without one last), ties in stored order.
std::vector<std::size_t> filter_seed_lots(const Collection& lots, std::string_view query, std::string_view filter);

struct SeedTiles {
  std::size_t disponibles = 0;
  std::size_t especes = 0;  // distinct species over all lots
  std::size_t perimes = 0;
  std::size_t peremption_proche = 0;
  std::size_t utilisations = 0;  // cycles and sowings that name a lot
};
SeedTiles seed_tiles(const Collection& lots, const Collection& cycles, const Collection& sowings,
                     std::string_view today);

std::string seed_quantity_text(const Record& lot);     // "2,5 kg"
std::string seed_germination_text(const Record& lot);  // "85 %"

// The register's actions on the held collections (`semences`; cycles and
// sowings read for the uses). A refusal or a failed write changes nothing.
ActionResult save_seed_lot(store::Collections& data, const Record& form, std::string_view editing_id,
                           std::string_view today);
ActionResult set_seed_lot_status(store::Collections& data, std::string_view id, std::string_view status);
std::optional<std::string> seed_lot_deletion_refusal(store::Collections& data, std::string_view id);
ActionResult delete_seed_lot(store::Collections& data, std::string_view id);

std::vector<Card> seed_cards(const SeedTiles& tiles);
EmptyState seed_empty_state(bool no_lot);  // "Aucun lot de semences" or "Aucun résultat"

}  // namespace jardinor::production
