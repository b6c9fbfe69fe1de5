/*
 * Fills a temporary store with growers, farms and crop cycles, and runs the harvest operations on
 * it for the tests. Each action opens its own Collections on the store, so it sees everything
 * written before it, including texts a test changed directly. form() matches the seeded ids, so a
 * test changes only the field it is about.
 */
#pragma once
// A small structure for the harvest and stock tests: two growers with one
// farm each, three crop cycles, stored in a real store file.
#include <string>

#include "core/model/record.h"
#include "core/production/harvests.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "../temp_store.h"

namespace jardinor::testing {

// Handed to save_harvest as the current day, so the results do not depend on the real date.
inline constexpr const char* kToday = "2026-03-15";

inline Record cycle_record(const char* id, const char* code, const char* farm, const char* statut,
                           const char* planted = "2026-01-10") {
  return Record{{"id", id},        {"code", code},     {"nom", std::string("Tomates ") + code},
                {"espece", "Tomate"}, {"surface", 100}, {"exploitationId", farm},
                {"statut", statut}, {"dateMiseEnPlace", planted}, {"dateFin", ""},
                {"updatedAt", "2026-01-10T08:00:00.000Z"}};
}

// The id is made of cycle and date, so two treatments of one cycle on the same day would share it.
inline Record treatment(const char* cycle, const char* date, double days, const char* statut = "Réalisé") {
  return Record{{"id", std::string("p-") + cycle + date}, {"cultureId", cycle}, {"date", date},
                {"darJours", days}, {"statut", statut}, {"type", "Traitement phytosanitaire"}};
}

// TempStore is the base class, so kv is ready before this constructor writes to it.
struct HarvestWorld : TempStore {
  HarvestWorld() {
    store::write_collection(*kv, keys::maraichers,
                            {Record{{"id", "g1"}, {"code", "MAR-0001"}, {"prenom", "Aïssa"}, {"nom", "Maïga"}},
                             Record{{"id", "g2"}, {"code", "MAR-0002"}, {"prenom", "Moussa"}, {"nom", "Issa"}}});
    store::write_collection(*kv, keys::exploitations,
                            {Record{{"id", "f1"}, {"code", "EXP-0001"}, {"nom", "Jardin de Gamkallé"}, {"maraicherId", "g1"}},
                             Record{{"id", "f2"}, {"code", "EXP-0002"}, {"nom", "Site de Saga"}, {"maraicherId", "g2"}}});
    store::write_collection(*kv, keys::cultures,
                            {cycle_record("c1", "CUL-0001", "f1", "En cours"), cycle_record("c2", "CUL-0002", "f2", "En cours"),
                             cycle_record("c3", "CUL-0003", "f1", "Terminée")});
  }

  // Each action on the held collections, as the screen runs it.
  production::HarvestBook book() const {
    store::Collections data(*kv);
    return production::read_harvest_book(data);
  }
  // Without an editing_id the form is saved as a new harvest.
  ActionResult save(const production::HarvestForm& f, std::string_view editing_id = {}) {
    store::Collections data(*kv);
    return production::save_harvest(data, f, editing_id, kToday);
  }
  ActionResult remove(std::string_view id) {
    store::Collections data(*kv);
    return production::delete_harvest(data, id);
  }
  // Relies on the newest harvest standing first, and needs at least one to be stored.
  std::string newest_id() const { return text_of(book().production[0], "id"); }

  // A valid form for a harvest of cycle c1 on farm f1.
  static production::HarvestForm form(const char* date = "2026-03-10") {
    production::HarvestForm f;
    f.maraicherId = "g1";
    f.exploitationId = "f1";
    f.typeRecolte = "Récolte";
    f.cultureId = "c1";
    f.produit = "Tomate";
    f.qualite = "1er choix";
    f.dateProduction = date;
    f.quantite = "40";
    f.unite = "kg";
    f.prixUnitaire = "350";
    return f;
  }

  // Gives the raw text, so tests can compare exact contents and tell a missing key from an empty
  // list.
  std::string stored(const char* key) const { return kv->get(key).value_or("<absent>"); }

  // Returns a copy because the list ends with the function; an unknown id gives an empty Record.
  Record cycle(const char* id) const {
    auto list = store::read_collection(*kv, keys::cultures);
    const Record* c = find_by_id(list, id);
    return c ? *c : Record();
  }
};

}  // namespace jardinor::testing
