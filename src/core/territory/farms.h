#pragma once
// The farms register (exploitations): defaults, codes, labels, search, tiles,
// the "Cultures" column and the deletion guard read fresh from the store.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"
#include "core/territory/growers.h"

namespace jardinor::store {
class KvStore;
}

namespace jardinor::territory {

const std::vector<std::string>& farm_types();         // "Individuelle", …
const std::vector<std::string>& farm_systems();       // "Plein champ", …
const std::vector<std::string>& water_sources();      // "Puits", …
const std::vector<std::string>& farm_orientations();  // "Légumes frais", …

inline std::string next_farm_code(const Collection& farms) { return code_from_all_digits(farms, "EXP"); }

// A new farm form: the first stored grower is proposed, region and commune
// come from the structure record.
Record new_farm_form(const Collection& growers, const Record& structure);
// Name, grower and a non-negative area are required; the area is stored as
// entered, 0 when it is not a number (done by normalize_farm_form).
std::optional<std::string> check_farm(const Record& form);
Record normalize_farm_form(const Record& form);
// Shown in the form instead of letting the user save.
inline constexpr const char* kNoGrowerWarning = "Créez au moins un maraîcher avant d’enregistrer une exploitation.";

std::string farm_option_label(const Record& farm);  // "EXP-0001 · Jardin de Kollo"
std::string farm_place(const Record& farm);         // village, else commune, else "Localisation à préciser"
std::string farm_location(const Record& farm);      // village, commune, departement, region or "—"
std::string farm_system_line(const Record& farm);   // systeme, " · sourceEau" when set

// Lower-cased searched text of a farm; `grower` may be null.
std::string farm_search_text(const Record& farm, const Record* grower);
std::vector<std::size_t> filter_farms(const Collection& farms, const Collection& growers, std::string_view query,
                                      std::string_view status);

struct FarmTiles {
  std::size_t total = 0;
  std::size_t actifs = 0;
  double surface_ha = 0;
  std::size_t rattaches = 0;
};
FarmTiles farm_tiles(const Collection& farms);
std::string farm_surface_text(double hectares);  // "12,5 ha"

// "Cultures" column: running cycles of the farm, their surface, its plots.
struct FarmCrops {
  std::size_t en_cours = 0;
  double surface = 0;
  std::size_t parcelles = 0;
};
// One pass over each collection, keyed by farm id.
std::unordered_map<std::string, FarmCrops> farm_crops_by_farm(const Collection& cycles, const Collection& plots);
std::string farm_crops_line1(const FarmCrops& c);  // "2 en cours"
std::string farm_crops_line2(const FarmCrops& c);  // "180 m² · 3 parcelle(s)"

struct FarmLinks {
  std::size_t parcelles = 0;
  std::size_t cultures = 0;
  std::size_t pepinieres = 0;
};
// Counts read from the store at the moment of asking.
FarmLinks farm_links(const store::KvStore& kv, std::string_view farm_id);
std::optional<std::string> farm_deletion_refusal(const FarmLinks& links);

// --- Actions on the held collections --------------------------------------
ActionResult save_farm(store::Collections& data, const Record& form, std::string_view editing_id);
// The links are read fresh from the store at the moment of confirmation.
ActionResult delete_farm(store::Collections& data, std::string_view id);
std::vector<Card> farm_cards(const Collection& farms);
// No farm at all: the text depends on whether a grower exists to attach one to.
EmptyState farm_empty_state(size_t farm_count, bool any_grower);
// Positions of the farms the filters show (valid records only), stored order.
std::vector<std::size_t> farm_positions(const Collection& stored, const Collection& growers, std::string_view query,
                                        std::string_view status);

}  // namespace jardinor::territory
