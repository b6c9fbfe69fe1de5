/*
 * Fills a store with a demonstration cooperative and holds the place and name lists for it. The
 * structure record is written first, then six steps add their records in a fixed order. They share
 * one DemoContext, which carries the store, the scale, the demo's today and a seeded random
 * generator, so each draw in one step shifts those of the next steps.
 */
#include "core/demo/demo.h"

#include "core/shell/structure.h"

namespace jardinor::demo {

// Each entry is region, commune, latitude, longitude. The list is built on the first call and
// lives until the program ends, so references to its entries stay valid.
const std::vector<Commune>& niger_communes() {
  static const std::vector<Commune> list = {
      {"Niamey", "Niamey I", 13.5137, 2.1098},       {"Niamey", "Niamey IV", 13.4983, 2.1570},
      {"Tillabéri", "Kollo", 13.3060, 2.3390},       {"Tillabéri", "Say", 13.1007, 2.3600},
      {"Tillabéri", "Tillabéri", 14.2070, 1.4530},   {"Dosso", "Dosso", 13.0490, 3.1940},
      {"Dosso", "Gaya", 11.8840, 3.4490},            {"Dosso", "Birni N'Gaouré", 13.0890, 2.9140},
      {"Tahoua", "Tahoua", 14.8880, 5.2690},         {"Tahoua", "Birni N'Konni", 13.7960, 5.2500},
      {"Tahoua", "Madaoua", 14.0730, 5.9600},        {"Maradi", "Maradi", 13.5000, 7.1017},
      {"Maradi", "Tessaoua", 13.7570, 7.9870},       {"Maradi", "Madarounfa", 13.3090, 7.1550},
      {"Zinder", "Zinder", 13.8050, 8.9880},         {"Zinder", "Mirriah", 13.7070, 9.1510},
      {"Zinder", "Magaria", 12.9980, 8.9090},        {"Agadez", "Agadez", 16.9740, 7.9910},
      {"Agadez", "Tchirozérine", 17.2620, 7.8000},   {"Diffa", "Diffa", 13.3150, 12.6110},
      {"Diffa", "Maïné-Soroa", 13.2110, 12.0240},
  };
  return list;
}

const std::vector<const char*>& first_names_women() {
  static const std::vector<const char*> v = {"Aïssa", "Mariama", "Fatouma", "Hadiza", "Zeinabou", "Rakia", "Hawa",
                                             "Habsatou", "Ramatou", "Balkissa", "Safiatou", "Nana", "Zalika", "Amina"};
  return v;
}

const std::vector<const char*>& first_names_men() {
  static const std::vector<const char*> v = {"Moussa", "Issoufou", "Abdou", "Hamidou", "Seydou", "Boubacar", "Ibrahim",
                                             "Salissou", "Oumarou", "Harouna", "Souleymane", "Adamou", "Idrissa"};
  return v;
}

const std::vector<const char*>& family_names() {
  static const std::vector<const char*> v = {"Maïga", "Abdou", "Issa", "Moussa", "Hamani", "Garba", "Soumana",
                                             "Djibo", "Yacouba", "Boubacar", "Mahamadou", "Oumarou", "Saley",
                                             "Hassane", "Idrissa", "Alzouma", "Kountché", "Tanimoune", "Ousmane"};
  return v;
}

// A scale below 1 counts as 1. Returns false at the first write that fails; later steps are then
// not run, and what earlier steps stored stays.
bool generate_demo(store::KvStore& kv, int scale, const std::string& today, std::uint32_t seed) {
  DemoContext ctx{kv, scale < 1 ? 1 : scale, std::mt19937(seed), today};
  // Fields not set below keep their default values.
  Record structure = shell::default_structure();
  structure["nom"] = "Union des maraîchers du fleuve";
  structure["type"] = "Coopérative";
  structure["region"] = "Tillabéri";
  structure["commune"] = "Kollo";
  structure["responsable"] = "Mariama Issoufou";
  store::Collections data(kv);
  if (!shell::write_structure(data, structure)) return false;
  // The order matters: commerce reads plots and cycles from the store, and crop care adds to the
  // stocks, movements and finances that commerce writes.
  return add_territory_demo(ctx) && add_production_demo(ctx) && add_commerce_demo(ctx) && add_crop_care_demo(ctx) &&
         add_sales_demo(ctx) && add_operations_demo(ctx);
}

}  // namespace jardinor::demo
