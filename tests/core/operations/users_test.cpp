/*
 * Exercises user accounts on a real store: creation, editing, suspension and reactivation, then
 * the search and the display row on a list built in memory. New accounts get a generated id, which
 * the tests read back because editing and status changes find the account by it. Returned messages
 * are compared in full, and the stored list is read again to see what a success or a refusal left
 * behind.
 */
#include <gtest/gtest.h>

#include "core/operations/users.h"
#include "core/store/keys.h"
#include "ops_world.h"

namespace jardinor::operations {
namespace {

using testing::OpsWorld;

// Name and first name are filled in, so a case needs to change only the login or the role.
UserForm user(std::string identifiant, std::string role = "Agent de terrain") {
  UserForm f;
  f.nom = "Issoufou";
  f.prenom = "Amina";
  f.identifiant = std::move(identifiant);
  f.role = std::move(role);
  return f;
}

TEST(Users, ChecksAndIdentifiantUniqueWithoutCase) {
  OpsWorld w;
  ASSERT_TRUE(save_user(w.data, user("amina"), {}).ok);
  const std::string id = text_of(w.stored(keys::utilisateurs)[0], "id");
  UserForm no_name = user("x");
  no_name.nom = " ";
  struct Case {
    UserForm form;
    std::string editing;
    std::string message;
  };
  // Blank text counts as missing, and the login is compared without case or outer spaces: " AMINA
  // " collides with the stored "amina".
  const std::vector<Case> cases{
      {user("   "), "", "Nom, prénom et identifiant sont obligatoires."},
      {no_name, "", "Nom, prénom et identifiant sont obligatoires."},
      {user("AMina"), "", "Cet identifiant existe déjà."},
      {user(" AMINA "), "", "Cet identifiant existe déjà."},
  };
  const std::string before = w.raw(keys::utilisateurs);
  for (const auto& c : cases) EXPECT_EQ(save_user(w.data, c.form, c.editing).message, c.message);
  EXPECT_EQ(w.raw(keys::utilisateurs), before);
  // Editing that user and keeping the identifiant is accepted.
  EXPECT_TRUE(save_user(w.data, user("Amina", "Comptable"), id).ok);
  ASSERT_TRUE(save_user(w.data, user("ousmane", "Administrateur"), {}).ok);
  auto stored = w.stored(keys::utilisateurs);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(text_of(stored[0], "identifiant"), "ousmane");  // newest first
  EXPECT_EQ(text_of(stored[0], "statut"), "Actif");
  EXPECT_EQ(text_of(stored[1], "id"), id);
  EXPECT_EQ(text_of(stored[1], "role"), "Comptable");
  // The stored account carries no password field at all, not even an empty one.
  EXPECT_FALSE(stored[0].contains("motDePasse"));
}

// Suspension is allowed even for the last administrator. The status changes but the role stays, so
// one card drops to 0 while the next still counts 1.
TEST(Users, SuspendingTheOnlyAdministratorKeepsTheRoleCount) {
  OpsWorld w;
  ASSERT_TRUE(save_user(w.data, user("admin", "Administrateur"), {}).ok);
  const std::string id = text_of(w.stored(keys::utilisateurs)[0], "id");
  EXPECT_EQ(toggle_user_status(w.data, id).message, "Compte suspendu.");
  auto list = w.stored(keys::utilisateurs);
  auto cards = user_cards(list);
  EXPECT_EQ(cards[1].value, "0");
  EXPECT_EQ(cards[2].value, "1");
  EXPECT_EQ(toggle_user_status(w.data, id).message, "Compte réactivé.");
  // From here the write fails. The account must remain "Actif" in the store, although the toggle
  // would have suspended it.
  w.store.kv->fail_writes_of(keys::utilisateurs);
  EXPECT_EQ(toggle_user_status(w.data, id).message, "Sauvegarde locale impossible. Vérifiez l'espace disponible.");
  EXPECT_EQ(text_of(w.stored(keys::utilisateurs)[0], "statut"), "Actif");
}

TEST(Users, SearchAndStatusFilter) {
  Collection list{
      Record{{"id", "1"}, {"nom", "Issa"}, {"prenom", "Moussa"}, {"identifiant", "missa"}, {"fonction", ""},
             {"structure", "Coopérative Kollo"}, {"role", "Comptable"}, {"statut", "Actif"}},
      Record{{"id", "2"}, {"nom", "Hama"}, {"prenom", "Zara"}, {"identifiant", "zhama"}, {"fonction", "Technicienne"},
             {"structure", ""}, {"role", "Agent de terrain"}, {"statut", "Actif"}},
  };
  // The word is found in the role of the first record, and the result holds positions in the list.
  // The next search shows that case is ignored for accented letters too.
  EXPECT_EQ(filter_users(list, "comptable", "Tous"), std::vector<size_t>{0});
  EXPECT_EQ(filter_users(list, "COOPÉRATIVE", "Tous"), std::vector<size_t>{0});
  EXPECT_TRUE(filter_users(list, "", "Suspendu").empty());
  EXPECT_EQ(filter_users(list, "", "Actif").size(), 2u);
  // The first name comes before the family name, and the empty job title is shown as a dash.
  auto row = user_row(list[0]);
  EXPECT_EQ(row[0], "Moussa Issa");
  EXPECT_EQ(row[2], "—");
}

}  // namespace
}  // namespace jardinor::operations
