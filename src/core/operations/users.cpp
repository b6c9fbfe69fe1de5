/*
 * Keeps the register of users: fills the form from a stored record, creates or edits a user,
 * switches an account between active and suspended, and prepares the filtered list, cards and
 * table rows. The two writing functions work alike: they take the held list, change a copy and
 * hand it to a single commit, so a refusal before that point leaves the stored list as it was.
 * filter_users answers with positions in the list it was given, not with copies of the records.
 */
#include "core/operations/users.h"

#include "core/model/text.h"
#include "core/operations/common.h"
#include "core/store/collections.h"
#include "core/store/keys.h"

namespace jardinor::operations {

const std::vector<std::string>& user_roles() {
  static const std::vector<std::string> v{"Administrateur", "Responsable", "Agent de terrain",
                                          "Conseiller agricole", "Comptable", "Consultant"};
  return v;
}

// A role outside user_roles is not copied, so the form keeps its default "Agent de terrain".
// Saving that form then writes the default over the old role.
UserForm user_form_from(const Record& r) {
  UserForm f;
  f.nom = text_of(r, "nom");
  f.prenom = text_of(r, "prenom");
  f.identifiant = text_of(r, "identifiant");
  f.fonction = text_of(r, "fonction");
  f.structure = text_of(r, "structure");
  if (value_in(r, "role", user_roles())) f.role = text_of(r, "role");
  return f;
}

// Refuses before any write when a mandatory text is blank, when another user has the same
// identifiant, or when the user being edited is gone. fonction and structure are stored as typed,
// without trimming.
ActionResult save_user(store::Collections& data, const UserForm& form, std::string_view id) {
  const std::string nom = model::trim(form.nom);
  const std::string prenom = model::trim(form.prenom);
  const std::string identifiant = model::trim(form.identifiant);
  if (nom.empty() || prenom.empty() || identifiant.empty())
    return refused("Nom, prénom et identifiant sont obligatoires.");
  const auto list = data.get(keys::utilisateurs);
  const std::string folded = model::french_lower(identifiant);
  long at = -1;
  for (size_t i = 0; i < list->size(); ++i) {
    const Record& r = (*list)[i];
    if (!r.is_object()) continue;
    // The edited user is left out of the duplicate test; otherwise saving without changing the
    // identifiant would be refused.
    if (!id.empty() && text_of(r, "id") == id) {
      at = static_cast<long>(i);
      continue;
    }
    // Both sides go through french_lower, so a difference in case alone does not make a new
    // identifiant. The stored text keeps the case typed.
    if (model::french_lower(text_of(r, "identifiant")) == folded) return refused("Cet identifiant existe déjà.");
  }
  if (!id.empty() && at < 0) return refused("Cet utilisateur n'existe plus.");
  const std::string role = is_listed(form.role, user_roles()) ? form.role : "Agent de terrain";
  Collection next;
  if (at >= 0) {
    // Starting from the stored record keeps the keys that the form does not hold, such as id,
    // statut and createdAt.
    next = *list;
    Record& r = next[static_cast<size_t>(at)];
    r["nom"] = nom;
    r["prenom"] = prenom;
    r["identifiant"] = identifiant;
    r["fonction"] = form.fonction;
    r["structure"] = form.structure;
    r["role"] = role;
  } else {
    Record r = Record::object();
    r["id"] = store::new_record_id();
    r["nom"] = nom;
    r["prenom"] = prenom;
    r["identifiant"] = identifiant;
    r["fonction"] = form.fonction;
    r["structure"] = form.structure;
    r["role"] = role;
    r["statut"] = "Actif";
    r["createdAt"] = store::now_timestamp();
    next = prepended(*list, std::move(r));
  }
  if (!data.commit({store::change(keys::utilisateurs, std::move(next))})) return refused(kUsersSaveFailed);
  return done(at >= 0 ? "Utilisateur modifié." : "Utilisateur enregistré.");
}

ActionResult toggle_user_status(store::Collections& data, std::string_view id) {
  const auto list = data.get(keys::utilisateurs);
  long at = position_where(*list, "id", id);
  if (at < 0) return refused("Cet utilisateur n'existe plus.");
  Collection next = *list;
  Record& r = next[static_cast<size_t>(at)];
  // Only "Actif" leads to suspension. Any other status, even a missing one, becomes "Actif", so an
  // odd value is settled by one click.
  const bool suspend = text_of(r, "statut") == "Actif";
  r["statut"] = suspend ? "Suspendu" : "Actif";
  if (!data.commit({store::change(keys::utilisateurs, std::move(next))})) return refused(kUsersSaveFailed);
  ActionResult result = done(suspend ? "Compte suspendu." : "Compte réactivé.");
  return result;
}

std::vector<size_t> filter_users(const Collection& users, std::string_view query, std::string_view status) {
  const bool all = status.empty() || status == "Tous";
  const std::string needle = model::french_lower(query);
  std::vector<size_t> shown;
  shown.reserve(users.size());
  for (size_t i = 0; i < users.size(); ++i) {
    const Record& r = users[i];
    if (!r.is_object()) continue;
    if (!all && text_of(r, "statut") != status) continue;
    if (!needle.empty()) {
      // The role is searched too, so "comptable" finds the people with that role even when their
      // fonction is blank.
      std::string hay = model::french_lower(model::join_fields({text_of(r, "nom"), text_of(r, "prenom"),
                                                                text_of(r, "identifiant"), text_of(r, "fonction"),
                                                                text_of(r, "structure"), text_of(r, "role")}));
      if (hay.find(needle) == std::string::npos) continue;
    }
    // Positions keep the stored order and hold only for the list passed in; after a save they have
    // to be computed again.
    shown.push_back(i);
  }
  return shown;
}

std::vector<Card> user_cards(const Collection& users) {
  size_t total = 0;
  for (const Record& r : users)
    if (r.is_object()) ++total;
  return {Card{"Utilisateurs enregistrés", std::to_string(total), {}, "👥"},
          Card{"Comptes actifs", std::to_string(count_where(users, "statut", "Actif")), {}, "✅"},
          Card{"Profils administrateurs", std::to_string(count_where(users, "role", "Administrateur")), {}, "🛡️"}};
}

EmptyState users_empty() {
  return EmptyState{"Aucun utilisateur à afficher. Utilisez « Nouvel utilisateur » pour créer la première fiche.", {},
                    false, {}, {}};
}

std::vector<std::string> user_row(const Record& r) {
  return {text_of(r, "prenom") + " " + text_of(r, "nom"), text_of(r, "identifiant"),
          or_dash(text_of(r, "fonction")),                or_dash(text_of(r, "structure")),
          text_of(r, "role"),                             text_of(r, "statut")};
}

}  // namespace jardinor::operations
