#pragma once
// The "Tableau national": a territorial view over the eight regions of
// Niger, filtered by region, department, commune, crop sector and species.
// Names are matched without case, accents or apostrophes. Stock lines carry
// no territory, so their alerts are shown only without a territorial filter.
// Nothing is written.
#include <cstddef>
#include <memory>
#include <optional>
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

// The figures behind the view, before sorting and formatting: computed here
// from one installation's sources, or by a national server's queries.
// Lists are in order of first appearance.
struct StockAlert {
  std::string produit, unite;  // trimmed product (maybe empty), national unit
  double quantite = 0, seuil = 0;
};
struct NationalFigures {
  std::size_t growers = 0, farms = 0, cycles = 0, harvests = 0;
  double site_area = 0, area = 0;
  std::vector<NamedFigure> volumes;  // "product · unit", value only
  std::vector<NamedFigure> areas;    // per species, value only
  std::vector<RegionSummary> regions;  // the eight, counts and areas
  std::size_t stock_lines = 0, stock_alerts = 0;
  std::vector<StockAlert> first_stock_alerts;  // at most 8
  std::size_t transformation_lots = 0;
};
NationalFigures national_figures(const NationalSources& sources, const NationalFilters& filters);
NationalView national_view_of(NationalFigures figures, const NationalFilters& filters);

// Choices of the filters for the current selection.
std::vector<std::string> department_choices(const NationalSources& sources, const NationalFilters& filters);
std::vector<std::string> commune_choices(const NationalSources& sources, const NationalFilters& filters);
std::vector<std::string> species_choices(const NationalSources& sources, const NationalFilters& filters);

// What a national server keeps beside each stored row of a structure: the
// values this view and the business-intelligence view compute from it,
// found by the very readers they use, so that the same figures come out of
// a query over many structures.
struct TypedRow {
  std::string collection;  // the store key
  std::size_t position = 0;  // place in the stored list
  const Record* record = nullptr;
  bool object = false;  // counted by the plain readers
  bool strict = false;  // an object whose id is a text (the strict reader's rows)
  // Name keys of the place: the record's own (growers, farms) or its
  // location's (crop cycles, harvests).
  std::string region, departement, commune;
  bool located = false;          // has a place (growers and farms always)
  bool own_departement = false;  // growers, farms: a department is written
  std::string departement_name, commune_name;  // growers, farms: trimmed spellings
  std::string espece;      // crop cycles: trimmed `espece`
  std::string espece_key;  // crop cycles: its key; harvests: the cycle's, else the product's
  std::string produit;     // harvests, stock lines: trimmed `produit`
  std::string unite;       // harvests, stock lines: the national unit
  std::optional<double> surface;   // crop cycles: effective area; farms: max(0, superficie)
  std::optional<double> quantite;  // harvests: max(0, quantite); stock lines: quantite
  std::optional<double> seuil;     // stock lines: seuilAlerte
  std::string statut;              // `statut` (`resultat` for quality checks)
  std::optional<double> kg;        // harvests: kilograms as the business-intelligence view counts them
  std::optional<double> rendement;      // transformation lots: output / input × 100 when counted
  std::optional<double> plants_perdus;  // protection interventions
};
struct CollectionState {
  std::string collection;
  enum Kind { List, Object, Unreadable } kind = List;
  std::size_t rows = 0;         // elements of a list
  std::size_t object_rows = 0;  // of which objects
  Record value;                 // an object's value
};
struct NationalExtract {
  std::vector<store::SharedCollection> keep;  // keeps the rows alive
  std::vector<TypedRow> rows;  // every element of every stored list, in key then stored order
  std::vector<CollectionState> collections;
};
NationalExtract national_extract(store::Collections& data);

}  // namespace jardinor::decision
