/*
 * Runs the save, edit, list and delete functions for staff, attendance and training against a real
 * store, with a new OpsWorld in each test. Staff and training saves take a form and the key of the
 * record being edited, empty for a new one, while an attendance save takes its values alone. The
 * returned messages are compared word for word. The stored text or records are then read back, to
 * show that a refusal wrote nothing and that an accepted save wrote the right fields. Staff come
 * before attendance, and a training session must be saved before its generated id can be used to
 * edit or delete it.
 */
#include <gtest/gtest.h>

#include "core/operations/staff.h"
#include "core/operations/training.h"
#include "core/store/keys.h"
#include "ops_world.h"

namespace jardinor::operations {
namespace {

using testing::OpsWorld;

// The defaults make a form that saves as it stands, so a case names only the field it spoils.
// Dates are left untouched because they are optional.
StaffForm person(std::string matricule, std::string nom = "Aïssa Moussa", std::string fonction = "Ouvrière") {
  StaffForm f;
  f.matricule = std::move(matricule);
  f.nom = std::move(nom);
  f.fonction = std::move(fonction);
  return f;
}

// Order matters when a form breaks several rules, because the user sees one message: required
// fields, then dates, then the duplicate number.
TEST(Staff, SaveChecksInOrder) {
  OpsWorld w;
  // Stored in lower case so that "MAT-01" and " Mat-01 " below prove that the duplicate check
  // ignores case and outer spaces.
  ASSERT_TRUE(save_staff(w.data, person("mat-01"), {}).ok);
  const std::string required = "Renseignez le matricule, le nom complet et la fonction.";
  const std::string dates = "La date de fin doit être postérieure ou égale à la date de début.";
  const std::string taken = "Ce matricule existe déjà. Utilisez le matricule officiel de cet autre employé.";
  auto dated = [](StaffForm f, std::string debut, std::string fin) {
    f.dateDebut = std::move(debut);
    f.dateFin = std::move(fin);
    return f;
  };
  struct Case {
    StaffForm form;
    std::string message;
  };
  // An end date without a start date counts as a wrong order, not as a missing field. 30 February
  // has the right shape but is no calendar day, so it gets a message of its own.
  const std::vector<Case> cases{
      {person("  "), required},
      {person("MAT-02", " "), required},
      {person("MAT-02", "Ali", ""), required},
      {dated(person(""), "", "2026-01-01"), required},  // required fields first
      {dated(person("MAT-02"), "", "2026-01-01"), dates},
      {dated(person("MAT-02"), "2026-02-01", "2026-01-31"), dates},
      {dated(person("MAT-01"), "2026-02-01", "2026-01-31"), dates},  // dates before the duplicate
      {person("MAT-01"), taken},
      {person(" Mat-01 "), taken},
      {dated(person("MAT-02"), "2026-02-30", ""), "Saisissez des dates valides (jj/mm/aaaa)."},
  };
  // The raw text is compared rather than parsed records, so even a rewrite with different
  // formatting would show up after the refusals.
  const std::string before = w.raw(keys::personnel);
  for (const auto& c : cases) EXPECT_EQ(save_staff(w.data, c.form, {}).message, c.message);
  EXPECT_EQ(w.raw(keys::personnel), before);
  // Equal start and end dates are accepted.
  EXPECT_TRUE(save_staff(w.data, dated(person("MAT-02"), "2026-01-05", "2026-01-05"), {}).ok);
}

TEST(Staff, TheRegistrationNumberNeverChangesAndRecordsAppend) {
  OpsWorld w;
  ASSERT_TRUE(save_staff(w.data, person("mat-01"), {}).ok);
  ASSERT_TRUE(save_staff(w.data, person("MAT-02", "Ibrahim Sani", "Gardien"), {}).ok);
  // The record is found by the third argument of save_staff, not by the number in the form.
  // "AUTRE-99" is therefore dropped, while the other fields of the first record are replaced in
  // place.
  StaffForm edit = person("AUTRE-99", "Aïssa Moussa Garba", "Pépiniériste");
  edit.statut = "En congé";
  edit.typeContrat = "CDI";
  EXPECT_EQ(save_staff(w.data, edit, "mat-01").message, "Fiche du personnel modifiée.");
  auto stored = w.stored(keys::personnel);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(text_of(stored[0], "matricule"), "mat-01");
  EXPECT_EQ(text_of(stored[0], "nom"), "Aïssa Moussa Garba");
  EXPECT_EQ(text_of(stored[0], "typeContrat"), "CDI");
  EXPECT_EQ(text_of(stored[1], "matricule"), "MAT-02");
  auto cards = staff_cards(stored, {});
  EXPECT_EQ(cards[0].value, "2");
  EXPECT_EQ(cards[1].value, "1");
  EXPECT_EQ(cards[2].value, "1");
  // A record without a contract type loads as "Saisonnier".
  EXPECT_EQ(staff_form_from(Record{{"matricule", "X"}}).typeContrat, "Saisonnier");
  EXPECT_EQ(staff_names(stored), (std::vector<std::string>{"Aïssa Moussa Garba", "Ibrahim Sani"}));
  // Kept for last, because writes to this key fail from here on. The form itself is valid, so the
  // message can come only from the storage step.
  w.store.kv->fail_writes_of(keys::personnel);
  EXPECT_EQ(save_staff(w.data, person("MAT-03"), {}).message,
            "Enregistrement impossible. Vérifiez l'espace de stockage disponible.");
}

// The unique key is the pair of employee and date: the same person on another day is accepted, and
// a different status on the same day is still a duplicate.
TEST(Attendance, OnePerPersonAndDay) {
  OpsWorld w;
  ASSERT_TRUE(save_staff(w.data, person("MAT-01"), {}).ok);
  EXPECT_EQ(save_attendance(w.data, {"", "2026-03-01", "Présent", ""}).message, "Sélectionnez un employé et une date.");
  EXPECT_EQ(save_attendance(w.data, {"MAT-01", "", "Présent", ""}).message, "Sélectionnez un employé et une date.");
  // raw gives an empty string for a key that was never written, so this shows that the refusals
  // did not even create the list.
  EXPECT_EQ(w.raw(keys::presences), "");
  // The blank observation is stored as an empty string, which is checked further down.
  ASSERT_TRUE(save_attendance(w.data, {"MAT-01", "2026-03-01", "Présent", " "}).ok);
  EXPECT_EQ(save_attendance(w.data, {"MAT-01", "2026-03-01", "Absent", "malade"}).message,
            "Une présence existe déjà pour cet employé à cette date.");
  ASSERT_TRUE(save_attendance(w.data, {"MAT-01", "2026-03-02", "Absent", "malade"}).ok);
  auto log = w.stored(keys::presences);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(text_of(log[1], "date"), "2026-03-02");
  EXPECT_EQ(text_of(log[0], "observation"), "");
  // Deleting frees the pair of employee and date, so the same day can be entered again just after.
  EXPECT_EQ(delete_attendance(w.data, text_of(log[0], "code")).message, "Présence supprimée.");
  EXPECT_TRUE(save_attendance(w.data, {"MAT-01", "2026-03-01", "Congé", ""}).ok);
  // A person missing from the file still lists.
  auto names = staff_by_number({});
  EXPECT_EQ(attendance_row(names, w.stored(keys::presences)[0])[1], "Employé non retrouvé");
  // Two records under one code: nothing is written.
  w.put(keys::presences, R"([{"code":"k","matricule":"A","date":"2026-01-01"},{"code":"k","matricule":"B","date":"2026-01-01"}])");
  EXPECT_FALSE(delete_attendance(w.data, "k").ok);
  EXPECT_EQ(w.stored(keys::presences).size(), 2u);
}

TEST(Training, ChecksAndReadCheck) {
  OpsWorld w;
  // Trainer and place are fixed and valid, so a case varies only the theme and the two dates.
  auto session = [](std::string theme, std::string debut, std::string fin) {
    TrainingForm f;
    f.theme = std::move(theme);
    f.formateur = "Agent ICRISAT";
    f.lieu = "Kollo";
    f.dateDebut = std::move(debut);
    f.dateFin = std::move(fin);
    return f;
  };
  struct Case {
    TrainingForm form;
    std::string message;
  };
  const std::string required = "Veuillez renseigner tous les champs obligatoires.";
  const std::string dates = "Les dates de formation sont invalides.";
  TrainingForm no_place = session("Irrigation", "2026-03-10", "2026-03-10");
  no_place.lieu = "  ";
  // A session may start and end on the same day, but neither date may be blank. The theme of 161
  // characters is one over the limit, and the one of 160 saved below sits exactly on it.
  const std::vector<Case> cases{
      {session(" ", "2026-03-10", "2026-03-10"), required},
      {no_place, required},
      {session("Irrigation", "2026-03-10", "2026-03-09"), dates},
      {session("Irrigation", "", "2026-03-09"), dates},
      {session("Irrigation", "2026-03-10", ""), dates},
      {session(std::string(161, 'x'), "2026-03-10", "2026-03-10"),
       "Le thème et le lieu sont limités à 160 caractères, le formateur à 120."},
  };
  for (const auto& c : cases) EXPECT_EQ(save_training(w.data, c.form, {}).message, c.message);
  EXPECT_EQ(w.raw(keys::formations), "");
  EXPECT_EQ(save_training(w.data, session(std::string(160, 'x'), "2026-03-10", "2026-03-10"), {}).message,
            "Session enregistrée avec succès.");
  // The id is generated during the save, so it has to be read back before the session can be
  // edited or deleted.
  const std::string id = text_of(w.stored(keys::formations)[0], "id");
  EXPECT_EQ(save_training(w.data, session("Compost", "2026-03-10", "2026-03-12"), id).message,
            "Session modifiée avec succès.");
  EXPECT_EQ(text_of(w.stored(keys::formations)[0], "theme"), "Compost");
  // The filter returns positions in the list, not records. The second record has no trainer, place
  // or dates and is left out, so only position 0 remains.
  Collection mixed{w.stored(keys::formations)[0], Record{{"id", "z"}, {"theme", "T"}, {"statut", "Planifiée"}}};
  EXPECT_EQ(filter_training(mixed), std::vector<size_t>{0});
  EXPECT_EQ(delete_training(w.data, id).message, "Session supprimée avec succès.");
  EXPECT_TRUE(w.stored(keys::formations).empty());
}

}  // namespace
}  // namespace jardinor::operations
