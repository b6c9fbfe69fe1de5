#pragma once
// The crop-health register (protection): sightings, losses, treatments,
// weeding and visits, done ("Réalisé") or planned ("Planifié"). Completed
// losses lower the plants in place, completed pre-harvest intervals (DAR)
// block stock entry and standing sales, and a paid record creates a protected
// expense in the treasury in the same write, after which its cost and status
// are frozen.
#include <cstddef>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/action.h"
#include "core/model/list_warning.h"
#include "core/model/record.h"
#include "core/production/care_common.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

// Crop cycles by `id` (views into the collection, which must outlive it):
// tables look a cycle up per drawn row, so the index is built once.
using CycleIndex = std::unordered_map<std::string_view, const Record*>;  // as IdIndex
CycleIndex index_cycles(const Collection& cycles);
const Record* cycle_in(const CycleIndex& index, std::string_view id);  // nullptr when absent

const std::vector<std::string>& protection_types();       // the seven types, in the order offered
const std::vector<std::string>& protection_type_filters();  // "Tous", then the types
const std::vector<std::string>& application_methods();    // "Pulvérisation" … "Autre"
const std::vector<std::string>& protection_reasons();     // the 21 suggested causes and targets
bool is_sighting(std::string_view type);
bool is_treatment(std::string_view type);
// Product, dose, method and DAR fields are shown for treatments and weeding.
bool shows_treatment_fields(std::string_view type);
std::string protection_badge_colour(std::string_view type);  // "#fce9e5", "#fff3df", "#e4f4e8", "#eaf2ff"
std::string reason_label(std::string_view type);  // "Ravageur ou maladie", "Cause probable", "Cible / motif"

struct ProtectionForm {
  std::string type = "Traitement phytosanitaire";
  std::string statut = "Réalisé";
  std::string date;
  std::string cultureId;
  std::string plantsPerdus = "0";  // as typed; empty counts 0
  std::string motif, produit, dose;
  std::string mode = "Pulvérisation";
  std::string intervenant;
  std::string cout = "0";      // as typed
  std::string darJours = "0";  // as typed
  std::string prochainPassage;
  std::string observations;
  bool depense = true;  // "Enregistrer le coût en dépense dans Finances" (new completed records)
};
// A header button's form: its status and type, today, the first running cycle.
ProtectionForm new_protection_form(std::string_view statut, std::string_view type, const Collection& cycles,
                                   std::string_view today);
ProtectionForm protection_form_from(const Record& record);
// "Enregistrer le passage": a new form continuing a completed record.
ProtectionForm next_pass_form(const Record& record, std::string_view today);
std::string protection_form_title(const ProtectionForm& form, bool editing);
// Cycles offered: running ones plus the one chosen, "{label} · {espece} ({n} plants)".
std::vector<std::pair<std::string, std::string>> protection_cycle_choices(const Collection& cycles,
                                                                          const Collection& protection,
                                                                          const Collection& observations,
                                                                          std::string_view chosen_id,
                                                                          std::string_view editing_id);

// Checks 1 to 10 in order (the plants in place exclude the edited record).
std::optional<std::string> check_protection(const ProtectionForm& form, const Collection& cycles,
                                            const Collection& protection, std::string_view editing_id,
                                            std::string_view today);
// The expense a new paid record creates (without id, code, createdAt).
Record protection_expense(const Record& record);
// Creates (empty id) or edits a record. A new completed record with a cost and
// the box ticked is written with its expense in one transaction.
ActionResult save_protection(store::Collections& data, const ProtectionForm& form, std::string_view id,
                             std::string_view today);
ActionResult mark_protection_done(store::Collections& data, std::string_view id, std::string_view today);
// Refusal when the record is booked in the treasury.
std::optional<std::string> check_protection_deletion(const Record& record);
std::string protection_deletion_text(const Record& record);
ActionResult delete_protection(store::Collections& data, std::string_view id);

// --- Follow-up -------------------------------------------------------------
struct ProtectionPass {
  const Record* record = nullptr;
  bool late = false;
};
struct RecentLoss {
  const Record* cycle = nullptr;
  double plants = 0;
  double share = 0;  // %
  std::string level;  // "Grave : chercher la cause", "À surveiller", "Faible"
};
struct ProtectionFollowUp {
  std::vector<ProtectionPass> passes;      // by prochainPassage ascending
  std::vector<const Record*> planned;      // by date ascending
  std::vector<std::pair<const Record*, std::string>> under_dar;  // running cycles and their DAR end date
  double cost = 0;
  std::size_t sightings_to_treat = 0;
  std::vector<RecentLoss> losses;  // by share descending
  std::vector<Card> cards;
  model::ListWarning dar;   // the cycles under DAR and their end dates
  std::string dar_warning;  // `dar` naming every cycle; empty when none is under DAR
};
ProtectionFollowUp protection_follow_up(const Collection& protection, const Collection& cycles,
                                        std::string_view today);
// The same for the held protection records and cycles, kept beside the
// collections per day (it holds both lists, which it points into).
std::shared_ptr<const ProtectionFollowUp> protection_follow_up(store::Collections& data, std::string_view today);
std::string loss_level(double share);

// Calendar rows: passes first, then planned records.
struct CalendarRow {
  const Record* record = nullptr;
  bool is_pass = false;
  std::string echeance, intervention, culture, etat, action;
  bool red = false;  // "En retard"
};
std::vector<CalendarRow> protection_calendar(const ProtectionFollowUp& f, const Collection& cycles,
                                             std::string_view today);
// The same rows one at a time, for tables that build only the rows they draw.
size_t calendar_size(const ProtectionFollowUp& f);
CalendarRow calendar_row(const ProtectionFollowUp& f, size_t i, const CycleIndex& cycles, std::string_view today);

// --- Register --------------------------------------------------------------
std::vector<size_t> filter_protection(const Collection& protection, const Collection& cycles, std::string_view query,
                                      std::string_view type);
// The same for the held lists, kept beside the collections per search and
// type.
std::vector<size_t> filter_protection(store::Collections& data, std::string_view query, std::string_view type);
struct ProtectionRow {
  std::string code, date, date_note;  // date_note "planifiée" for planned records
  std::string type, motif;
  std::string culture, plants, produit, produit_detail, intervenant, dar, prochain, cout, cout_note;
  bool planned = false;
};
ProtectionRow protection_row(const Record& record, const Collection& cycles);
ProtectionRow protection_row(const Record& record, const CycleIndex& cycles);
EmptyState protection_empty_state(size_t count);

}  // namespace jardinor::production
