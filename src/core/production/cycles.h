#pragma once
// The crop-cycle register (cultures): record and codes, the form's defaults
// and field coupling, save checks in order, end of a cycle, the deletion
// guard, search and tiles. Derived values live in cycle_state.h.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

const std::vector<std::string>& planting_modes();  // "Repiquage", "Semis direct", "Plantation (tubercules, boutures)"
const std::vector<std::string>& cycle_statuses();  // "En cours", "Terminée", "Perdue"
const std::vector<std::string>& cycle_status_filters();  // "Tous", then the statuses

// Codes of the cycle screen: one more than the largest number following
// "CUL-" (any letter case) anywhere in an existing code.
std::string next_cycle_code(const Collection& cycles);
// Codes given by the nursery's transplanting: trailing digits of any code.
std::string next_cycle_code_by_trailing_digits(const Collection& cycles);

// The cycle screen shows only entries whose `nom` is a text.
Collection cycles_shown(const Collection& stored);

// A new cycle form: species "Tomate", the first active available plot, its
// farm (else the first farm), a surface of at most 100 m².
Record new_cycle_form(const Collection& plots, const Collection& farms, const Collection& cycles,
                      std::string_view today);
Record edit_cycle_form(const Record& stored);

// Field coupling while the form is open.
void on_species_changed(Record& form, std::string_view species);
void on_planting_date_changed(Record& form, std::string_view date, bool is_new);
void on_surface_changed(Record& form, double surface, bool is_new);
void on_plot_chosen(Record& form, const Collection& plots, std::string_view plot_id);

std::string expected_harvest_text(const Record& form);  // "≈ 300 kg"
// "{nom} : {free} m² libres. Profil indicatif tomate : 25 j de pépinière, …"
std::string plot_profile_note(const Record& plot, double free, std::string_view species);
// Plots offered: the active ones plus the one already chosen, in stored order.
std::vector<const Record*> cycle_plot_choices(const Collection& plots, std::string_view chosen_id);
// Seed lots offered: those of the species, any status, plus the one chosen.
std::vector<const Record*> cycle_seed_choices(const Collection& lots, std::string_view species,
                                              std::string_view chosen_id);

// Save checks in order; `editing_id` is empty for a new cycle.
std::optional<std::string> check_cycle_save(const Record& form, const Collection& cycles, const Collection& plots,
                                            const Collection& protection, std::string_view editing_id,
                                            std::string_view today);
Record build_new_cycle(const Record& form, const Collection& cycles, std::string id, std::string now);
// Keeps statut, dateFin, id, code, createdAt; replaces updatedAt.
Record build_edited_cycle(const Record& stored, const Record& form, std::string now);
// "Culture CUL-0004 mise en place sur Planche A · récolte prévue le 24/05/2025."
std::string new_cycle_message(const Record& cycle, std::string_view plot_name, const Record* rotation_previous);
inline constexpr const char* kCycleEdited = "Culture modifiée.";
inline constexpr const char* kCycleSaveFailed = "Erreur : impossible de sauvegarder.";
inline constexpr const char* kCycleDeleted = "Culture supprimée.";

// End of a cycle ("Terminée" or "Perdue").
std::optional<std::string> check_cycle_end(const Record& cycle, std::string_view date, std::string_view today);
Record end_cycle(const Record& cycle, std::string_view issue, std::string_view date, std::string_view motif,
                 std::string now);
std::string end_cycle_message(const Record& cycle, std::string_view issue);

// Deletion guard, read from the held collections when asked.
struct CycleLinks {
  std::size_t interventions = 0;
  std::size_t observations = 0;
  std::size_t apports = 0;
  std::size_t recoltes = 0;
  std::size_t ventes = 0;
};
CycleLinks cycle_links(store::Collections& data, std::string_view cycle_id);
std::optional<std::string> cycle_deletion_refusal(const CycleLinks& links);

// Search: trimmed, lower-cased; plot name "—" when missing, farm name empty.
// Entries without a text name are never listed.
std::string cycle_search_text(const Record& cycle, const Record* plot, const Record* farm);
std::vector<std::size_t> filter_cycles(const Collection& cycles, const Collection& plots, const Collection& farms,
                                       std::string_view query, std::string_view status);

struct CycleTiles {
  std::size_t en_cours = 0;
  double surface_en_cours = 0;
  double kg_attendus = 0;      // running cycles
  double kg_recoltes = 0;      // every cycle
  std::size_t a_recolter = 0;  // running, harvest due within 7 days or overdue
};
CycleTiles cycle_tiles(const Collection& cycles, const CycleFactsIndex& facts, std::string_view today);

// The register's actions on the held collections (`cultures`; plots,
// protection and the linked registers read). A refusal or a failed write
// changes nothing; entries without a name go at the next save.
ActionResult save_cycle(store::Collections& data, const Record& form, std::string_view editing_id,
                        std::string_view today);
ActionResult finish_cycle(store::Collections& data, std::string_view id, std::string_view issue,
                          std::string_view date, std::string_view motif, std::string_view today);
ActionResult delete_cycle(store::Collections& data, std::string_view id);

std::vector<Card> cycle_cards(const CycleTiles& tiles);
EmptyState cycle_empty_state(bool no_cycle, bool no_plot);

}  // namespace jardinor::production
