// Every operations register edits a record in place: the fields its form
// does not know (written by a newer version or another tool) are kept, where
// they were.
#include <gtest/gtest.h>

#include <functional>

#include "core/operations/equipment.h"
#include "core/operations/free_register.h"
#include "core/operations/staff.h"
#include "core/operations/training.h"
#include "core/operations/users.h"
#include "core/store/keys.h"
#include "ops_world.h"

namespace jardinor::operations {
namespace {

using testing::OpsWorld;

// One register under test. The stored record goes into a fresh store, edit saves through the
// register's own function, and changed with value tell which field proves that the save took
// effect.
struct EditCase {
  const char* name;
  const char* key;
  Record stored;                                             // one readable record, an unknown field second
  std::function<ActionResult(store::Collections&)> edit;     // changes `changed`
  const char* changed;                                       // a field the form writes
  const char* value;                                         // its value after the edit
};

// Fills the form from the stored record before replacing one field, so the other form fields reach
// the save with their stored values and the edit differs in that field alone.
FreeForm free_edit(const FreeRegister& reg, const Record& stored, const char* field, const char* value) {
  FreeForm f = free_form_from(reg, stored);
  f[field] = value;
  return f;
}

TEST(KeptFields, EditingAnyRegisterKeepsTheFieldsItsFormDoesNotKnow) {
  // A nested object holding a text and a number: comparing it whole after the edit shows that its
  // structure and value kinds survive, which a plain text field would not.
  const Record future = Record{{"source", "autre outil"}, {"version", 2}};
  const Record quality{{"id", "q1"}, {"champFutur", future}, {"date", "2026-03-10"}, {"produitLot", "Tomates"},
                       {"resultat", "À vérifier"}, {"observations", ""}};
  const Record delivery{{"id", "d1"}, {"champFutur", future}, {"date", "2026-03-10"}, {"reference", "BL-1"},
                        {"produit", "Oignons"}, {"quantite", ""}, {"origine", ""}, {"destination", "Niamey"},
                        {"transporteur", ""}, {"statut", "Planifiée"}, {"observations", ""}};
  const Record lot{{"id", "t1"}, {"champFutur", future}, {"date", "2026-03-10"}, {"reference", "TR-1"},
                   {"matiere", "Tomates"}, {"produitFini", "Tomate séchée"}, {"quantiteEntree", "100"},
                   {"quantiteSortie", "25"}, {"unite", "kg"}, {"statut", "En cours"}, {"atelier", ""},
                   {"responsable", ""}, {"observations", ""}};
  const Record session{{"id", "f1"}, {"champFutur", future}, {"theme", "Irrigation"}, {"formateur", "Awa"},
                       {"lieu", "Kollo"}, {"dateDebut", "2026-03-01"}, {"dateFin", "2026-03-02"},
                       {"statut", "Planifiée"}};
  // Staff records carry no id here; the matricule is the first field and the key passed to
  // save_staff.
  const Record person{{"matricule", "MAT-1"}, {"champFutur", future}, {"nom", "Aïssa Moussa"},
                      {"fonction", "Ouvrière"}, {"statut", "Actif"}, {"typeContrat", "Saisonnier"}};
  const Record user{{"id", "u1"}, {"champFutur", future}, {"nom", "Issa"}, {"prenom", "Ali"},
                    {"identifiant", "aissa"}, {"role", "Agent de terrain"}, {"statut", "Actif"}};
  const Record machine{{"code", "EQP-0001"}, {"champFutur", future}, {"nom", "Motopompe"},
                       {"categorie", "Pompage"}, {"etat", "Disponible"}, {"affectation", ""}};

  // The edits capture the records above by reference, so the cases must run inside this test,
  // while those records exist.
  const std::vector<EditCase> cases{
      {"quality", keys::qualite, quality,
       [&](store::Collections& d) {
         return save_free(d, quality_register(), free_edit(quality_register(), quality, "resultat", "Conforme"), "q1");
       },
       "resultat", "Conforme"},
      {"delivery", keys::logistique, delivery,
       [&](store::Collections& d) {
         return save_free(d, delivery_register(), free_edit(delivery_register(), delivery, "statut", "Livrée"), "d1");
       },
       "statut", "Livrée"},
      {"processing", keys::transformation, lot,
       [&](store::Collections& d) {
         return save_free(d, processing_register(), free_edit(processing_register(), lot, "statut", "Terminée"), "t1");
       },
       "statut", "Terminée"},
      {"training", keys::formations, session,
       [&](store::Collections& d) {
         TrainingForm f = training_form_from(session);
         f.statut = "Terminée";
         return save_training(d, f, "f1");
       },
       "statut", "Terminée"},
      {"staff", keys::personnel, person,
       [&](store::Collections& d) {
         // Unlike the training and user cases, this form starts blank and sets two fields by hand.
         // The unknown field can therefore come only from the stored record, found by its
         // matricule.
         StaffForm f;
         f.nom = "Aïssa Moussa";
         f.fonction = "Cheffe d'équipe";
         return save_staff(d, f, "MAT-1");
       },
       "fonction", "Cheffe d'équipe"},
      {"users", keys::utilisateurs, user,
       [&](store::Collections& d) {
         UserForm f = user_form_from(user);
         f.fonction = "Technicien";
         return save_user(d, f, "u1");
       },
       "fonction", "Technicien"},
      {"equipment", keys::equipements, machine,
       [&](store::Collections& d) {
         // The four values fill the form by position: name, category, state and assignment.
         // Reordering the members of EquipmentForm would silently change what this case edits.
         return save_equipment(d, EquipmentForm{"Motopompe", "Pompage", "En panne", ""}, "EQP-0001");
       },
       "etat", "En panne"},
  };
  for (const EditCase& c : cases) {
    // A new store for each case, so records written by one register cannot affect the next.
    OpsWorld w;
    ASSERT_TRUE(store::write_collection(*w.store.kv, c.key, Collection{c.stored})) << c.name;
    // The record was written straight to the store, behind the held collections. Dropping what
    // they hold makes the edit read that record instead of an earlier version.
    w.data.forget_all();
    ActionResult r = c.edit(w.data);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
    // Reads back from the store and not from the held collections, so the checks below cover what
    // was really written.
    Collection stored = w.stored(c.key);
    // Still one record: the save replaced the stored one and did not append a second. It is an
    // ASSERT because the next line takes the first item.
    ASSERT_EQ(stored.size(), 1u) << c.name;
    const Record& edited = stored[0];
    EXPECT_EQ(text_of(edited, c.changed), c.value) << c.name;
    EXPECT_EQ(edited["champFutur"], future) << c.name;
    // In its place: the second field, as stored.
    auto it = edited.begin();
    // Fields iterate in their stored order: the first is the id, matricule or code, and one step
    // further must be the unknown field. A save that rebuilt the record and added unknown fields
    // at the end would fail here.
    ++it;
    EXPECT_EQ(it.key(), "champFutur") << c.name;
  }
}

}  // namespace
}  // namespace jardinor::operations
