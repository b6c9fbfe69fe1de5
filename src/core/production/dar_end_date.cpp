/*
 * Finds the latest interval end among a cycle's protection records, comparing YYYY-MM-DD texts as
 * plain strings, which puts them in date order.
 */
#include "core/production/dar_end_date.h"

#include "core/model/dates.h"

namespace jardinor::production {

std::string treatment_dar_end(const Record& p) {
  if (text_of(p, "statut") != "Réalisé") return {};
  double days = number_of(p, "darJours");
  if (!(days > 0)) return {};
  return model::add_days(text_of(p, "date"), days);
}

std::string dar_end_date(const Record& cycle, const Collection& protection, std::string_view reference_date) {
  const std::string cycle_id = text_of(cycle, "id");
  // Without this exit, a cycle with no id would match records whose `cultureId` is empty.
  if (cycle_id.empty()) return {};
  std::string latest;
  for (const Record& p : protection) {
    if (text_of(p, "cultureId") != cycle_id) continue;
    std::string end = treatment_dar_end(p);
    if (end.empty() || end < reference_date) continue;
    if (end > latest) latest = std::move(end);
  }
  return latest;
}

}  // namespace jardinor::production
