#pragma once
// Training sessions: theme, trainer, place, dates and status.
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::operations {

const std::vector<std::string>& training_statuses();  // "Planifiée", "En cours", "Terminée"

struct TrainingForm {
  std::string theme;
  std::string formateur;
  std::string lieu;
  std::string dateDebut;
  std::string dateFin;
  std::string statut = "Planifiée";
};
TrainingForm training_form_from(const Record& r);

// Only sessions whose texts and status are sound are shown; the others stay stored.
bool training_readable(const Record& r);
std::vector<size_t> filter_training(const Collection& sessions);

// Creates (empty `id`) or replaces the session with that `id`.
ActionResult save_training(store::Collections& data, const TrainingForm& form, std::string_view id);
ActionResult delete_training(store::Collections& data, std::string_view id);

std::string training_heading(size_t shown);  // "Sessions enregistrées ({n})"
std::string training_deletion_text(const Record& r);  // "Supprimer définitivement la formation « {thème} » ?"
EmptyState training_empty();
// Theme, trainer, place, start, end (dd/mm/yyyy), status.
std::vector<std::string> training_row(const Record& r);

}  // namespace jardinor::operations
