/*
 * Seeds a temporary store with raw records for the commerce tests, then builds the held
 * collections over it. The clock is pinned first and released by the destructor. Tests can go
 * through the held collections or read the store directly, and so compare what is held with what
 * was written. The form builders are static and only prepare input.
 */
#pragma once
// A small trading structure for the sales, receipts and purchases tests: two
// stock lines, three crop cycles (one under a pre-harvest interval), two
// taxes, in a real store file, with today pinned.
#include <string>

#include "core/commerce/sales.h"
#include "core/model/clock.h"
#include "core/model/record.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"
#include "../temp_store.h"

namespace jardinor::testing {

// Three days into the seven-day interval of c3 and after c4 ended on 1 February; a day past 19
// March would free c3.
inline constexpr const char* kSalesToday = "2026-03-15";

struct SalesWorld : TempStore {
  // Built over *kv, so it must be rebuilt whenever the store is reopened.
  std::unique_ptr<store::Collections> data;

  SalesWorld() {
    model::clock::pin_today(kSalesToday);
    store::write_collection(
        *kv, keys::stocks,
        {Record{{"id", "s1"}, {"code", "STK-0001"}, {"produit", "Tomate"}, {"categorie", "Production"},
                {"quantite", 100}, {"unite", "kg"}, {"emplacement", "Magasin"}, {"seuilAlerte", 0}},
         Record{{"id", "s2"}, {"code", "STK-0002"}, {"produit", "NPK 15-15-15"}, {"categorie", "Intrant"},
                {"quantite", 3}, {"unite", "sacs"}, {"emplacement", "Magasin à intrants"}, {"seuilAlerte", 0}}});
    // The register starts empty although s1 holds 100 kg, so every movement a test finds there
    // came after the seeding.
    store::write_collection(*kv, keys::mouvements, {});
    // Only c1 names a plot. The variety is filled in c1, empty in c2 and absent from c3 and c4, so
    // readers meet all three forms.
    store::write_collection(
        *kv, keys::cultures,
        {Record{{"id", "c1"}, {"code", "CUL-0001"}, {"nom", "Tomates du bas-fond"}, {"espece", "Tomate"},
                {"variete", "Mongal F1"}, {"surface", 400}, {"statut", "En cours"}, {"parcelleId", "p1"},
                {"dateMiseEnPlace", "2026-01-10"}, {"dateFin", ""}},
         Record{{"id", "c2"}, {"code", "CUL-0002"}, {"nom", "Oignons"}, {"espece", "Oignon"}, {"variete", ""},
                {"surface", 0.5}, {"statut", "En cours"}, {"dateMiseEnPlace", "2026-01-10"}, {"dateFin", ""}},
         Record{{"id", "c3"}, {"code", "CUL-0003"}, {"nom", "Choux"}, {"espece", "Chou"}, {"surface", 200},
                {"statut", "En cours"}, {"dateMiseEnPlace", "2026-01-10"}, {"dateFin", ""}},
         Record{{"id", "c4"}, {"code", "CUL-0004"}, {"nom", "Piments"}, {"espece", "Piment"}, {"surface", 50},
                {"statut", "Terminée"}, {"dateFin", "2026-02-01"}}});
    // CUL-0003 was treated on the 12th with a 7-day interval: free on the 20th.
    store::write_collection(*kv, keys::protection,
                            {Record{{"id", "t1"}, {"cultureId", "c3"}, {"date", "2026-03-12"}, {"darJours", 7},
                                    {"statut", "Réalisé"}}});
    store::write_collection(*kv, keys::parcelles, {Record{{"id", "p1"}, {"code", "PAR-0001"}, {"nom", "Bas-fond nord"}}});
    store::write_object(*kv, keys::fiscalite,
                        Record{{"pays", "Niger"},
                               {"identifiantFiscal", "NIF-123"},
                               {"taxes", {Record{{"id", "A"}, {"nom", "Taxe locale"}, {"taux", 5}},
                                          Record{{"id", "B"}, {"nom", "TVA"}, {"taux", 18}}}}});
    data = std::make_unique<store::Collections>(*kv);
  }
  // The pin lives outside this object; left in place, it would reach later tests in the same
  // process.
  ~SalesWorld() { model::clock::unpin(); }

  // The old collections are dropped before the store beneath them is reopened, then rebuilt from
  // what it holds.
  void reopen_all() {
    data.reset();
    reopen();
    data = std::make_unique<store::Collections>(*kv);
  }

  // Quantity and price stay text, as typed, so a test can also pass unreadable input.
  static commerce::SaleForm product(const char* quantite, const char* prix, std::set<std::string> taxes = {}) {
    commerce::SaleForm f;
    f.client = "Marché de Katako";
    f.stockId = "s1";
    f.quantite = quantite;
    f.prix = prix;
    f.taxes = std::move(taxes);
    return f;
  }
  static commerce::SaleForm standing(const char* cycle, const char* prix) {
    commerce::SaleForm f;
    f.nature = commerce::kNatureSurPied;
    f.client = "Hama Traders";
    f.cultureId = cycle;
    f.prix = prix;
    return f;
  }

  // The marker tells a key that was never written from one holding an empty value.
  std::string stored(const char* key) const { return kv->get(key).value_or("<absent>"); }
  Collection list(const char* key) const { return store::read_collection_plain(*kv, key); }
};

}  // namespace jardinor::testing
