#pragma once
// The nursery register (pepiniere): sowings, emergence, failure, deletion,
// and transplanting, which creates a running crop cycle on a plot and marks
// the sowing "Repiquée" in one write of both collections.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

const std::vector<std::string>& nursery_containers();  // "Plaques alvéolées", …
const std::vector<std::string>& sowing_filters();      // "En pépinière", "Terminées", "Toutes"

std::string next_sowing_code(const Collection& sowings);  // trailing digits: PEP-0001 first
int nursery_days(std::string_view species);               // the profile's, or 25 for direct-sown crops

// New sowing form and its field coupling.
Record new_sowing_form(const Collection& farms, std::string_view today);
void on_sowing_species_changed(Record& form, std::string_view species);
void on_sowing_date_changed(Record& form, std::string_view date);
// Lots offered: "Disponible" lots of the species, in stored order.
std::vector<const Record*> sowing_seed_choices(const Collection& lots, std::string_view species);

std::optional<std::string> check_sowing_save(const Record& form, std::string_view today);
// The variety is the trimmed form value, else the chosen lot's variety.
Record build_new_sowing(const Record& form, const Collection& sowings, const Collection& lots, std::string id,
                        std::string now);
std::string new_sowing_message(const Record& sowing);
inline constexpr const char* kNurserySaveFailed = "Erreur : impossible de sauvegarder.";

// Emergence ("Levée").
long long proposed_emergence(const Record& sowing);            // recorded plants, else 85 % of the seeds
double emergence_rate(double plants, double seeds);            // plants ÷ max(1, seeds) × 100
std::string emergence_rate_text(double plants, double seeds);  // "80 % des 500 graines"
std::optional<std::string> check_emergence(const Record& sowing, std::string_view date, double plants,
                                           std::string_view today);
Record apply_emergence(const Record& sowing, std::string_view date, double plants);
std::string emergence_message(const Record& sowing);  // after apply_emergence

// Transplanting ("Repiquer").
long long available_seedlings(const Record& sowing);  // emerged plants, else seeds sown
struct TransplantProposal {
  std::string parcelleId;  // empty when no plot is available
  double surface = 0;
  std::string date;
  long long plants = 0;
  std::string nom;
  double rendementObjectif = 0;
};
// `cycles` must be read fresh from the store.
TransplantProposal propose_transplant(const Record& sowing, const Collection& plots, const Collection& cycles,
                                      std::string_view today);
// The dialog form built from a proposal: nom, date, parcelleId, plants, surface, rendementObjectif.
Record transplant_form(const TransplantProposal& p);
std::string transplant_note(std::string_view species, std::string_view date);
std::optional<std::string> check_transplant(const Record& sowing, const Record& form, const Collection& plots,
                                            const Collection& cycles, std::string_view today);
Record build_transplanted_cycle(const Record& sowing, const Record& form, const Record& plot, const Collection& cycles,
                                std::string id, std::string now);

// Checks, builds the cycle and writes the cycles and the sowing as one
// transaction; on any refusal or failure nothing changes. Reads the sowings,
// cycles and plots held at that moment.
ActionResult transplant(store::Collections& data, std::string_view sowing_id, const Record& form,
                        std::string_view today, std::string id, std::string now);

// Failure and deletion.
std::string failure_question(const Record& sowing);  // "Déclarer le semis PEP-0001 en échec ?"
Record declare_failure(const Record& sowing);
std::string failure_message(const Record& sowing);
std::optional<std::string> sowing_deletion_refusal(const Record& sowing);
std::string sowing_deletion_text(const Record& sowing);
inline constexpr const char* kSowingDeleted = "Semis supprimé.";

// List, tiles and the transplantings due.
std::vector<std::size_t> filter_sowings(const Collection& sowings, std::string_view filter);
struct NurseryTiles {
  std::size_t en_pepiniere = 0;
  std::size_t repiquages_7j = 0;
  double graines = 0;
  double plants_repiques_annee = 0;
  std::optional<double> taux_levee;  // none when no sowing has both values
};
NurseryTiles nursery_tiles(const Collection& sowings, std::string_view today);
// Sowings "En pépinière" due within 7 days (overdue included), by planned date.
std::vector<std::size_t> transplantings_due(const Collection& sowings, std::string_view today);
struct DueBadge {
  std::string text;  // "dépassé de 3 j", "aujourd’hui", "dans 5 j"
  bool green = false;
};
DueBadge due_badge(const Record& sowing, std::string_view today);
std::string nursery_durations_text();              // "Durées indicatives de pépinière : tomate 25 j · … ."
std::string emergence_cell(const Record& sowing);  // "80 % · 05/03/2025"
long long sowing_age_days(const Record& sowing, std::string_view today);

// The register's actions on the held collections (`pepiniere`). A refusal or
// a failed write changes nothing.
ActionResult save_sowing(store::Collections& data, const Record& form, std::string_view today);
ActionResult record_emergence(store::Collections& data, std::string_view sowing_id, std::string_view date,
                              double plants, std::string_view today);
ActionResult declare_sowing_failure(store::Collections& data, std::string_view sowing_id);
ActionResult delete_sowing(store::Collections& data, std::string_view sowing_id);

std::vector<Card> nursery_cards(const NurseryTiles& tiles, std::string_view today);
EmptyState nursery_empty_state(bool no_sowing);  // "Aucun semis en pépinière" (with its button) or the filter's

}  // namespace jardinor::production
