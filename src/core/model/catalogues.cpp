/*
 * Holds the crop, variety, plot type, irrigation and stage tables, and derives defaults and labels
 * from them. Each table is a function-local static, built on first call and never changed, so the
 * references and pointers handed out stay valid until the program's static data is destroyed.
 * Lookups scan for an exact, case-sensitive name. The planting defaults and the hint go through
 * crop_profile_or_other, so an unlisted species gets the figures of "Autre" instead of failing.
 */
#include "core/model/catalogues.h"

#include <cmath>

#include "core/model/numbers.h"

namespace jardinor::model {

const std::vector<CropProfile>& crop_profiles() {
  static const std::vector<CropProfile> table = {
      {"Tomate", 25, 70, 45, 3, 2.5, "Solanacées", "🍅"},
      {"Oignon", 45, 100, 15, 3, 40, "Alliacées", "🧅"},
      {"Chou", 30, 70, 20, 4, 3, "Crucifères", "🥬"},
      {"Laitue", 25, 40, 15, 2, 10, "Astéracées", "🥬"},
      {"Piment", 45, 80, 90, 1.2, 2.5, "Solanacées", "🌶️"},
      {"Poivron", 45, 80, 60, 1.5, 3, "Solanacées", "🫑"},
      {"Aubergine", 35, 75, 90, 3, 2, "Solanacées", "🍆"},
      {"Gombo", 0, 50, 60, 1, 4, "Malvacées", "🌿"},
      {"Carotte", 0, 90, 15, 2.5, 60, "Apiacées", "🥕"},
      {"Pomme de terre", 0, 90, 10, 2.5, 4, "Solanacées", "🥔"},
      {"Pastèque", 0, 80, 20, 3, 0.4, "Cucurbitacées", "🍉"},
      {"Concombre", 0, 50, 30, 3, 2, "Cucurbitacées", "🥒"},
      {"Courgette", 0, 45, 40, 3, 1, "Cucurbitacées", "🥒"},
      {"Haricot vert", 0, 55, 25, 1, 20, "Légumineuses", "🫛"},
      {"Amarante", 0, 30, 30, 2, 25, "Amaranthacées", "🌿"},
      {"Moringa", 0, 60, 300, 1, 4, "Moringacées", "🌿"},
      {"Autre", 30, 60, 30, 2, 4, "Autre", "🌱"},
  };
  return table;
}

const std::vector<std::string>& crop_list() {
  // The names are copied from the profile table in its order, so a crop added there appears here
  // without a second edit.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v;
    for (const auto& p : crop_profiles()) v.emplace_back(p.name);
    return v;
  }();
  return list;
}

// Returns null for an unlisted name, and "tomate" is unlisted because case counts. Callers must
// test the result or use crop_profile_or_other.
const CropProfile* crop_profile(std::string_view species) {
  for (const auto& p : crop_profiles())
    if (species == p.name) return &p;
  return nullptr;
}

const CropProfile& crop_profile_or_other(std::string_view species) {
  const CropProfile* p = crop_profile(species);
  return p ? *p : crop_profiles().back();
}

std::string crop_family(std::string_view species) {
  const CropProfile* p = crop_profile(species);
  return p ? p->family : "";
}

std::string crop_icon(std::string_view species) {
  const CropProfile* p = crop_profile(species);
  return p ? p->icon : "🌱";
}

const std::vector<std::string>& crop_varieties(std::string_view species) {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"Tomate", {"Mongal F1", "Cobra 26 F1", "Roma VF", "Petomech", "Xina", "Tropimech"}},
      {"Oignon", {"Violet de Galmi", "Blanc de Soumarana", "Rouge de Tarna", "Texas Grano"}},
      {"Chou", {"KK Cross", "Tropica Cross", "Marché de Copenhague", "Oxylus"}},
      {"Laitue", {"Blonde de Paris", "Eden", "Great Lakes", "Batavia"}},
      {"Piment", {"Safi", "Big Sun", "Antillais", "Piment oiseau"}},
      {"Poivron", {"Yolo Wonder", "California Wonder", "Nikita F1"}},
      {"Aubergine", {"Black Beauty", "Kalenda F1", "Aubergine africaine (gnagnan)"}},
      {"Gombo", {"Clemson Spineless", "Volta", "Gombo local"}},
      {"Carotte", {"Nantaise", "Kuroda", "Pusa Kesar"}},
      {"Pomme de terre", {"Spunta", "Sahel", "Claustar"}},
      {"Pastèque", {"Sugar Baby", "Kaolack", "Charleston Grey"}},
      {"Concombre", {"Poinsett", "Marketmore", "Tokyo F1"}},
      {"Courgette", {"Black Beauty", "Ambassador F1"}},
      {"Haricot vert", {"Contender", "Bronco", "Paulista"}},
      {"Amarante", {"Amarante locale", "Amarante rouge"}},
      {"Moringa", {"Moringa oleifera", "PKM1"}},
  };
  static const std::vector<std::string> none;
  // Names here must match those of the profile table byte for byte. "Autre" has no row, so like an
  // unlisted species it gets the shared empty list, which makes returning a reference possible in
  // every case.
  for (const auto& [name, varieties] : table)
    if (species == name) return varieties;
  return none;
}

// Keeps a listed name as it is and replaces anything else, the empty text included, with the
// fallback crop's name.
std::string species_or_other(std::string_view value) {
  return crop_profile(value) ? std::string(value) : std::string("Autre");
}

const std::vector<PlotType>& plot_types() {
  static const std::vector<PlotType> list = {
      {"Planche", "🟫"}, {"Parcelle plein champ", "🌾"}, {"Serre / tunnel", "🏕️"},
      {"Ombrière", "⛱️"}, {"Pépinière", "🌱"},           {"Verger", "🌳"},
  };
  return list;
}

std::string plot_type_symbol(std::string_view type) {
  for (const auto& t : plot_types())
    if (type == t.name) return t.symbol;
  return "🟫";
}

const std::vector<std::string>& irrigation_methods() {
  static const std::vector<std::string> list = {"Goutte-à-goutte", "Aspersion", "Arrosoir / seau", "Raie (gravitaire)",
                                                "Pluvial"};
  return list;
}

const std::vector<std::string>& crop_stages() {
  static const std::vector<std::string> list = {"Levée / reprise",      "Croissance végétative", "Floraison",
                                                "Nouaison / formation", "Récolte en cours",      "Fin de cycle"};
  return list;
}

// Nursery days decide the mode: Tomate has 25 and is transplanted, Carotte has 0 and is sown
// directly. An unlisted species takes the 30 days of "Autre", hence "Repiquage".
std::string default_planting_mode(std::string_view species) {
  return crop_profile_or_other(species).pepiniere > 0 ? "Repiquage" : "Semis direct";
}

long long default_plant_count(std::string_view species, double surface_m2) {
  // Adding 0.5 before floor rounds halves up: 13 m² of Tomate at 2.5 plants per m² is 32.5, which
  // becomes 33.
  return static_cast<long long>(std::floor(surface_m2 * crop_profile_or_other(species).densite + 0.5));
}

int planned_transplant_days(std::string_view species) {
  // A crop without nursery days, such as Gombo, still gets 25, so the result is positive for every
  // row; an unlisted species gets 30.
  int days = crop_profile_or_other(species).pepiniere;
  return days > 0 ? days : 25;
}

std::string profile_hint(std::string_view species) {
  const CropProfile& p = crop_profile_or_other(species);
  std::string out;
  // The nursery part is left out when it is 0, so the hint for Gombo opens directly with its 50
  // days.
  if (p.pepiniere > 0) out += std::to_string(p.pepiniere) + " j de pépinière, ";
  out += std::to_string(p.cycle) + " j jusqu’à la première récolte, " + js_number(p.densite) + " plants/m², " +
         js_number(p.rendement) + " kg/m².";
  return out;
}

// The pointer is null when the record pointed to was not found. The separator is added only with a
// name, so a nameless cycle shows its code alone.
std::string crop_label(const Record* cycle) {
  if (!cycle) return "Culture non retrouvée";
  std::string label = text_of(*cycle, "code");
  std::string nom = text_of(*cycle, "nom");
  if (!nom.empty()) label += " · " + nom;
  return label;
}

std::string seed_label(const Record* lot) {
  if (!lot) return "Semence non retrouvée";
  // Unlike in crop_label, the separator is always written here; only the variety is optional.
  std::string label = text_of(*lot, "code") + " · " + text_of(*lot, "espece");
  std::string variete = text_of(*lot, "variete");
  if (!variete.empty()) label += " " + variete;
  return label;
}

}  // namespace jardinor::model
