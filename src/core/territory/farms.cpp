/*
 * Supplies the farm screens with form defaults, validation, search, display texts and totals, and
 * saves or deletes farms in the store. A form goes from new_farm_form through check_farm and
 * normalize_farm_form inside save_farm, which commits the whole farm list. Deletion first counts
 * the records that point at the farm through exploitationId and is refused while one remains. The
 * display and filter functions work on the records passed in and keep no state. Filtering returns
 * positions in the caller's list rather than copies, so these hold only while that list is
 * unchanged.
 */
#include "core/territory/farms.h"

#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

#include <cmath>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/territory/form_values.h"

namespace jardinor::territory {

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// new_farm_form repeats one entry of this list, and of the three below, as a literal: a renamed
// entry must be renamed there too.
const std::vector<std::string>& farm_types() {
  static const std::vector<std::string> list = {"Individuelle", "Familiale", "Coopérative", "Entreprise", "Autre"};
  return list;
}

const std::vector<std::string>& farm_systems() {
  static const std::vector<std::string> list = {
      "Plein champ",     "Sous abri (serre, tunnel)", "Périmètre irrigué collectif",
      "Jardin familial", "Maraîchage urbain",         "Agroécologique / biologique"};
  return list;
}

const std::vector<std::string>& water_sources() {
  static const std::vector<std::string> list = {"Puits",        "Forage", "Fleuve / mare", "Barrage / retenue",
                                                "Réseau d'eau", "Pluie"};
  return list;
}

const std::vector<std::string>& farm_orientations() {
  static const std::vector<std::string> list = {"Légumes frais",  "Légumes-feuilles",   "Oignon",   "Tomate",
                                                "Pomme de terre", "Pépinière (plants)", "Semences", "Mixte",
                                                "Autre"};
  return list;
}

// Preselects the first grower. With no grower, maraicherId stays empty and check_farm refuses the
// form until one is chosen.
Record new_farm_form(const Collection& growers, const Record& structure) {
  return Record{{"nom", ""},
                {"maraicherId", growers.empty() ? std::string() : text_of(growers.front(), "id")},
                {"type", "Individuelle"},
                {"systeme", "Plein champ"},
                {"sourceEau", "Puits"},
                {"superficie", 0},
                {"orientation", "Légumes frais"},
                {"region", text_of(structure, "region")},
                {"departement", ""},
                {"commune", text_of(structure, "commune")},
                {"village", ""},
                {"statut", "Actif"}};
}

// Returns the message to show, or nullopt when the form is acceptable.
std::optional<std::string> check_farm(const Record& form) {
  if (text_of(form, "nom").empty() || text_of(form, "maraicherId").empty())
    return "Nom de l’exploitation et maraîcher responsable obligatoires.";
  // Only a finite negative area is refused, so -5 stops here. An area that is not a finite number
  // passes, and normalize_farm_form then stores it as 0.
  double area = form_number(form, "superficie");
  if (std::isfinite(area) && area < 0) return "La surface totale ne peut pas être négative.";
  return std::nullopt;
}

// Works on a copy and makes superficie a finite number, so that farm_tiles can add it up.
Record normalize_farm_form(const Record& form) {
  Record r = form;
  double area = form_number(form, "superficie");
  r["superficie"] = std::isfinite(area) ? area : 0.0;
  return r;
}

std::string farm_option_label(const Record& farm) { return text_of(farm, "code") + " · " + text_of(farm, "nom"); }

// Short form of the place: the village alone, else the commune alone. farm_location gives the full
// chain.
std::string farm_place(const Record& farm) {
  std::string v = text_of(farm, "village");
  if (!v.empty()) return v;
  v = text_of(farm, "commune");
  return v.empty() ? "Localisation à préciser" : v;
}

namespace {
// Puts the separator only between parts that have text: "", "A", "", "B" with ", " gives "A, B",
// with no leading or doubled separator.
std::string join_non_empty(std::initializer_list<std::string> parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}
}  // namespace

std::string farm_location(const Record& farm) {
  std::string s = join_non_empty(
      {text_of(farm, "village"), text_of(farm, "commune"), text_of(farm, "departement"), text_of(farm, "region")},
      ", ");
  return s.empty() ? "—" : s;
}

std::string farm_system_line(const Record& farm) {
  std::string s = text_of(farm, "systeme");
  std::string source = text_of(farm, "sourceEau");
  if (!source.empty()) s += " · " + source;
  return s;
}

// Grower may be null, and the farm is then searchable by its own fields only. Fields are joined by
// single spaces, so a query can span two neighbours: orientation "Tomate" followed by nom "Diallo"
// is found by "tomate diallo".
std::string farm_search_text(const Record& farm, const Record* grower) {
  std::string nom, prenom;
  if (grower) {
    nom = text_of(*grower, "nom");
    prenom = text_of(*grower, "prenom");
  }
  return model::french_lower(
      join_non_empty({text_of(farm, "code"), text_of(farm, "nom"), text_of(farm, "type"), text_of(farm, "systeme"),
                      text_of(farm, "region"), text_of(farm, "departement"), text_of(farm, "commune"),
                      text_of(farm, "village"), text_of(farm, "orientation"), nom, prenom},
                     " "));
}

std::vector<std::size_t> filter_farms(const Collection& farms, const Collection& growers, std::string_view query,
                                      std::string_view status) {
  std::string q = normalize_query(query);
  std::unordered_map<std::string, const Record*> by_id;
  // The index exists only for a text query; a filter on status alone never looks at the growers.
  // It holds pointers into growers, valid for the length of this call.
  if (!q.empty()) {
    by_id.reserve(growers.size());
    for (const Record& g : growers) by_id.emplace(text_of(g, "id"), &g);  // first of equal ids wins
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < farms.size(); ++i) {
    if (!status_matches(farms[i], status)) continue;
    if (!q.empty()) {
      auto it = by_id.find(text_of(farms[i], "maraicherId"));
      const Record* g = it == by_id.end() ? nullptr : it->second;
      // The whole query must appear as one continuous piece, not word by word in any order.
      if (farm_search_text(farms[i], g).find(q) == std::string::npos) continue;
    }
    rows.push_back(i);
  }
  return rows;
}

FarmTiles farm_tiles(const Collection& farms) {
  FarmTiles t;
  for (const Record& f : farms) {
    ++t.total;
    if (text_of(f, "statut") == "Actif") ++t.actifs;
    t.surface_ha += number_of(f, "superficie");
    if (!text_of(f, "maraicherId").empty()) ++t.rattaches;
  }
  return t;
}

std::string farm_surface_text(double hectares) { return model::format_number(hectares) + " ha"; }

// One pass over each list instead of one search per farm. Two running cycles of 100 and 50, one
// cycle of another status and three plots give en_cours 2, surface 150 and parcelles 3. A farm
// with neither a running cycle nor a plot has no entry, so a lookup must allow for that.
std::unordered_map<std::string, FarmCrops> farm_crops_by_farm(const Collection& cycles, const Collection& plots) {
  std::unordered_map<std::string, FarmCrops> out;
  for (const Record& c : cycles) {
    if (text_of(c, "statut") != "En cours") continue;
    FarmCrops& f = out[text_of(c, "exploitationId")];
    ++f.en_cours;
    f.surface += number_of(c, "surface");
  }
  for (const Record& p : plots) ++out[text_of(p, "exploitationId")].parcelles;
  return out;
}

std::string farm_crops_line1(const FarmCrops& c) { return std::to_string(c.en_cours) + " en cours"; }

std::string farm_crops_line2(const FarmCrops& c) {
  return whole_text(c.surface) + " m² · " + std::to_string(c.parcelles) + " parcelle(s)";
}

FarmLinks farm_links(const store::KvStore& kv, std::string_view farm_id) {
  FarmLinks links;
  // Without this, an empty id would match the records attached to no farm and count them as links.
  if (farm_id.empty()) return links;
  auto count = [&](const char* key) {
    std::size_t n = 0;
    for (const Record& r : store::read_collection(kv, key))
      if (text_of(r, "exploitationId") == farm_id) ++n;
    return n;
  };
  links.parcelles = count(keys::parcelles);
  links.cultures = count(keys::cultures);
  links.pepinieres = count(keys::pepiniere);
  return links;
}

// nullopt means the deletion may go ahead; one link of one kind is enough to refuse.
std::optional<std::string> farm_deletion_refusal(const FarmLinks& l) {
  if (l.parcelles == 0 && l.cultures == 0 && l.pepinieres == 0) return std::nullopt;
  return "Suppression refusée : " + std::to_string(l.parcelles) + " parcelle(s), " + std::to_string(l.cultures) +
         " culture(s) et " + std::to_string(l.pepinieres) + " semis de pépinière rattachés";
}

// An empty editing_id creates a farm, any other edits the farm with that id. Changes are made to a
// local list, and success is reported only after the commit.
ActionResult save_farm(store::Collections& data, const Record& values, std::string_view editing_id) {
  const Collection growers = valid_records(*data.get(keys::maraichers));
  if (growers.empty()) return refused(kNoGrowerWarning);
  if (auto error = check_farm(values)) return refused(*error);
  Collection farms = valid_records(*data.get(keys::exploitations));
  const Record* stored = editing_id.empty() ? nullptr : find_by_id(farms, editing_id);
  // An edit whose farm is gone is refused rather than turned into a creation.
  if (!editing_id.empty() && !stored) return refused("Exploitation introuvable : modification refusée.");
  const Record form = normalize_farm_form(values);
  if (stored) {
    // Merged before replace_where runs, because stored points into the list about to be changed.
    Record updated = merge_edit(*stored, form);
    replace_where(
        farms, [&](const Record& f) { return text_of(f, "id") == editing_id; },
        [&](const Record&) { return updated; });
  } else {
    // New farms go first in the list, and their code is worked out from the list before the
    // insertion.
    farms.insert(farms.begin(),
                 create_from_form(form, next_farm_code(farms), store::new_record_id(), store::now_timestamp()));
  }
  if (!data.commit({store::change(keys::exploitations, std::move(farms))})) return refused(kSaveFailed);
  // The list has been moved away by now, so stored may only be tested for null here, not read.
  return done(stored ? "Exploitation modifiée" : "Exploitation enregistrée");
}

ActionResult delete_farm(store::Collections& data, std::string_view id) {
  Collection farms = valid_records(*data.get(keys::exploitations));
  if (!find_by_id(farms, id)) return refused("Exploitation introuvable");
  // Links are counted before anything is erased, so a refusal leaves the farm list as it was.
  if (auto refusal = farm_deletion_refusal(farm_links(data.kv(), id))) return refused(*refusal);
  erase_if(farms, [&](const Record& r) { return text_of(r, "id") == id; });
  if (!data.commit({store::change(keys::exploitations, std::move(farms))})) return refused(kSaveFailed);
  return done("Exploitation supprimée");
}

std::vector<Card> farm_cards(const Collection& stored) {
  FarmTiles t = farm_tiles(valid_records(stored));
  return {Card{"Total", std::to_string(t.total), "exploitations enregistrées", {}},
          Card{"Actifs", std::to_string(t.actifs), "exploitations en activité", {}},
          Card{"Surface totale", farm_surface_text(t.surface_ha), "surface totale déclarée", {}},
          Card{"Rattachés", std::to_string(t.rattaches), "à un maraîcher", {}}};
}

EmptyState farm_empty_state(size_t farm_count, bool any_grower) {
  // Farms exist but none is shown, so the criteria are the cause. The later cases have no farm at
  // all, and the missing grower comes first because save_farm needs one.
  if (farm_count > 0) return {"Aucun résultat", "Modifiez les critères de recherche.", false, {}, {}};
  if (!any_grower)
    return {"Aucune exploitation enregistrée", "Créez d’abord un maraîcher, puis son exploitation.", true, {},
            "Ouvrir Maraîchers"};
  return {"Aucune exploitation enregistrée", "Ajoutez la première exploitation et rattachez-la à un maraîcher.", true,
          {}, "Ajouter une exploitation"};
}

// Filters the stored list itself, not a cleaned copy, so the positions index it directly. With
// four matching records of which the second has no id, the result is 0, 2, 3.
std::vector<std::size_t> farm_positions(const Collection& stored, const Collection& growers, std::string_view query,
                                        std::string_view status) {
  std::vector<std::size_t> shown;
  for (std::size_t i : filter_farms(stored, growers, query, status))
    if (stored[i].is_object() && has_text(stored[i], "id")) shown.push_back(i);
  return shown;
}

}  // namespace jardinor::territory
