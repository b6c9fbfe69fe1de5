#pragma once
// The equipment inventory (keyed by its EQP code, edited, never deleted) and
// its maintenance log (MNT entries, only ever added). Both lists keep the
// order of creation.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::operations {

const std::vector<std::string>& equipment_states();     // "Disponible", "En service", "En panne", "Hors service"
const std::vector<std::string>& maintenance_statuses();  // "Prévue", "En cours", "Terminée"

struct EquipmentForm {
  std::string nom;
  std::string categorie;
  std::string etat = "Disponible";
  std::string affectation;
};
EquipmentForm equipment_form_from(const Record& r);

std::string next_equipment_code(const Collection& equipment);    // "EQP-0008"
std::string next_maintenance_code(const Collection& maintenance);  // "MNT-0002"

// Creates (empty `code`) or edits the equipment with that code.
ActionResult save_equipment(store::Collections& data, const EquipmentForm& form, std::string_view code);

struct MaintenanceForm {
  std::string equipementCode;
  std::string date;  // ISO date
  std::string statut = "Prévue";
  std::string description;
};
// Adds an entry at the end of the log (entries are never edited).
ActionResult save_maintenance(store::Collections& data, const MaintenanceForm& form);

// Positions of the equipment the search (lower-cased code, name, category,
// assignment) and the state filter ("Tous les états" or a state) show.
std::vector<size_t> filter_equipment(const Collection& equipment, std::string_view query, std::string_view state);
std::vector<Card> equipment_cards(const Collection& equipment, const Collection& maintenance);
EmptyState equipment_empty();
std::string equipment_heading(size_t total);  // "Registre du matériel ({n})"
std::string results_text(size_t shown);       // "{m} résultat(s)"

struct EquipmentRow {
  std::string code, nom, categorie, etat, affectation;  // affectation "—" when empty
};
EquipmentRow equipment_row(const Record& r);

// Equipment names by code, for the maintenance log.
using EquipmentNames = std::unordered_map<std::string, std::string>;
EquipmentNames equipment_names(const Collection& equipment);
// Choice entries "{code} — {nom}" with their codes.
std::vector<std::pair<std::string, std::string>> equipment_choices(const Collection& equipment);

struct MaintenanceRow {
  std::string code, equipement, date, description, statut;
};
MaintenanceRow maintenance_row(const EquipmentNames& names, const Record& r);
std::string maintenance_heading(size_t total);  // "Historique des maintenances ({n})"

}  // namespace jardinor::operations
