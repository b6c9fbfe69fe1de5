#pragma once
// The staff file, keyed by the registration number (`matricule`) the user
// types — unique without regard to case and never changed once saved — and
// the day-by-day attendance log (one record per person and day).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::operations {

const std::vector<std::string>& staff_statuses();       // "Actif", "En congé", "Inactif"
const std::vector<std::string>& contract_types();       // "CDI", "CDD", "Saisonnier", "Journalier"
const std::vector<std::string>& attendance_statuses();  // "Présent", "Absent", "Congé"

struct StaffForm {
  std::string matricule;
  std::string nom;
  std::string fonction;
  std::string affectation;
  std::string telephone;
  std::string statut = "Actif";
  std::string typeContrat = "Saisonnier";
  std::string dateDebut;  // ISO date or empty
  std::string dateFin;
};
StaffForm staff_form_from(const Record& r);

// Creates (empty `matricule`) or edits the record with that registration
// number; in an edit the form's number is ignored.
ActionResult save_staff(store::Collections& data, const StaffForm& form, std::string_view matricule);

std::vector<Card> staff_cards(const Collection& staff, const Collection& attendance);
EmptyState staff_empty();
std::vector<std::string> staff_row(const Record& r);  // the nine cells, "—" for empty ones

// Names of the staff, in file order, once each (suggestions of the crop-cycle form).
std::vector<std::string> staff_names(const Collection& staff);
// Choice entries "{nom} — {matricule}" with their numbers, every status.
std::vector<std::pair<std::string, std::string>> staff_choices(const Collection& staff);

struct AttendanceForm {
  std::string matricule;
  std::string date;
  std::string statut = "Présent";
  std::string observation;
};
ActionResult save_attendance(store::Collections& data, const AttendanceForm& form);
ActionResult delete_attendance(store::Collections& data, std::string_view code);

using StaffNames = std::unordered_map<std::string, std::string>;
StaffNames staff_by_number(const Collection& staff);
// Date, name (or "Employé non retrouvé"), number, status, observation ("—").
std::vector<std::string> attendance_row(const StaffNames& names, const Record& r);

}  // namespace jardinor::operations
