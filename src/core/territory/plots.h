#pragma once
// The land register (parcelles): plot defaults and codes, the free surface,
// the plot availability and the 7-day water that other screens reuse, the
// save checks, search, tiles, table cells and the deletion guard.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"

namespace jardinor::store {
class KvStore;
class Collections;
}

namespace jardinor::territory {

inline constexpr const char* kNoFarm = "Non rattachée";

Record new_plot_form();                               // defaults of a new plot
std::string next_plot_code(const Collection& plots);  // trailing digits: PAR-0007 gives PAR-0008

// The plot screen shows only entries whose `nom` is a text.
Collection plots_shown(const Collection& stored);

// Running cycles of one plot, or every cycle of it, as pointers into the
// cycle collection. Tables of many plots index the cycles once instead of
// rescanning them for each plot.
using CycleRefs = std::vector<const Record*>;
struct CyclesByPlot {
  std::unordered_map<std::string, CycleRefs> by_plot;  // every cycle, keyed by `parcelleId`
  const CycleRefs& of(std::string_view plot_id) const;
};
CyclesByPlot index_cycles_by_plot(const Collection& cycles);
CycleRefs cycles_of_plot(const Collection& cycles, std::string_view plot_id);

// Surface of the running cycles of the plot (an excluded cycle id does not count).
double occupied_surface(const CycleRefs& plot_cycles, std::string_view excluded_cycle_id = {});

// free surface: the plot surface minus the running cycles on it, never below 0.
// The excluded id lets an edited cycle not count against itself.
double free_surface(const Record& plot, const Collection& cycles, std::string_view excluded_cycle_id = {});
double free_surface(const Record& plot, const CycleRefs& plot_cycles, std::string_view excluded_cycle_id = {});

// plot availability: "Hors service", "En culture", "En repos" or "Disponible".
struct PlotAvailability {
  std::string libelle;
  bool disponible = false;
  std::string detail;
};
PlotAvailability plot_availability(const Record& plot, const Collection& cycles, std::string_view today);
PlotAvailability plot_availability(const Record& plot, const CycleRefs& plot_cycles, std::string_view today);

// 7-day water: litres given to the plot on or after `start_date` (irrigation
// records, `volume` non-numbers as 0). The plot screen starts at today − 6.
double seven_day_water(std::string_view plot_id, const Collection& irrigation, std::string_view start_date);
// The same for every plot at once, keyed by `parcelleId`.
std::unordered_map<std::string, double> seven_day_water_by_plot(const Collection& irrigation,
                                                                std::string_view start_date);
std::string seven_day_start(std::string_view today);  // today − 6 days

// Plot choice label in the crop-cycle and nursery forms:
// "PAR-0001 · Planche A · Disponible · 120 m² libres".
std::string plot_option_label(const Record& plot, const CycleRefs& plot_cycles, std::string_view today,
                              std::string_view excluded_cycle_id = {});

// Save checks in order; `editing_id` is empty for a new plot.
std::optional<std::string> check_plot_save(const Record& form, const Collection& plots, const Collection& farms,
                                           const Collection& cycles, std::string_view editing_id);
// The record to store: name and coordinates trimmed, numbers converted.
// A new plot gets its id, the next code and createdAt = updatedAt = now; an
// edit keeps id, code, createdAt and replaces updatedAt.
Record build_new_plot(const Record& form, const Collection& plots, std::string id, std::string now);
Record build_edited_plot(const Record& stored, const Record& form, std::string now);

// Search: lower-cased (French rules) but not trimmed.
std::string plot_search_text(const Record& plot, const Record* farm);
std::vector<std::size_t> filter_plots(const Collection& plots, const Collection& farms, std::string_view query);

struct PlotTiles {
  std::size_t total = 0;
  std::size_t en_culture = 0;
  double surface_active = 0;   // m² of the active plots
  double surface_occupee = 0;  // m² of every running cycle
  std::size_t goutte_a_goutte = 0;
  std::string occupation_line() const;  // "{p} % de la surface" or "aucune parcelle"
  std::string hectares_line() const;    // "{ha} ha · parcelles actives"
};
PlotTiles plot_tiles(const Collection& plots, const Collection& cycles, std::string_view today);

// Table cells.
std::string plot_type_line(const Record& plot);    // "Planche · 4 planche(s) · Goutte-à-goutte"
std::string plot_location(const Record& plot);     // "village, commune, region" or "—"
std::string plot_coordinates(const Record& plot);  // "13.5, 2.1" when both set
struct PlotWater {
  double litres = 0;
  double need = 0;                 // occupied m² × 5 l × 7 days
  bool show_need = false;          // need > 0 and not rain-fed
  bool warn = false;               // water given below 60 % of the need
  std::string given_text() const;  // "1,2 m³" or "—"
  std::string need_text() const;   // "besoin ≈ 2,8 m³"
};
PlotWater plot_water(const Record& plot, double occupied, double litres);

// Deletion guard: cycles (any status) and irrigation records of the plot,
// read from the held collections when asked.
struct PlotLinks {
  std::size_t cultures = 0;
  std::size_t arrosages = 0;
};
PlotLinks plot_links(store::Collections& data, std::string_view plot_id);
std::optional<std::string> plot_deletion_refusal(const PlotLinks& links);

inline constexpr const char* kPlotSaved = "Enregistrement effectué.";
inline constexpr const char* kPlotSaveFailed =
    "Erreur : impossible de sauvegarder. Les modifications n’ont pas été appliquées.";
inline constexpr const char* kPlotDeleted = "Parcelle supprimée.";

// The register's actions on the held collections (`parcelles`; farms,
// cycles and waterings read). A refused save keeps the form open; a failed
// write closes it with kPlotSaveFailed, nothing changed.
ActionResult save_plot(store::Collections& data, const Record& form, std::string_view editing_id);
ActionResult delete_plot(store::Collections& data, std::string_view id);

std::vector<Card> plot_cards(const PlotTiles& tiles);
EmptyState plot_empty_state(bool no_plot);  // "Aucune parcelle enregistrée" or "Aucun résultat"

}  // namespace jardinor::territory
