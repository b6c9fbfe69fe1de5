#pragma once
// Fertiliser and soil-improver applications. Inputs are ordinary stock lines
// of category "Intrant"; an application takes its quantity out of the line
// with a "Sortie" movement and is recorded in the same grouped write.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/production/care_common.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

bool is_input(const Record& stock_line);  // `categorie` "Intrant"

struct ApplicationForm {
  std::string cultureId;
  std::string stockId;
  std::string quantite = "0";  // as typed, in the line's unit
  std::string date;
  std::string observations;
};
// Today, the first running cycle, the first input with a balance > 0.
ApplicationForm new_application_form(const Collection& cycles, const Collection& stocks, std::string_view today);
// "{crop label} · {surface} m²" for each running cycle.
std::vector<std::pair<std::string, std::string>> application_cycle_choices(const Collection& cycles);
// "{code} · {produit} · {balance} {unite} disponibles" for each input with a balance > 0.
std::vector<std::pair<std::string, std::string>> application_input_choices(const Collection& stocks);
// "Dose : 0,3 kg/m² (300 g/m²) sur 40 m²." or "" when no dose can be shown.
std::string dose_hint(const ApplicationForm& form, const Collection& cycles, const Collection& stocks);

inline constexpr const char* kApplicationRefused =
    "Apport refusé : culture, intrant ou quantité invalide (stock insuffisant ?)";
inline constexpr const char* kApplicationDateInvalid = "Date d’apport invalide";
inline constexpr const char* kApplicationWriteFailed = "Enregistrement impossible : aucun apport validé";

std::optional<std::string> check_application(const ApplicationForm& form, const Collection& cycles,
                                             const Collection& stocks, std::string_view today);
// Stock line, movement and application in one write, all or nothing.
ActionResult save_application(store::Collections& data, const ApplicationForm& form, std::string_view today);

// --- Screen values ---------------------------------------------------------
// Sum of the kg equivalents of applications dated on or after today − 30.
std::string recent_start(std::string_view today);
std::vector<Card> fertilisation_cards(const Collection& stocks, const Collection& mouvements,
                                      const Collection& applications, const Collection& cycles,
                                      std::string_view today);
// Autonomy in days of an input, none when it had no recent application.
std::optional<long long> input_autonomy(const Record& line, const Collection& applications, std::string_view today);
// The same from the quantities drawn from each input (`stockId`) over the
// recent 30 days, summed once for the whole table.
std::unordered_map<std::string, double> recent_use_by_input(const Collection& applications, std::string_view today);
std::optional<long long> input_autonomy(const Record& line, const std::unordered_map<std::string, double>& recent_use);
std::vector<size_t> input_positions(const Collection& stocks);
struct InputRowTexts {
  std::string code, produit, detail, quantite, emplacement, autonomie, seuil;
  bool autonomie_badge = false, autonomie_warning = false, seuil_warning = false;
};
InputRowTexts input_row(const Record& line, std::optional<long long> autonomy);
EmptyState input_empty_state();

struct CycleFertilisation {
  const Record* cycle = nullptr;
  std::string culture_code, culture_nom, surface, apports, total, dose, dernier;  // dernier "" → badge "Aucun"
};
std::vector<CycleFertilisation> fertilisation_by_cycle(const Collection& cycles, const Collection& applications);

// The screen's values for the held collections, kept beside them per day
// (the rows point into the held cycles, which the value holds).
std::vector<Card> fertilisation_cards(store::Collections& data, std::string_view today);
std::shared_ptr<const std::unordered_map<std::string, double>> recent_use_by_input(store::Collections& data,
                                                                                    std::string_view today);
std::shared_ptr<const std::vector<CycleFertilisation>> fertilisation_by_cycle(store::Collections& data);
struct ApplicationRowTexts {
  std::string code, date, culture, intrant, quantite, observations;
};
ApplicationRowTexts application_row(const Record& application, const Collection& cycles);
ApplicationRowTexts application_row(const Record& application, const IdIndex& cycles);

inline constexpr const char* kFertilisationGuidance =
    "Repères courants en maraîchage : fumure de fond de 2 à 4 kg/m² de fumier ou compost bien décomposé avant la "
    "mise en place, puis 2 ou 3 apports d’entretien d’engrais minéral de 20 à 30 g/m² (0,02 à 0,03 kg/m²), "
    "fractionnés, au pied des plants et suivis d’un arrosage.";
inline constexpr const char* kApplicationsNote =
    "Chaque apport crée une sortie de stock traçable (motif « Apport »). Saisissez les engrais en kg pour obtenir la "
    "dose par m². Les achats d’engrais se saisissent dans Ventes & achats.";

}  // namespace jardinor::production
