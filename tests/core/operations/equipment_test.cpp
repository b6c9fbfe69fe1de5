/*
 * Runs the equipment register and its maintenance log through their save functions, then reads
 * back what the store holds. A save checks the form, gives a new record the next code and writes
 * the list; a refused form must leave the key unwritten. Maintenance entries point to equipment by
 * code, so a test has to save a piece of equipment before logging work on it. Write failures are
 * switched on last, because later saves to that key would fail as well.
 */
#include <gtest/gtest.h>

#include "core/operations/equipment.h"
#include "core/store/keys.h"
#include "ops_world.h"

namespace jardinor::operations {
namespace {

using testing::OpsWorld;

TEST(Equipment, NextCodesSkipUnreadableNumbersAndPadAtLeastFourDigits) {
  auto codes = [](std::initializer_list<const char*> list) {
    Collection c;
    for (const char* code : list) c.push_back(Record{{"code", code}});
    return c;
  };
  EXPECT_EQ(next_equipment_code({}), "EQP-0001");
  // The next code is the highest readable number plus one, neither the count nor the first gap: 1
  // and 7 give 8, and EQP-ABC is passed over.
  EXPECT_EQ(next_equipment_code(codes({"EQP-0001", "EQP-0007", "EQP-ABC"})), "EQP-0008");
  // Four digits are a minimum width, so the number simply grows past 9999 instead of wrapping.
  EXPECT_EQ(next_equipment_code(codes({"EQP-9999"})), "EQP-10000");
  EXPECT_EQ(next_equipment_code(codes({"EQP-12345"})), "EQP-12346");
  EXPECT_EQ(next_maintenance_code(codes({"MNT-0003", "MNT-x"})), "MNT-0004");
}

TEST(Equipment, SaveChecksCreationAppendsAndEditKeepsTheCode) {
  OpsWorld w;
  // Names and categories made only of spaces count as missing, and both get the same message.
  EXPECT_EQ(save_equipment(w.data, EquipmentForm{"  ", "Pompage"}, {}).message,
            "Renseignez le nom et la catégorie de l'équipement.");
  EXPECT_EQ(save_equipment(w.data, EquipmentForm{"Motopompe", " "}, {}).message,
            "Renseignez le nom et la catégorie de l'équipement.");
  // The key is still empty: a refused form does not even write an empty list.
  EXPECT_EQ(w.raw(keys::equipements), "");
  EXPECT_EQ(save_equipment(w.data, EquipmentForm{" Motopompe ", "Pompage", "En service", " Parcelle 3 "}, {}).message,
            "Équipement enregistré.");
  // No state is given here, yet the Disponible counter further down finds one piece: that is the
  // state a new form starts with.
  ASSERT_TRUE(save_equipment(w.data, EquipmentForm{"Pulvérisateur", "Traitement"}, {}).ok);
  auto stored = w.stored(keys::equipements);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], (Record{{"code", "EQP-0001"}, {"nom", "Motopompe"}, {"categorie", "Pompage"},
                               {"etat", "En service"}, {"affectation", "Parcelle 3"}}));
  EXPECT_EQ(text_of(stored[1], "code"), "EQP-0002");
  // The last argument is the code of the record to change, where {} creates one. The form carries
  // no code, so the stored one has to be kept, as maintenance entries refer to it.
  EXPECT_EQ(save_equipment(w.data, EquipmentForm{"Motopompe Honda", "Pompage", "En panne", ""}, "EQP-0001").message,
            "Équipement modifié.");
  stored = w.stored(keys::equipements);
  EXPECT_EQ(text_of(stored[0], "code"), "EQP-0001");
  EXPECT_EQ(text_of(stored[0], "etat"), "En panne");
  auto cards = equipment_cards(stored, {});
  EXPECT_EQ(cards[0].value, "2");
  EXPECT_EQ(cards[1].value, "1");  // Disponible
  EXPECT_EQ(cards[3].value, "1");  // En panne
  w.store.kv->fail_writes_of(keys::equipements);
  EXPECT_EQ(save_equipment(w.data, EquipmentForm{"Houe", "Outillage"}, {}).message, "Erreur d'enregistrement.");
}

TEST(Equipment, MaintenanceChecksAndOnlyAppends) {
  OpsWorld w;
  ASSERT_TRUE(save_equipment(w.data, EquipmentForm{"Motopompe", "Pompage"}, {}).ok);
  struct Case {
    MaintenanceForm form;
    std::string message;
  };
  // Each row breaks a single field. A code that is not in the register is refused like a blank
  // one, and a date that is not a readable ISO date like a missing one.
  const std::vector<Case> cases{
      {{"", "2026-03-01", "Prévue", "Vidange"}, "Choisissez un équipement du registre."},
      {{"EQP-0009", "2026-03-01", "Prévue", "Vidange"}, "Choisissez un équipement du registre."},
      {{"EQP-0001", "", "Prévue", "Vidange"}, "Indiquez la date de la maintenance."},
      {{"EQP-0001", "31/02/2026", "Prévue", "Vidange"}, "Indiquez la date de la maintenance."},
      {{"EQP-0001", "2026-03-01", "Prévue", "   "}, "Décrivez l'intervention."},
  };
  for (const auto& c : cases) EXPECT_EQ(save_maintenance(w.data, c.form).message, c.message);
  EXPECT_EQ(w.raw(keys::maintenances), "");
  // A planned entry dated in the past is kept: the alerts report it as overdue.
  EXPECT_EQ(save_maintenance(w.data, {"EQP-0001", "2020-01-01", "Prévue", " Vidange "}).message, "Maintenance enregistrée.");
  ASSERT_TRUE(save_maintenance(w.data, {"EQP-0001", "2026-03-02", "Terminée", "Joint"}).ok);
  auto log = w.stored(keys::maintenances);
  ASSERT_EQ(log.size(), 2u);
  // The description is stored trimmed, and the entry keeps the equipment's code rather than its
  // name.
  EXPECT_EQ(log[0], (Record{{"code", "MNT-0001"}, {"equipementCode", "EQP-0001"}, {"date", "2020-01-01"},
                            {"description", "Vidange"}, {"statut", "Prévue"}}));
  EXPECT_EQ(text_of(log[1], "code"), "MNT-0002");
  // The log holds one planned and one finished entry, and this counter takes in only one of them.
  EXPECT_EQ(equipment_cards(w.stored(keys::equipements), log)[4].value, "1");
  w.store.kv->fail_writes_of(keys::maintenances);
  EXPECT_EQ(save_maintenance(w.data, {"EQP-0001", "2026-03-02", "Terminée", "Joint"}).message,
            "Erreur d'enregistrement de la maintenance.");
}

TEST(Equipment, FilterSearchesCodeNameCategoryAndAssignment) {
  Collection list{
      Record{{"code", "EQP-0001"}, {"nom", "Motopompe"}, {"categorie", "Irrigation"}, {"etat", "Disponible"}, {"affectation", ""}},
      Record{{"code", "EQP-0002"}, {"nom", "Tuyaux"}, {"categorie", "Pompage"}, {"etat", "En panne"}, {"affectation", ""}},
      Record{{"code", "EQP-0003"}, {"nom", "Houe"}, {"categorie", "Outillage"}, {"etat", "Disponible"}, {"affectation", "Équipe Nord"}},
  };
  // The results are positions in the list. "pomp" is found in the name Motopompe at 0 and in the
  // category Pompage at 1.
  EXPECT_EQ(filter_equipment(list, "pomp", "Tous les états"), (std::vector<size_t>{0, 1}));
  // Text and state must both match, so the Motopompe, which is Disponible, drops out.
  EXPECT_EQ(filter_equipment(list, "pomp", "En panne"), (std::vector<size_t>{1}));
  EXPECT_EQ(filter_equipment(list, "ÉQUIPE", "Tous les états"), (std::vector<size_t>{2}));
  EXPECT_EQ(filter_equipment(list, "eqp-0003", "Tous les états"), (std::vector<size_t>{2}));
  EXPECT_TRUE(filter_equipment(list, "", "Hors service").empty());
  auto names = equipment_names(list);
  auto row = maintenance_row(names, Record{{"code", "MNT-0001"}, {"equipementCode", "EQP-0404"}, {"date", "2026-01-01"},
                                          {"description", "x"}, {"statut", "Prévue"}});
  // When no equipment has the code, the row shows the code itself, so the entry can still be
  // traced.
  EXPECT_EQ(row.equipement, "EQP-0404");
  EXPECT_EQ(equipment_row(list[0]).affectation, "—");
}

}  // namespace
}  // namespace jardinor::operations
