#pragma once
// The administrative register of the people who use the system. Roles
// restrict nothing, there is no sign-in and no password is kept. Users are
// suspended or reactivated, never deleted.
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::operations {

const std::vector<std::string>& user_roles();  // the six roles, "Administrateur" first

struct UserForm {
  std::string nom;
  std::string prenom;
  std::string identifiant;
  std::string fonction;
  std::string structure;
  std::string role = "Agent de terrain";
};
UserForm user_form_from(const Record& r);

// Creates (empty `id`) or edits the user with that `id`.
ActionResult save_user(store::Collections& data, const UserForm& form, std::string_view id);
// "Actif" ↔ "Suspendu", at once.
ActionResult toggle_user_status(store::Collections& data, std::string_view id);

// Status filter "Tous", "Actif" or "Suspendu"; the search text is matched as typed.
std::vector<size_t> filter_users(const Collection& users, std::string_view query, std::string_view status);
std::vector<Card> user_cards(const Collection& users);
EmptyState users_empty();
// "{prenom} {nom}", identifiant, function (or "—"), organisation (or "—"), role, status.
std::vector<std::string> user_row(const Record& r);

inline constexpr const char* kUsersSaveFailed = "Sauvegarde locale impossible. Vérifiez l'espace disponible.";

}  // namespace jardinor::operations
