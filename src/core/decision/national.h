#pragma once
// The "Tableau national": a territorial view over the eight regions of
// Niger, filtered by region, department, commune, crop sector and species.
// Names are matched without case, accents or apostrophes. Stock lines carry
// no territory, so their alerts are shown only without a territorial filter.
// Nothing is written.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/decision/sources.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::decision {

// Agadez, Diffa, Dosso, Maradi, Niamey, Tahoua, Tillabéri, Zinder.
const std::vector<std::string>& niger_regions();

struct CropSector {
  std::string id, icon, label, subtitle;
  std::vector<std::string> species;  // empty: every species
};
const std::vector<CropSector>& crop_sectors();  // toutes, fruits, bulbes, feuilles, transformation
const CropSector& crop_sector(std::string_view id);  // "toutes" for an unknown id

// A unit as the national view groups it: "tonnes", "sacs", "kg", the
// trimmed text, or "unité non renseignée".
std::string national_unit(std::string_view unit);

struct NationalFilters {
  std::string region, departement, commune;  // empty: every place
  std::string sector = "toutes";
  std::string species;  // empty: every species of the sector
  bool territorial() const { return !region.empty() || !departement.empty() || !commune.empty(); }
};

// The sources, read once per opening or refresh; the views are computed
// from them for each choice of filters.
struct NationalSources;
std::shared_ptr<const NationalSources> read_national_sources(store::Collections& data);

struct NationalTile {
  std::string label, value, caption, icon;
};
struct NamedFigure {
  std::string name;
  double value = 0;
  std::string shown;  // value as displayed ("1 250,5" or "300 m²")
};
struct RegionSummary {
  std::string region;
  std::size_t growers = 0, farms = 0;
  double area = 0;
  double ratio = 0;  // area / largest region area (at least 1)
  bool has_data() const { return growers > 0 || farms > 0 || area > 0; }
  std::string coverage() const { return has_data() ? "Données locales" : "Non renseigné"; }
};
struct NationalView {
  bool transformation = false;  // the sector replaced the figures by its notice
  std::size_t transformation_lots = 0;
  std::vector<NationalTile> tiles;
  std::vector<NamedFigure> harvests;     // "Oignon · tonnes", first 12 by decreasing volume
  std::vector<NamedFigure> areas;        // per species, decreasing
  std::vector<RegionSummary> regions;    // the eight, in order
  std::string stock_line;                // the stock panel's text
  std::vector<std::string> stock_alerts;  // first 8, empty with a territorial filter
};
NationalView national_view(const NationalSources& sources, const NationalFilters& filters);

// Choices of the filters for the current selection.
std::vector<std::string> department_choices(const NationalSources& sources, const NationalFilters& filters);
std::vector<std::string> commune_choices(const NationalSources& sources, const NationalFilters& filters);
std::vector<std::string> species_choices(const NationalSources& sources, const NationalFilters& filters);

}  // namespace jardinor::decision
