/*
 * Validates equipment and maintenance forms, stores them as records, and turns the stored lists
 * into what the screens show. Each save trims and checks the form, reads the current list, builds
 * a changed copy and commits it whole, so a refusal before the commit writes nothing. Maintenance
 * entries refer to equipment by code: save_maintenance requires that code to exist, and
 * maintenance_row turns it back into a name through the map from equipment_names. The display
 * functions only read the collections they are given.
 */
#include "core/operations/equipment.h"

#include "core/model/text.h"
#include "core/operations/common.h"
#include "core/store/keys.h"

namespace jardinor::operations {

// These exact spellings are what records store. equipment_cards and the fallback in save_equipment
// repeat some of them as literals, so a renamed state must change there too.
const std::vector<std::string>& equipment_states() {
  static const std::vector<std::string> v{"Disponible", "En service", "En panne", "Hors service"};
  return v;
}
const std::vector<std::string>& maintenance_statuses() {
  static const std::vector<std::string> v{"Prévue", "En cours", "Terminée"};
  return v;
}

EquipmentForm equipment_form_from(const Record& r) {
  EquipmentForm f;
  f.nom = text_of(r, "nom");
  f.categorie = text_of(r, "categorie");
  // A missing or unlisted state leaves the form's default, "Disponible", so the form always opens
  // on a valid choice.
  if (value_in(r, "etat", equipment_states())) f.etat = text_of(r, "etat");
  f.affectation = text_of(r, "affectation");
  return f;
}

std::string next_equipment_code(const Collection& equipment) { return next_prefixed_code(equipment, "EQP"); }
std::string next_maintenance_code(const Collection& maintenance) { return next_prefixed_code(maintenance, "MNT"); }

ActionResult save_equipment(store::Collections& data, const EquipmentForm& form, std::string_view code) {
  const std::string nom = model::trim(form.nom);
  const std::string categorie = model::trim(form.categorie);
  if (nom.empty() || categorie.empty()) return refused("Renseignez le nom et la catégorie de l'équipement.");
  // An unlisted state is replaced rather than refused, which keeps the stored value within
  // equipment_states.
  const std::string etat = is_listed(form.etat, equipment_states()) ? form.etat : "Disponible";
  const auto list = data.get(keys::equipements);
  Collection next;
  if (code.empty()) {
    Record r = Record::object();
    r["code"] = next_equipment_code(*list);
    r["nom"] = nom;
    r["categorie"] = categorie;
    r["etat"] = etat;
    r["affectation"] = model::trim(form.affectation);
    next = appended(*list, std::move(r));
  } else {
    // The position is looked up in the same list that is copied below, so it stays valid for the
    // copy.
    long at = position_where(*list, "code", code);
    if (at < 0) return refused("Cet équipement n'existe plus.");
    // The edit is made on a copy, leaving the list that was read untouched. Only the four form
    // fields are overwritten; the code, and any other field the record carries, is kept.
    next = *list;
    Record& r = next[static_cast<size_t>(at)];
    r["nom"] = nom;
    r["categorie"] = categorie;
    r["etat"] = etat;
    r["affectation"] = model::trim(form.affectation);
  }
  if (!data.commit({store::change(keys::equipements, std::move(next))})) return refused("Erreur d'enregistrement.");
  return done(code.empty() ? "Équipement enregistré." : "Équipement modifié.");
}

ActionResult save_maintenance(store::Collections& data, const MaintenanceForm& form) {
  const auto equipment = data.get(keys::equipements);
  const std::string description = model::trim(form.description);
  // The checks run in form order and stop at the first failure, so the user sees one message at a
  // time: equipment, then date, then description.
  if (form.equipementCode.empty() || position_where(*equipment, "code", form.equipementCode) < 0)
    return refused("Choisissez un équipement du registre.");
  if (!is_calendar_date(form.date)) return refused("Indiquez la date de la maintenance.");
  if (description.empty()) return refused("Décrivez l'intervention.");
  // A planned entry may be dated in the past: the alerts then list it as overdue.
  const auto log = data.get(keys::maintenances);
  Record r = Record::object();
  r["code"] = next_maintenance_code(*log);
  r["equipementCode"] = form.equipementCode;
  r["date"] = form.date;
  r["description"] = description;
  // As with equipment states, an unlisted status falls back to a valid one instead of failing the
  // save.
  r["statut"] = is_listed(form.statut, maintenance_statuses()) ? form.statut : "Prévue";
  if (!data.commit({store::change(keys::maintenances, appended(*log, std::move(r)))}))
    return refused("Erreur d'enregistrement de la maintenance.");
  return done("Maintenance enregistrée.");
}

// Returns ascending positions in the list passed in, so they are meaningful only for that same
// version of it.
std::vector<size_t> filter_equipment(const Collection& equipment, std::string_view query, std::string_view state) {
  const bool all_states = state.empty() || state == "Tous les états" || state == "Tous";
  // Lowered once here rather than through contains_folded, which would lower the query again for
  // each record.
  const std::string needle = model::french_lower(query);
  std::vector<size_t> shown;
  shown.reserve(equipment.size());
  for (size_t i = 0; i < equipment.size(); ++i) {
    const Record& r = equipment[i];
    if (!r.is_object()) continue;
    if (!all_states && text_of(r, "etat") != state) continue;
    if (!needle.empty()) {
      // The fields are joined by spaces, so a query can run across two of them: code "EQP-0001"
      // and name "Tondeuse" give "eqp-0001 tondeuse", which "0001 ton" finds.
      std::string hay = model::french_lower(model::join_fields(
          {text_of(r, "code"), text_of(r, "nom"), text_of(r, "categorie"), text_of(r, "affectation")}));
      if (hay.find(needle) == std::string::npos) continue;
    }
    shown.push_back(i);
  }
  return shown;
}

// Equipment "Hors service" or in an unknown state counts only in the total, so the three state
// cards may add up to less: 5 records with 1 "Hors service" show 5 in total but 4 across the
// states.
std::vector<Card> equipment_cards(const Collection& equipment, const Collection& maintenance) {
  size_t total = 0, available = 0, in_service = 0, broken = 0, open = 0;
  for (const Record& r : equipment) {
    if (!r.is_object()) continue;
    ++total;
    const std::string etat = text_of(r, "etat");
    if (etat == "Disponible") ++available;
    else if (etat == "En service") ++in_service;
    else if (etat == "En panne") ++broken;
  }
  // Anything other than "Terminée" is open, including an entry whose status is missing.
  for (const Record& m : maintenance)
    if (m.is_object() && text_of(m, "statut") != "Terminée") ++open;
  return {Card{"Équipements enregistrés", std::to_string(total), {}, "🛠️"},
          Card{"Disponibles", std::to_string(available), {}, {}},
          Card{"En service", std::to_string(in_service), {}, {}},
          Card{"En panne", std::to_string(broken), {}, {}},
          Card{"Maintenances non terminées", std::to_string(open), {}, {}}};
}

EmptyState equipment_empty() { return EmptyState{"Aucun équipement ne correspond aux critères.", {}, false, {}, {}}; }

std::string equipment_heading(size_t total) { return "Registre du matériel (" + std::to_string(total) + ")"; }
std::string results_text(size_t shown) { return std::to_string(shown) + " résultat(s)"; }

EquipmentRow equipment_row(const Record& r) {
  return EquipmentRow{text_of(r, "code"), text_of(r, "nom"), text_of(r, "categorie"), text_of(r, "etat"),
                      or_dash(text_of(r, "affectation"))};
}

// emplace keeps the first name met for a repeated code, the same record position_where would pick
// for an edit.
EquipmentNames equipment_names(const Collection& equipment) {
  EquipmentNames names;
  names.reserve(equipment.size());
  for (const Record& r : equipment)
    if (has_text(r, "code")) names.emplace(text_of(r, "code"), text_of(r, "nom"));
  return names;
}

// The label comes first in each pair and the code second; save_maintenance expects the code.
// Records without a text code are left out, as no entry could refer to them.
std::vector<std::pair<std::string, std::string>> equipment_choices(const Collection& equipment) {
  std::vector<std::pair<std::string, std::string>> items;
  items.reserve(equipment.size());
  for (const Record& r : equipment)
    if (has_text(r, "code")) items.emplace_back(text_of(r, "code") + " — " + text_of(r, "nom"), text_of(r, "code"));
  return items;
}

// A code absent from the map is shown as it stands, so the entry still says what it refers to.
// Taking the map ready-made spares a search of the equipment list for each row.
MaintenanceRow maintenance_row(const EquipmentNames& names, const Record& r) {
  const std::string code = text_of(r, "equipementCode");
  auto it = names.find(code);
  return MaintenanceRow{text_of(r, "code"), it == names.end() ? code : it->second, text_of(r, "date"),
                        text_of(r, "description"), text_of(r, "statut")};
}

std::string maintenance_heading(size_t total) { return "Historique des maintenances (" + std::to_string(total) + ")"; }

}  // namespace jardinor::operations
