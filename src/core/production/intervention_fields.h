#pragma once
// What the protection screens and rules read of one intervention, gathered
// in one walk over its fields instead of one search per field: tens of
// thousands of records are read at each opening.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dates.h"
#include "core/model/hashed_view.h"
#include "core/model/record.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::production {

struct InterventionFields {
  const Record* r = nullptr;
  // Texts ("" when absent or not a text), viewing into the record.
  std::string_view id, culture, statut, type, date, next, motif, produit;
  double cost = 0;  // cout as a number
  // Read once by the scan (kept across versions), so the rules filter tens
  // of thousands of entries without reaching into each record's texts.
  double lost_plants = 0;  // plantsPerdus as a number
  double dar_days = 0;     // darJours as a number
  // `date`, `prochainPassage` and the DAR end date (empty when none) as days.
  model::Day on, next_on, dar_end;
  std::size_t culture_hash = 0;       // of `culture`
  std::size_t culture_type_hash = 0;  // of `culture` and `type` together
  bool object = false;
  bool strict = false;     // an object with a text `id`
  bool done = false;       // an object with statut "Réalisé"
  bool planned = false;    // an object with statut "Planifié"
  bool sighting = false;   // a pest or disease seen
  bool treatment = false;  // a phytosanitary or biological treatment

  model::HashedView culture_key() const { return {culture, culture_hash}; }
};

std::size_t culture_type_hash(std::string_view culture, std::string_view type);

// One entry per record, in the collection's order; they view into
// `protection`, which the caller keeps.
using ScannedInterventions = std::shared_ptr<const std::vector<InterventionFields>>;
ScannedInterventions scan_interventions(const Collection& protection);
// The same for the held protection records, kept beside the collections and
// shared with every reader of that version (the alerts and the dashboard
// read it at the same moment: fifty thousand entries are 8 MB a copy); it
// holds the list. After a save only the records it did not share with the
// version scanned before are read.
ScannedInterventions scan_interventions(store::Collections& data);

// The plants lost by the realised interventions, per cycle id seen in place;
// cycles without losses are absent.
model::HashedViewMap<double> plants_lost_by_cycle(const std::vector<InterventionFields>& scanned);

}  // namespace jardinor::production
