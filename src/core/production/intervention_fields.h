#pragma once
// What the protection screens and rules read of one intervention, gathered
// in one walk over its fields instead of one search per field: tens of
// thousands of records are read at each opening.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace jardinor::production {

struct InterventionFields {
  const Record* r = nullptr;
  // Texts ("" when absent or not a text), viewing into the record.
  std::string_view id, culture, statut, type, date, next, motif, produit;
  const Record* lost = nullptr;  // plantsPerdus
  const Record* dar = nullptr;   // darJours
  const Record* cost = nullptr;  // cout
  bool object = false;
  bool strict = false;  // an object with a text `id`

  bool realised() const { return object && statut == "Réalisé"; }
  double plants_lost() const;
  double dar_days() const;
  double cout() const;
  // As treatment_dar_end() of the record.
  std::string dar_end() const;
};

// One entry per record, in the collection's order; they view into
// `protection`. The entries of the last list scanned are kept and shared
// with every reader of that version (the alerts and the dashboard read it at
// the same moment): fifty thousand entries are 8 MB a copy.
using ScannedInterventions = std::shared_ptr<const std::vector<InterventionFields>>;
ScannedInterventions scan_interventions(const Collection& protection);

}  // namespace jardinor::production
