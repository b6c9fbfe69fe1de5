/*
 * Builds the national view of the registers, the choices offered by its filters, and a typed
 * row-by-row extract of the stored collections. read_national_sources first works out what does
 * not depend on the filters: normalised places, areas, and the location and species of each cycle
 * and harvest. national_figures filters and adds these up as plain numbers, then national_view_of
 * sorts them and turns them into text. The choice functions read the same prepared sources, and
 * national_extract copies from them so that its rows carry the same places and species as the
 * view.
 */
#include "core/decision/national.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::decision {

// Helpers of this view (named, so that the sources below may hold places).
namespace national_detail {

using model::format_number;

// Gives an empty string for a missing or non-text field, so callers test for emptiness only.
std::string trimmed(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v && v->is_string() ? model::trim(v->get<std::string>()) : std::string();
}
// A missing or unreadable quantity counts as 0. Code that must tell "no value" from zero calls
// read_quantity itself.
double number(const Record& r, std::string_view field) { return read_quantity(r, field).value_or(0); }
std::string figure(double v) { return format_number(v, 2); }

// Normal forms of a record's place fields, computed once per reading.
struct Place {
  // An empty form means that the record does not give that level.
  std::string region, departement, commune;
  bool has_departement = false;
};
// Registers repeat the same few names: each is normalised once per reading.
class NameKeys {
 public:
  // The reference stays valid while further names are added, because unordered_map does not move
  // its elements when it grows. It lasts as long as this object.
  const std::string& operator()(const std::string& name) {
    auto it = memo_.find(name);
    if (it == memo_.end()) it = memo_.emplace(name, name_key(name)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, std::string> memo_;
};

Place place_of(const Record& r, NameKeys& keys) {
  Place p{keys(trimmed(r, "region")), keys(trimmed(r, "departement")), keys(trimmed(r, "commune"))};
  p.has_departement = !p.departement.empty();
  return p;
}

// The filter's side of the comparison, in the same normal form as Place; an empty field sets no
// condition at that level.
struct Keys {
  std::string region, departement, commune;
};
// Without a filter even a record with no known place passes. Once one level is chosen such a
// record is refused, and so is a place that leaves the chosen level blank.
bool place_matches(const Place* p, const Keys& k) {
  if (k.region.empty() && k.departement.empty() && k.commune.empty()) return true;
  if (!p) return false;
  return (k.region.empty() || p->region == k.region) && (k.departement.empty() || p->departement == k.departement) &&
         (k.commune.empty() || p->commune == k.commune);
}

// First spelling of each normal form, empty forms dropped, French order.
std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  NameKeys keys;
  for (const std::string& n : names) {
    const std::string& k = keys(n);
    // insert reports false for a form already seen, so later spellings of the same name are
    // dropped.
    if (k.empty() || !seen.insert(k).second) continue;
    out.push_back(model::trim(n));
  }
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return french_less(a, b); });
  return out;
}

}  // namespace national_detail
using namespace national_detail;

// The vectors run parallel to the rows: grower_places[i] belongs to growers.rows[i],
// cycle_areas[i] to cycles.rows[i], and so on. Anything that filters or reorders one must do the
// same to the others.
struct NationalSources {
  SourceRows cycles, growers, farms, harvests, stocks, transformation;
  std::vector<Place> grower_places, farm_places;
  std::vector<double> cycle_areas;
  // These point into farm_places and grower_places, or are null when no farm or grower was found.
  // Those two vectors must not grow afterwards, and a copy of the struct would still point into
  // the original.
  std::vector<const Place*> cycle_locations, harvest_locations;
  std::vector<std::string> cycle_species_keys;    // name_key of `espece`
  std::vector<std::string> harvest_species_keys;  // of the cycle's `espece`, else of `produit`
};

// The order here is the order of the regional table, whose rows national_figures finds by
// position.
const std::vector<std::string>& niger_regions() {
  static const std::vector<std::string> kRegions = {"Agadez", "Diffa",  "Dosso",     "Maradi",
                                                    "Niamey", "Tahoua", "Tillabéri", "Zinder"};
  return kRegions;
}

// An empty species list means no limit on species. The first entry doubles as the default of
// crop_sector, and national_view_of tests for the id "transformation", so neither can change
// alone.
const std::vector<CropSector>& crop_sectors() {
  static const std::vector<CropSector> kSectors = {
      {"toutes", "🥬", "Toutes filières", "Production maraîchère consolidée", {}},
      {"fruits", "🍅", "Légumes-fruits", "Tomate, piment, aubergine, gombo, cucurbitacées…",
       {"Tomate", "Piment", "Poivron", "Aubergine", "Gombo", "Pastèque", "Concombre", "Courgette", "Haricot vert"}},
      {"bulbes", "🧅", "Bulbes & racines", "Oignon, carotte, pomme de terre", {"Oignon", "Carotte", "Pomme de terre"}},
      {"feuilles", "🥗", "Légumes-feuilles", "Chou, laitue, amarante, moringa…",
       {"Chou", "Laitue", "Amarante", "Moringa", "Autre"}},
      {"transformation", "🏭", "Transformation", "Séchage, conserves, purées", {}},
  };
  return kSectors;
}

// An unknown id falls back to the first sector, which accepts all species.
const CropSector& crop_sector(std::string_view id) {
  for (const CropSector& s : crop_sectors())
    if (s.id == id) return s;
  return crop_sectors().front();
}

// Only the label is unified, no quantity is converted: "t" and "tonne" both become "tonnes". Other
// units keep their own spelling, trimmed.
std::string national_unit(std::string_view unit) {
  std::string k = name_key(unit);
  if (k == "t" || k == "tonne" || k == "tonnes") return "tonnes";
  if (k == "sac" || k == "sacs") return "sacs";
  if (k == "kg") return "kg";
  std::string t = model::trim(unit);
  return t.empty() ? "unité non renseignée" : t;
}

// Growers and farms come first: their place vectors must be complete before cycles and harvests
// take pointers into them.
std::shared_ptr<const NationalSources> read_national_sources(store::Collections& data) {
  auto s = std::make_shared<NationalSources>();
  s->cycles = read_source_with_ids(data, keys::cultures);
  s->growers = read_source(data, keys::maraichers);
  s->farms = read_source(data, keys::exploitations);
  s->harvests = read_source(data, keys::production);
  s->stocks = read_source(data, keys::stocks);
  s->transformation = read_source(data, keys::transformation);

  std::unordered_map<std::string, std::size_t> grower_by_id, farm_by_id, cycle_by_id;
  NameKeys keys;
  for (const Record* g : s->growers.rows) {
    s->grower_places.push_back(place_of(*g, keys));
    // emplace keeps the first entry, so when two records share an id the earlier one is used. The
    // place was just pushed, hence size() - 1.
    if (has_text(*g, "id")) grower_by_id.emplace(text_of(*g, "id"), s->grower_places.size() - 1);
  }
  for (const Record* f : s->farms.rows) {
    s->farm_places.push_back(place_of(*f, keys));
    if (has_text(*f, "id")) farm_by_id.emplace(text_of(*f, "id"), s->farm_places.size() - 1);
  }
  // The farm takes precedence over the grower. A farm id that matches nothing still lets the
  // grower's place be used.
  auto locate = [&](const Record& r) -> const Place* {
    if (auto it = farm_by_id.find(trimmed(r, "exploitationId")); it != farm_by_id.end())
      return &s->farm_places[it->second];
    if (auto it = grower_by_id.find(trimmed(r, "maraicherId")); it != grower_by_id.end())
      return &s->grower_places[it->second];
    return nullptr;
  };
  for (std::size_t i = 0; i < s->cycles.rows.size(); ++i) {
    const Record& c = *s->cycles.rows[i];
    // A missing or negative area counts as 0, so it cannot lower a total.
    s->cycle_areas.push_back(std::max(0.0, number(c, "surface")));
    s->cycle_locations.push_back(locate(c));
    s->cycle_species_keys.push_back(keys(trimmed(c, "espece")));
    cycle_by_id.emplace(text_of(c, "id"), i);
  }
  for (const Record* h : s->harvests.rows) {
    s->harvest_locations.push_back(locate(*h));
    // The linked cycle decides the species: a harvest sold as "Tomate séchée" from a cycle of
    // "Tomate" is filtered as Tomate. The product name serves only when no cycle is found.
    auto it = cycle_by_id.find(trimmed(*h, "cultureId"));
    s->harvest_species_keys.push_back(it != cycle_by_id.end() ? s->cycle_species_keys[it->second]
                                                              : keys(trimmed(*h, "produit")));
  }
  return s;
}

namespace {

// The sector and the species must both accept a key, and an empty condition accepts everything. A
// species outside the chosen sector therefore matches nothing.
struct SpeciesTest {
  std::vector<std::string> sector_keys;
  std::string species_key;
  bool open() const { return sector_keys.empty() && species_key.empty(); }
  bool passes(const std::string& key) const {
    if (!sector_keys.empty() && std::find(sector_keys.begin(), sector_keys.end(), key) == sector_keys.end())
      return false;
    return species_key.empty() || key == species_key;
  }
};
// Filter names go through name_key like the record keys they are compared with.
SpeciesTest species_test(const NationalFilters& f) {
  SpeciesTest t;
  for (const std::string& s : crop_sector(f.sector).species) t.sector_keys.push_back(name_key(s));
  t.species_key = name_key(f.species);
  return t;
}
Keys keys_of(const NationalFilters& f) {
  return {name_key(f.region), name_key(f.departement), name_key(f.commune)};
}
bool ongoing(const Record& c) { return text_of(c, "statut") == "En cours"; }

}  // namespace

// Returns unformatted numbers; areas and volumes stay in the order first met, for national_view_of
// to rank.
NationalFigures national_figures(const NationalSources& s, const NationalFilters& f) {
  NationalFigures v;
  v.transformation_lots = s.transformation.rows.size();
  const SpeciesTest species = species_test(f);
  const Keys k = keys_of(f);

  // Per-region table and coverage: territorial filters never apply.
  std::vector<std::string> region_keys;
  for (const std::string& r : niger_regions()) {
    region_keys.push_back(name_key(r));
    v.regions.push_back(RegionSummary{r});
  }
  // Gives -1 for a blank or unlisted region. Such records miss the regional table but still count
  // in the national totals when no place is chosen.
  auto region_index = [&](const std::string& key) -> int {
    for (std::size_t i = 0; i < region_keys.size(); ++i)
      if (region_keys[i] == key) return static_cast<int>(i);
    return -1;
  };
  for (const Place& p : s.grower_places)
    if (int i = region_index(p.region); i >= 0) ++v.regions[static_cast<std::size_t>(i)].growers;
  for (const Place& p : s.farm_places)
    if (int i = region_index(p.region); i >= 0) ++v.regions[static_cast<std::size_t>(i)].farms;

  std::unordered_map<std::string, std::size_t> area_index;
  for (std::size_t i = 0; i < s.cycles.rows.size(); ++i) {
    const Record& c = *s.cycles.rows[i];
    if (!ongoing(c) || !species.passes(s.cycle_species_keys[i])) continue;
    // Added before the territorial filter below, so choosing a commune leaves the regional table
    // unchanged while the species filter still narrows it.
    if (const Place* p = s.cycle_locations[i])
      if (int r = region_index(p->region); r >= 0) v.regions[static_cast<std::size_t>(r)].area += s.cycle_areas[i];
    if (!place_matches(s.cycle_locations[i], k)) continue;
    ++v.cycles;
    v.area += s.cycle_areas[i];
    std::string espece = trimmed(c, "espece");
    if (espece.empty()) espece = "Espèce non renseignée";
    // As the position stored for a new name is the current size, the push_back must follow at
    // once.
    auto [it, fresh] = area_index.emplace(espece, v.areas.size());
    if (fresh) v.areas.push_back(NamedFigure{espece, 0, {}});
    v.areas[it->second].value += s.cycle_areas[i];
  }

  for (const Place& p : s.grower_places)
    if (place_matches(&p, k)) ++v.growers;
  for (std::size_t i = 0; i < s.farm_places.size(); ++i)
    if (place_matches(&s.farm_places[i], k)) {
      ++v.farms;
      // Site areas are shown in hectares and cultivated areas in square metres, so the two sums
      // must stay apart.
      v.site_area += std::max(0.0, number(*s.farms.rows[i], "superficie"));
    }

  std::unordered_map<std::string, std::size_t> volume_index;
  for (std::size_t i = 0; i < s.harvests.rows.size(); ++i) {
    if (!place_matches(s.harvest_locations[i], k)) continue;
    // The location test comes first, then the species key prepared from the cycle or the product.
    if (!species.open() && !species.passes(s.harvest_species_keys[i])) continue;
    ++v.harvests;
    const Record& h = *s.harvests.rows[i];
    std::string product = trimmed(h, "produit");
    if (product.empty()) product = "Produit non renseigné";
    // The unit is part of the key, so kilograms and tonnes are never added together. Entries of 5
    // "t" and 3 "tonne" of Oignon form one line, "Oignon · tonnes", with 8.
    std::string key = product + " · " + national_unit(text_of(h, "unite"));
    auto [it, fresh] = volume_index.emplace(key, v.volumes.size());
    if (fresh) v.volumes.push_back(NamedFigure{key, 0, {}});
    v.volumes[it->second].value += std::max(0.0, number(h, "quantite"));
  }

  v.stock_lines = s.stocks.rows.size();
  for (const Record* l : s.stocks.rows) {
    // No filter applies to stocks. A threshold of 0 or less means no alert, while a missing
    // quantity reads as 0 and does alert once a threshold is set.
    double seuil = number(*l, "seuilAlerte");
    double quantite = number(*l, "quantite");
    if (seuil > 0 && quantite <= seuil) {
      ++v.stock_alerts;
      // Only the list is capped: with 11 alerts the count says 11 and the list holds the first 8
      // in register order.
      if (v.first_stock_alerts.size() < 8)
        v.first_stock_alerts.push_back({trimmed(*l, "produit"), national_unit(text_of(*l, "unite")), quantite, seuil});
    }
  }
  return v;
}

// Takes the figures by value because it sorts, cuts and moves them.
NationalView national_view_of(NationalFigures n, const NationalFilters& f) {
  NationalView v;
  const CropSector& sector = crop_sector(f.sector);
  v.transformation_lots = n.transformation_lots;
  // Starting at 1 avoids dividing by zero when no region has any area. Areas of 200 and 50 give
  // ratios of 1 and 0.25.
  double largest = 1;
  for (const RegionSummary& r : n.regions) largest = std::max(largest, r.area);
  for (RegionSummary& r : n.regions) r.ratio = r.area / largest;
  v.regions = std::move(n.regions);
  // This sector returns early with only the lot count and the regions filled; tiles, harvests,
  // areas and stock lines stay empty.
  if (sector.id == "transformation") {
    v.transformation = true;
    return v;
  }
  auto by_value = [](const NamedFigure& a, const NamedFigure& b) { return a.value > b.value; };
  // Sorting must precede the cut to 12, or the lines kept would be the first met rather than the
  // largest.
  std::stable_sort(n.volumes.begin(), n.volumes.end(), by_value);
  if (n.volumes.size() > 12) n.volumes.resize(12);
  for (NamedFigure& x : n.volumes) x.shown = figure(x.value);
  v.harvests = std::move(n.volumes);
  std::stable_sort(n.areas.begin(), n.areas.end(), by_value);
  for (NamedFigure& x : n.areas) x.shown = figure(x.value) + " m²";
  v.areas = std::move(n.areas);

  const bool territorial = f.territorial();
  if (territorial) {
    v.stock_line =
        "Les stocks du registre ne possèdent pas de rattachement territorial fiable. Les alertes par région, "
        "département ou commune ne sont donc pas calculées.";
  } else {
    for (const StockAlert& a : n.first_stock_alerts) {
      const std::string product = a.produit.empty() ? std::string("Produit non renseigné") : a.produit;
      v.stock_alerts.push_back("⚠️ " + product + " — " + figure(a.quantite) + " " + a.unite + " · Seuil : " +
                               figure(a.seuil) + " " + a.unite);
    }
    v.stock_line = std::to_string(n.stock_lines) + " ligne(s) de stock · " + std::to_string(n.stock_alerts) +
                   " alerte(s) au regard des seuils enregistrés.";
  }

  // The sector and species filters change the cultivated area and the harvests, but not the
  // growers, farms or site area, which follow the place filters alone.
  v.tiles = {
      {"Maraîchers", figure(static_cast<double>(n.growers)), "Personnes enregistrées", "👥"},
      {"Exploitations maraîchères", figure(static_cast<double>(n.farms)), "Sites enregistrés", "🏡"},
      {"Surface des sites", figure(n.site_area), "Hectares déclarés, non certifiés", "📐"},
      {"Surface en culture", figure(n.area) + " m²",
       std::to_string(n.cycles) + " culture(s) · " + (sector.species.empty() ? "tous légumes" : sector.label),
       sector.icon},
      {"Récoltes", figure(static_cast<double>(n.harvests)), "Enregistrements filtrés", "🧺"},
      {"Stocks en alerte", territorial ? "—" : figure(static_cast<double>(n.stock_alerts)),
       territorial ? "Non ventilables par territoire" : "Seuils du registre", "⚠️"},
  };
  return v;
}

NationalView national_view(const NationalSources& s, const NationalFilters& f) {
  return national_view_of(national_figures(s, f), f);
}

// Only the region narrows the list. The department already chosen is ignored, so the others stay
// on offer.
std::vector<std::string> department_choices(const NationalSources& s, const NationalFilters& f) {
  const std::string region = name_key(f.region);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < s.farms.rows.size(); ++i)
    if (region.empty() || s.farm_places[i].region == region) names.push_back(trimmed(*s.farms.rows[i], "departement"));
  return distinct_names(names);
}

std::vector<std::string> commune_choices(const NationalSources& s, const NationalFilters& f) {
  const std::string region = name_key(f.region);
  const std::string dep = name_key(f.departement);
  // A place without a department still belongs to the chosen one when a farm
  // of the same region and commune does.
  std::unordered_set<std::string> dep_places;  // region and commune of the farms of the department
  // Without a chosen department the set stays empty, and dep_matches accepts each place before
  // looking at it.
  if (!dep.empty())
    for (const Place& farm : s.farm_places)
      if (farm.departement == dep) dep_places.insert(farm.region + '\x1f' + farm.commune);
  // With a farm in department A and commune B, a grower of the same region and commune who gives
  // no department is included when A is chosen. One who names another department is not.
  auto dep_matches = [&](const Place& p) {
    if (dep.empty() || p.departement == dep) return true;
    return !p.has_departement && dep_places.count(p.region + '\x1f' + p.commune) > 0;
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < s.farms.rows.size(); ++i) {
    const Place& p = s.farm_places[i];
    if ((region.empty() || p.region == region) && dep_matches(p)) names.push_back(trimmed(*s.farms.rows[i], "commune"));
  }
  // Growers follow farms, so a commune spelled differently in both registers appears in the farm's
  // spelling.
  for (std::size_t i = 0; i < s.growers.rows.size(); ++i) {
    const Place& p = s.grower_places[i];
    if ((region.empty() || p.region == region) && dep_matches(p))
      names.push_back(trimmed(*s.growers.rows[i], "commune"));
  }
  return distinct_names(names);
}

// Tests with a filter holding the sector alone, otherwise the chosen species would be the only one
// left to choose. Finished cycles contribute too.
std::vector<std::string> species_choices(const NationalSources& s, const NationalFilters& f) {
  NationalFilters sector_only;
  sector_only.sector = f.sector;
  const SpeciesTest t = species_test(sector_only);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < s.cycles.rows.size(); ++i)
    if (t.passes(s.cycle_species_keys[i])) names.push_back(trimmed(*s.cycles.rows[i], "espece"));
  return distinct_names(names);
}

// Works in two passes: one row is made for each element of each list, then the rows that the
// view's readers also return are found by address and completed.
NationalExtract national_extract(store::Collections& data) {
  NationalExtract out;
  store::KvStore& kv = data.kv();
  std::vector<std::string> keys = kv.keys();
  // Sorted so that collections and rows come out in the same order whatever order the store lists
  // its keys in.
  std::sort(keys.begin(), keys.end());
  // Positions of the rows the view's readers return, by address.
  std::unordered_map<const Record*, std::size_t> row_index;
  for (const std::string& key : keys) {
    if (!store::holds_json(key)) continue;
    CollectionState state{key};
    auto parsed = kv.cached_parse(key);
    // An empty value leaves no trace in the extract, whereas unreadable text is reported below as
    // a collection without rows.
    if (parsed->kind == store::KvStore::Parsed::Empty) continue;
    if (parsed->kind == store::KvStore::Parsed::NotJson) {
      state.kind = CollectionState::Unreadable;
    } else if (!parsed->is_list()) {
      state.kind = CollectionState::Object;
      state.value = parsed->value;
    } else {
      store::SharedCollection list = data.get(key);
      // Rows point straight at the records, so the extract holds the lists to keep those pointers
      // valid for as long as it lives.
      out.keep.push_back(list);
      state.rows = list->size();
      for (std::size_t i = 0; i < list->size(); ++i) {
        const Record& r = std::as_const(*list)[i];
        TypedRow row;
        row.collection = key;
        row.position = i;
        row.record = &r;
        row.object = r.is_object();
        row.strict = row.object && has_text(r, "id");
        if (row.object) ++state.object_rows;
        // Taken before the push, the size is this row's own position. Positions are stored because
        // `out.rows` is still growing and may move.
        row_index.emplace(&r, out.rows.size());
        out.rows.push_back(std::move(row));
      }
    }
    out.collections.push_back(std::move(state));
  }
  // Returns null for a record whose address is not in a held list. The pointers it gives hold
  // because no row is added from here on.
  auto row_of = [&](const Record* r) -> TypedRow* {
    auto it = row_index.find(r);
    return it == row_index.end() ? nullptr : &out.rows[it->second];
  };

  // The national view's sources, read as it reads them.
  auto s = read_national_sources(data);
  // Growers and farms count as located even when their place fields are blank, since the place is
  // their own. They also keep the names as typed, beside the normal forms.
  auto own_place = [&](const SourceRows& rows, const std::vector<Place>& places, bool farm) {
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
      TypedRow* t = row_of(rows.rows[i]);
      if (!t) continue;
      const Place& p = places[i];
      t->region = p.region;
      t->departement = p.departement;
      t->commune = p.commune;
      t->own_departement = p.has_departement;
      t->located = true;
      t->departement_name = trimmed(*rows.rows[i], "departement");
      t->commune_name = trimmed(*rows.rows[i], "commune");
      // For a farm `surface` comes from "superficie", for a cycle from "surface"; the view labels
      // the first in hectares and the second in square metres, so they cannot be summed across
      // collections.
      if (farm) t->surface = std::max(0.0, number(*rows.rows[i], "superficie"));
    }
  };
  own_place(s->growers, s->grower_places, false);
  own_place(s->farms, s->farm_places, true);
  // The place belongs to the linked farm or grower, so the typed names and own_departement are
  // left alone. Without a link the row stays as it was.
  auto located_at = [](TypedRow& t, const Place* p) {
    if (!p) return;
    t.located = true;
    t.region = p->region;
    t.departement = p->departement;
    t.commune = p->commune;
  };
  // Unlike the view's totals, cycles of any status are completed here; `statut`, filled further
  // down, tells them apart.
  for (std::size_t i = 0; i < s->cycles.rows.size(); ++i) {
    TypedRow* t = row_of(s->cycles.rows[i]);
    if (!t) continue;
    located_at(*t, s->cycle_locations[i]);
    t->espece = trimmed(*s->cycles.rows[i], "espece");
    t->espece_key = s->cycle_species_keys[i];
    t->surface = s->cycle_areas[i];
  }
  for (std::size_t i = 0; i < s->harvests.rows.size(); ++i) {
    const Record& h = *s->harvests.rows[i];
    TypedRow* t = row_of(&h);
    if (!t) continue;
    located_at(*t, s->harvest_locations[i]);
    t->espece_key = s->harvest_species_keys[i];
    t->produit = trimmed(h, "produit");
    t->unite = national_unit(text_of(h, "unite"));
    t->quantite = std::max(0.0, number(h, "quantite"));
    // The business-intelligence reading: units compared exactly, no value no kilograms.
    if (auto q = read_quantity(h, "quantite")) {
      const std::string unit = text_of(h, "unite");
      // A harvest of 2 "tonnes" gives 2000 kg. One of 2 "t" has the unit "tonnes" and quantity 2
      // above, but no kilograms.
      if (unit == "kg") t->kg = *q;
      else if (unit == "tonnes") t->kg = *q * 1000;
    }
  }
  for (const Record* l : s->stocks.rows) {
    TypedRow* t = row_of(l);
    if (!t) continue;
    t->produit = trimmed(*l, "produit");
    t->unite = national_unit(text_of(*l, "unite"));
    // Not clamped, unlike harvests: a negative stock stays negative, as in the alert test of
    // national_figures.
    t->quantite = number(*l, "quantite");
    t->seuil = number(*l, "seuilAlerte");
  }
  // The business-intelligence view's readings of the other registers.
  for (TypedRow& t : out.rows) {
    // Elements that are not objects keep their row and position, but have no fields to read.
    if (!t.object) continue;
    const Record& r = *t.record;
    t.statut = text_of(r, t.collection == keys::qualite ? "resultat" : "statut");
    if (t.collection == keys::protection) t.plants_perdus = read_quantity(r, "plantsPerdus").value_or(0);
    if (t.collection == keys::transformation) {
      auto in = read_quantity(r, "quantiteEntree");
      auto outq = read_quantity(r, "quantiteSortie");
      // The yield is per lot, in percent: 400 in and 290 out give 72.5. Any unit that is not blank
      // will do, and a lot without a positive input gets no yield.
      if (in && outq && *in > 0 && *outq >= 0 && !model::trim(text_of(r, "unite")).empty())
        t.rendement = *outq / *in * 100;
    }
  }
  return out;
}

}  // namespace jardinor::decision
