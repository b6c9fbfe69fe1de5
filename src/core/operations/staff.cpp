/*
 * Checks and stores staff files and attendance entries, and turns their records into cards, table
 * rows and choice lists. Each save or delete takes the held list, builds a complete new list from
 * it and hands that to commit, so nothing is written when a check refuses first. Attendance
 * records carry only the employee's number; to show names, staff_by_number is built once and
 * passed to attendance_row for each row. Statuses and contract types are matched against the fixed
 * lists here, which both the form readers and the saves use.
 */
#include "core/operations/staff.h"

#include <unordered_set>

#include "core/model/text.h"
#include "core/operations/common.h"
#include "core/store/collections.h"
#include "core/store/keys.h"

namespace jardinor::operations {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& staff_statuses() {
  static const std::vector<std::string> v{"Actif", "En congé", "Inactif"};
  return v;
}
const std::vector<std::string>& contract_types() {
  static const std::vector<std::string> v{"CDI", "CDD", "Saisonnier", "Journalier"};
  return v;
}
const std::vector<std::string>& attendance_statuses() {
  static const std::vector<std::string> v{"Présent", "Absent", "Congé"};
  return v;
}

StaffForm staff_form_from(const Record& r) {
  StaffForm f;
  f.matricule = text_of(r, "matricule");
  f.nom = text_of(r, "nom");
  f.fonction = text_of(r, "fonction");
  f.affectation = text_of(r, "affectation");
  f.telephone = text_of(r, "telephone");
  // A stored status outside the list leaves the form's default "Actif" in place, so the form
  // starts from a listed value; the contract type falls back to "Saisonnier" the same way.
  if (value_in(r, "statut", staff_statuses())) f.statut = text_of(r, "statut");
  if (value_in(r, "typeContrat", contract_types())) f.typeContrat = text_of(r, "typeContrat");
  f.dateDebut = text_of(r, "dateDebut");
  f.dateFin = text_of(r, "dateFin");
  return f;
}

// An empty `matricule` selects creation, and the checks run before the new record is built. The
// list is read once, and the position found in it is used on that same list.
ActionResult save_staff(store::Collections& data, const StaffForm& form, std::string_view matricule) {
  const bool creating = matricule.empty();
  const std::string number = model::trim(form.matricule);
  const std::string nom = model::trim(form.nom);
  const std::string fonction = model::trim(form.fonction);
  // The typed number is required only for a new file, since an edit takes its key from the
  // argument.
  if ((creating && number.empty()) || nom.empty() || fonction.empty())
    return refused("Renseignez le matricule, le nom complet et la fonction.");
  const std::string debut = model::trim(form.dateDebut);
  const std::string fin = model::trim(form.dateFin);
  // Dates compare as text, which follows the calendar because the year comes first: "2024-03-01"
  // sorts before "2024-11-15". An end date needs a start date, and both may be the same day.
  if (!fin.empty() && (debut.empty() || debut > fin))
    return refused("La date de fin doit être postérieure ou égale à la date de début.");
  if ((!debut.empty() && !is_calendar_date(debut)) || (!fin.empty() && !is_calendar_date(fin)))
    return refused("Saisissez des dates valides (jj/mm/aaaa).");
  const auto list = data.get(keys::personnel);
  // Stays -1 when creating; only the edit branch uses it as an index.
  long at = -1;
  if (creating) {
    // Both sides are trimmed and lowercased before comparing, so "emp-01 " is refused when
    // "EMP-01" is stored.
    const std::string folded = model::french_lower(number);
    for (const Record& r : *list)
      if (model::french_lower(model::trim(text_of(r, "matricule"))) == folded)
        return refused("Ce matricule existe déjà. Utilisez le matricule officiel de cet autre employé.");
  } else {
    at = position_where(*list, "matricule", matricule);
    // An edit whose target is not found is refused rather than added as a new file.
    if (at < 0) return refused("Cet employé n'existe plus dans le registre.");
  }
  Record r = Record::object();
  // An edit writes back the existing key. Attendance entries refer to staff by this number, so a
  // changed one would leave them without a name.
  r["matricule"] = creating ? number : std::string(matricule);
  r["nom"] = nom;
  r["fonction"] = fonction;
  r["affectation"] = model::trim(form.affectation);
  r["telephone"] = model::trim(form.telephone);
  // An unlisted status or contract type is replaced by the default instead of being refused.
  r["statut"] = is_listed(form.statut, staff_statuses()) ? form.statut : "Actif";
  r["typeContrat"] = is_listed(form.typeContrat, contract_types()) ? form.typeContrat : "Saisonnier";
  r["dateDebut"] = debut;
  r["dateFin"] = fin;
  Collection next;
  if (creating) {
    next = appended(*list, std::move(r));
  } else {
    next = with_fields_changed(*list, static_cast<size_t>(at), r);
  }
  if (!data.commit({store::change(keys::personnel, std::move(next))}))
    return refused("Enregistrement impossible. Vérifiez l'espace de stockage disponible.");
  return done(creating ? "Fiche du personnel enregistrée." : "Fiche du personnel modifiée.");
}

// The total counts every object record, whatever its status, so the "Actif" and "En congé" cards
// need not add up to it: three active, one on leave and one "Inactif" give 5, 3 and 1. The last
// card counts log entries of any status, "Absent" included.
std::vector<Card> staff_cards(const Collection& staff, const Collection& attendance) {
  size_t total = 0;
  for (const Record& r : staff)
    if (r.is_object()) ++total;
  size_t presences = 0;
  for (const Record& r : attendance)
    if (r.is_object()) ++presences;
  return {Card{"Effectif total", std::to_string(total), {}, "👥"},
          Card{"Employés actifs", std::to_string(count_where(staff, "statut", "Actif")), {}, {}},
          Card{"En congé", std::to_string(count_where(staff, "statut", "En congé")), {}, {}},
          Card{"Présences enregistrées", std::to_string(presences), {}, {}}};
}

EmptyState staff_empty() { return EmptyState{"Aucun employé enregistré pour le moment.", {}, false, {}, {}}; }

std::vector<std::string> staff_row(const Record& r) {
  const std::string contrat = has_text(r, "typeContrat") ? text_of(r, "typeContrat") : "";
  return {or_dash(text_of(r, "matricule")),   or_dash(text_of(r, "nom")),       or_dash(text_of(r, "fonction")),
          or_dash(text_of(r, "affectation")), or_dash(text_of(r, "telephone")), or_dash(text_of(r, "statut")),
          or_dash(contrat),                   or_dash(text_of(r, "dateDebut")), or_dash(text_of(r, "dateFin"))};
}

std::vector<std::string> staff_names(const Collection& staff) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Record& r : staff) {
    std::string n = model::trim(text_of(r, "nom"));
    // insert reports true only for a name not seen before, which keeps the first place of each
    // name. It stores its own copy, so moving `n` afterwards leaves the set intact.
    if (!n.empty() && seen.insert(n).second) names.push_back(std::move(n));
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> staff_choices(const Collection& staff) {
  std::vector<std::pair<std::string, std::string>> items;
  items.reserve(staff.size());
  for (const Record& r : staff)
    if (has_text(r, "matricule"))
      items.emplace_back(text_of(r, "nom") + " — " + text_of(r, "matricule"), text_of(r, "matricule"));
  return items;
}

ActionResult save_attendance(store::Collections& data, const AttendanceForm& form) {
  if (form.matricule.empty() || form.date.empty()) return refused("Sélectionnez un employé et une date.");
  if (!is_calendar_date(form.date)) return refused("Saisissez une date valide (jj/mm/aaaa).");
  const auto log = data.get(keys::presences);
  // One entry is allowed per person and day, whatever its status: an "Absent" cannot be added
  // beside a "Présent" of the same date.
  for (const Record& r : *log)
    if (text_of(r, "matricule") == form.matricule && text_of(r, "date") == form.date)
      return refused("Une présence existe déjà pour cet employé à cette date.");
  Record r = Record::object();
  // The generated code is what delete_attendance later looks the entry up by.
  r["code"] = store::new_record_id();
  r["matricule"] = form.matricule;
  r["date"] = form.date;
  r["statut"] = is_listed(form.statut, attendance_statuses()) ? form.statut : "Présent";
  r["observation"] = model::trim(form.observation);
  if (!data.commit({store::change(keys::presences, appended(*log, std::move(r)))}))
    return refused("Impossible d'enregistrer la présence.");
  return done("Présence enregistrée.");
}

ActionResult delete_attendance(store::Collections& data, std::string_view code) {
  const auto log = data.get(keys::presences);
  Collection next;
  next.reserve(log->size());
  size_t removed = 0;
  for (const Record& r : *log) {
    // Entries without a code are carried over untouched. No match gives a count of 0 and two
    // entries sharing the code give 2; both end in a refusal, with the new list dropped.
    if (has_text(r, "code") && text_of(r, "code") == code) ++removed;
    else next.push_back(r);
  }
  // Only an unambiguous removal is written.
  if (removed != 1) return refused("Cette présence ne peut pas être supprimée.");
  if (!data.commit({store::change(keys::presences, std::move(next))}))
    return refused("Impossible de supprimer la présence.");
  return done("Présence supprimée.");
}

StaffNames staff_by_number(const Collection& staff) {
  StaffNames names;
  names.reserve(staff.size());
  for (const Record& r : staff)
    if (has_text(r, "matricule")) names.emplace(text_of(r, "matricule"), text_of(r, "nom"));
  return names;
}

std::vector<std::string> attendance_row(const StaffNames& names, const Record& r) {
  // An entry whose number has no staff record still gets a row, with a placeholder for the name
  // and its number visible.
  auto it = names.find(text_of(r, "matricule"));
  return {text_of(r, "date"), it == names.end() ? std::string("Employé non retrouvé") : it->second,
          text_of(r, "matricule"), text_of(r, "statut"), or_dash(text_of(r, "observation"))};
}

}  // namespace jardinor::operations
