#pragma once
// Harvests: one record per picking or lifting pass. A "Dernière récolte"
// closes its crop cycle; a marketable harvest outside its cycle's
// pre-harvest interval can be put into stock once (see
// core/commerce/harvest_stock_entry.h), after which it is final.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

using commerce::ActionResult;
using commerce::Card;
using commerce::EmptyState;

const std::vector<std::string>& harvest_types();      // "Récolte", "Dernière récolte", "Hors culture"
const std::vector<std::string>& harvest_qualities();  // "1er choix", "2e choix", "Écart de tri"
const std::vector<std::string>& harvest_units();      // "kg", "tonnes", "caisses", "sacs", "bottes", "unités"

// Fields as read, with the defaults of records written before they existed:
// no crop cycle; type "Récolte" with a cycle, else "Hors culture"; quality
// "1er choix".
std::string harvest_cycle_id(const Record& harvest);
std::string harvest_type(const Record& harvest);
std::string harvest_quality(const Record& harvest);
Record with_harvest_defaults(const Record& harvest);

// The entry register (`productionEntrees`): postings identified by `productionId`.
const Record* posting_for(const Collection& entrees, std::string_view harvest_id);
bool is_in_stock(const Record& harvest, const Collection& entrees);

// End of the waiting period the harvest falls in: the DAR end date of its
// crop cycle with the harvest date as reference; "" when it is not within one
// (always "" without a crop cycle).
std::string harvest_dar_end(const Record& harvest, const Collection& protection);

// Kilogram equivalent: kg as is, tonnes × 1000, other units 0.
double harvest_kg(const Record& harvest);

// What the Récoltes screen holds in memory.
struct HarvestBook {
  Collection production;     // harvests, newest first (shell-held)
  Collection entrees;        // entry register
  Collection maraichers;     // growers (shell-held)
  Collection exploitations;  // farms (shell-held)
  Collection cultures;       // crop cycles
  Collection protection;     // protection records, for the pre-harvest interval
};
// Everything the checks and rows need, from the held collections. The
// production journal recovery runs before the first call (start-up).
HarvestBook read_harvest_book(store::Collections& data);

// --- Form ---------------------------------------------------------------
struct HarvestForm {
  std::string maraicherId;
  std::string exploitationId;
  std::string typeRecolte = "Récolte";
  std::string cultureId;
  std::string produit = "Tomate";
  std::string qualite = "1er choix";
  std::string dateProduction;  // YYYY-MM-DD
  std::string quantite = "0";  // as typed
  std::string unite = "kg";
  std::string prixUnitaire = "0";  // as typed
  std::string observations;
};
// today: today_utc().
HarvestForm new_harvest_form(const Collection& maraichers, const Collection& exploitations, std::string_view today);
HarvestForm harvest_form_from(const Record& harvest);

// Opening the edit form: refused for a harvest in stock.
std::optional<std::string> check_harvest_edit_open(const Record& harvest, const Collection& entrees);

// Form coupling.
std::vector<const Record*> farms_of(const Collection& exploitations, std::string_view maraicher_id);
std::string first_farm_id(const Collection& exploitations, std::string_view maraicher_id);
// Cycles offered: "En cours" (plus the one already chosen), of the chosen farm when there is one.
std::vector<const Record*> cycle_choices(const Collection& cultures, std::string_view exploitation_id,
                                         std::string_view chosen_id);
std::string cycle_choice_label(const Record& cycle);  // "CUL-0003 · Tomates · 120 m²"
std::string grower_choice_label(const Record& grower);  // "MAR-0001 · Aïssa Maïga"
std::string farm_choice_label(const Record& farm);      // "EXP-0001 · Jardin de Gamkallé"
std::vector<std::string> product_suggestions(std::string_view current_text);
// Read-only "Fin de culture" field of a new "Dernière récolte".
std::string end_of_cycle_text(std::string_view culture_id, const Collection& cultures);
std::string cycle_hint(std::string_view cycle_code, double plants_vivants, double kg_recoltes, double nb_recoltes,
                       double kg_attendus);
std::string dar_warning(std::string_view dar_end);  // form warning within the waiting period
// End of the waiting period the form's harvest would fall in ("" when none).
std::string form_dar_end(const HarvestForm& form, const Collection& protection);
inline constexpr const char* kNoGrowerOrFarm =
    "Créez au moins un maraîcher et une exploitation avant d’enregistrer une récolte.";

// Save checks 1 to 5, in their order: the first failing French message.
std::optional<std::string> check_harvest(const HarvestForm& form, const HarvestBook& book,
                                         std::string_view editing_id, std::string_view today);

// Saves a new harvest (empty `editing_id`) or an edit. A new "Dernière
// récolte" closes its crop cycle in the held cycles.
ActionResult save_harvest(store::Collections& data, const HarvestForm& form, std::string_view editing_id,
                          std::string_view today);

std::string harvest_deletion_text(const Record& harvest);  // "La production {code} · {produit} sera supprimée de cet ordinateur."
// Deletes a harvest not in stock. Deleting a "Dernière récolte" reopens its
// cycle only when that cycle is still closed on the harvest's date.
ActionResult delete_harvest(store::Collections& data, std::string_view harvest_id);

// --- Screen values ------------------------------------------------------
std::vector<Card> harvest_cards(const Collection& production);

enum class EntryState { InStock, Discard, NotMarketable, CanEnter };

struct HarvestRow {
  size_t index = 0;
  std::string code;
  std::string icon;           // 🗑️, 🏁 or 🧺
  std::string produit;
  std::string detail;         // type · quality, observations, or "Sans observation"
  std::string maraicher;      // "Aïssa Maïga", or "Non rattaché"
  std::string exploitation;   // farm name, or "Non rattaché"
  std::string culture;        // "CUL-0003 · Tomates" when the cycle exists
  std::string date;           // dd/mm/yyyy
  std::string quantite;       // "12,5 kg"
  std::string rendement;      // "0,12 kg/m²" or ""
  std::string prix;           // "250 FCFA" or "—"
  EntryState entry = EntryState::CanEnter;
  std::string entry_text;     // "✓ STK-0004", "À écarter", "Non commercialisable", "+ Entrer en stock"
  std::string entry_tooltip;
  std::string dar_end;        // end of the waiting period, when within one
  bool editable = true;       // "Modifier" and "Supprimer" enabled
};
// Look-ups a harvest table needs, built once when the list is shown; they
// point into the book and are valid until the book changes. A table of
// thousands of rows formats only the rows it draws (harvest_row).
struct HarvestLookups {
  std::unordered_map<std::string_view, const Record*> growers, farms, cycles, postings;
  std::unordered_map<std::string_view, std::string> dar_by_cycle;  // latest interval end per cycle
};
HarvestLookups harvest_lookups(const HarvestBook& book);
HarvestLookups harvest_lookups(const Collection& maraichers, const Collection& exploitations, const Collection& cultures,
                               const Collection& entrees, const Collection& protection);
// The same for the held lists, kept beside the collections (it holds the
// lists it points into).
std::shared_ptr<const HarvestLookups> harvest_lookups(store::Collections& data);
// The search: `query` as typed; blank matches every harvest.
bool harvest_matches(const HarvestLookups& lookups, const Record& harvest, std::string_view query);
HarvestRow harvest_row(const HarvestLookups& lookups, const Record& harvest);
// Positions of the harvests the query shows, in stored order.
std::vector<size_t> harvest_filter(const HarvestBook& book, const HarvestLookups& lookups, std::string_view query);
// Every shown row, formatted.
std::vector<HarvestRow> harvest_rows(const HarvestBook& book, std::string_view query = {});
EmptyState harvest_empty_state(size_t harvest_count);

// "Entrer {quantite} {unite} de {code} dans un nouvel article de stock ? Cette opération est irréversible."
std::string stock_entry_question(const Record& harvest);

}  // namespace jardinor::production
