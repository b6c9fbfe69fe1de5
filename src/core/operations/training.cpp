/*
 * Checks and stores training sessions and prepares their texts and table rows. A save or a
 * deletion finds its session by `id` in the held list, builds a full replacement list and commits
 * it, so a refusal before that point writes nothing. Display goes through filter_training, which
 * yields positions in the stored list rather than copies, and training_row then formats a single
 * record.
 */
#include "core/operations/training.h"

#include "core/model/dates.h"
#include "core/model/text.h"
#include "core/operations/common.h"
#include "core/store/collections.h"
#include "core/store/keys.h"

namespace jardinor::operations {

const std::vector<std::string>& training_statuses() {
  static const std::vector<std::string> v{"Planifiée", "En cours", "Terminée"};
  return v;
}

TrainingForm training_form_from(const Record& r) {
  TrainingForm f;
  f.theme = text_of(r, "theme");
  f.formateur = text_of(r, "formateur");
  f.lieu = text_of(r, "lieu");
  f.dateDebut = text_of(r, "dateDebut");
  f.dateFin = text_of(r, "dateFin");
  // An unlisted status leaves the form's default "Planifiée", so the form starts from a listed
  // value.
  if (value_in(r, "statut", training_statuses())) f.statut = text_of(r, "statut");
  return f;
}

bool training_readable(const Record& r) {
  return texts_present(r, {"id", "theme", "formateur", "lieu", "dateDebut", "dateFin"}) &&
         value_in(r, "statut", training_statuses());
}

// The results are indexes into `sessions`, in stored order: with three sessions of which the
// second is unreadable, it returns 0 and 2. They hold only for that same list, so filter again
// after a save or deletion.
std::vector<size_t> filter_training(const Collection& sessions) {
  std::vector<size_t> shown;
  shown.reserve(sessions.size());
  for (size_t i = 0; i < sessions.size(); ++i)
    if (training_readable(sessions[i])) shown.push_back(i);
  return shown;
}

// Every text is trimmed first, so blanks alone count as missing and outer spaces do not use up the
// length limits.
ActionResult save_training(store::Collections& data, const TrainingForm& form, std::string_view id) {
  const std::string theme = model::trim(form.theme);
  const std::string formateur = model::trim(form.formateur);
  const std::string lieu = model::trim(form.lieu);
  if (theme.empty() || formateur.empty() || lieu.empty())
    return refused("Veuillez renseigner tous les champs obligatoires.");
  // The limits are inclusive: a theme of 160 characters passes and one of 161 is refused.
  if (char_count(theme) > 160 || char_count(formateur) > 120 || char_count(lieu) > 160)
    return refused("Le thème et le lieu sont limités à 160 caractères, le formateur à 120.");
  // Both dates are required. Validity is tested before order, so the text comparison only ever
  // decides between two valid dates; a one-day session with equal dates is accepted.
  if (!is_calendar_date(form.dateDebut) || !is_calendar_date(form.dateFin) || form.dateFin < form.dateDebut)
    return refused("Les dates de formation sont invalides.");
  const auto list = data.get(keys::formations);
  // Besides being the position, this tells the two modes apart further down: -1 means a new
  // session, zero or more an edit. An unknown `id` has been refused by then.
  long at = -1;
  if (!id.empty()) {
    at = position_where(*list, "id", id);
    if (at < 0) return refused("Cette session n'existe plus.");
  }
  Record r = Record::object();
  // An edit keeps the `id` it was found by, so the session can still be reached under it.
  r["id"] = id.empty() ? store::new_record_id() : std::string(id);
  r["theme"] = theme;
  r["formateur"] = formateur;
  r["lieu"] = lieu;
  r["dateDebut"] = form.dateDebut;
  r["dateFin"] = form.dateFin;
  // An unlisted status is stored as "Planifiée" rather than refused.
  r["statut"] = is_listed(form.statut, training_statuses()) ? form.statut : "Planifiée";
  Collection next;
  if (at >= 0) {
    next = with_fields_changed(*list, static_cast<size_t>(at), r);
  } else {
    next = appended(*list, std::move(r));
  }
  if (!data.commit({store::change(keys::formations, std::move(next))}))
    return refused("Erreur : impossible d'enregistrer la session.");
  return done(at >= 0 ? "Session modifiée avec succès." : "Session enregistrée avec succès.");
}

ActionResult delete_training(store::Collections& data, std::string_view id) {
  const auto list = data.get(keys::formations);
  // The loop below leaves out this one position, not every record with the `id`, so exactly one
  // session goes.
  long at = position_where(*list, "id", id);
  if (at < 0) return refused("Cette session n'existe plus.");
  Collection next;
  next.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i)
    if (static_cast<long>(i) != at) next.push_back((*list)[i]);
  if (!data.commit({store::change(keys::formations, std::move(next))}))
    return refused("Erreur : impossible de supprimer la session.");
  return done("Session supprimée avec succès.");
}

std::string training_heading(size_t shown) { return "Sessions enregistrées (" + std::to_string(shown) + ")"; }

std::string training_deletion_text(const Record& r) {
  return "Supprimer définitivement la formation « " + text_of(r, "theme") + " » ?";
}

EmptyState training_empty() { return EmptyState{"Aucune session de formation enregistrée.", {}, false, {}, {}}; }

std::vector<std::string> training_row(const Record& r) {
  // Dates are reformatted for display only; the record keeps the form that save_training compares
  // as text.
  return {text_of(r, "theme"), text_of(r, "formateur"), text_of(r, "lieu"), model::format_date(text_of(r, "dateDebut")),
          model::format_date(text_of(r, "dateFin")), text_of(r, "statut")};
}

}  // namespace jardinor::operations
