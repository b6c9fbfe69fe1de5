#pragma once
// The fixed reference data of the growing domain: constants of the program.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace jardinor::model {

struct CropProfile {
  const char* name;
  int pepiniere;     // days in the nursery; 0: sown or planted directly
  int cycle;         // days from planting out to the first harvest
  int recolte;       // harvesting period, for reference
  double rendement;  // kg per m²
  double densite;    // plants per m²
  const char* family;
  const char* icon;
};

const std::vector<std::string>& crop_list();
const std::vector<CropProfile>& crop_profiles();
// Profile of a crop; a species outside the list has none.
const CropProfile* crop_profile(std::string_view species);
// The profile to apply: the species' own, or that of "Autre".
const CropProfile& crop_profile_or_other(std::string_view species);
std::string crop_family(std::string_view species);  // "" outside the list
std::string crop_icon(std::string_view species);    // 🌱 outside the list
const std::vector<std::string>& crop_varieties(std::string_view species);
std::string species_or_other(std::string_view value);

struct PlotType { const char* name; const char* symbol; };
const std::vector<PlotType>& plot_types();
std::string plot_type_symbol(std::string_view type);  // 🟫 outside the list

const std::vector<std::string>& irrigation_methods();
const std::vector<std::string>& crop_stages();
inline constexpr double water_need_per_m2_day = 5;

// Shared uses of the profile.
std::string default_planting_mode(std::string_view species);  // "Repiquage" or "Semis direct"
long long default_plant_count(std::string_view species, double surface_m2);
int planned_transplant_days(std::string_view species);  // pepiniere, or 25 when 0
std::string profile_hint(std::string_view species);

// Labels of records other records point to.
std::string crop_label(const Record* cycle);  // "CUL-0003 · Tomates", or "Culture non retrouvée"
std::string seed_label(const Record* lot);    // "SEM-0001 · Tomate Mongal F1", or "Semence non retrouvée"

}  // namespace jardinor::model
