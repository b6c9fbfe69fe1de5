#pragma once
// What the protection screens and rules read of one intervention, gathered
// in one walk over its fields instead of one search per field: tens of
// thousands of records are read at each opening.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  double cost = 0;               // cout as a number
  // Read once by the scan (kept across versions), so the rules filter tens
  // of thousands of entries without reaching into each record's texts.
  double lost_plants = 0;             // plantsPerdus as a number
  double dar_days = 0;                // darJours as a number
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

// A record's cycle and type, with the hash the scan read.
struct KindOf {
  const InterventionFields* p;
  bool operator==(const KindOf& o) const {
    return p->culture_type_hash == o.p->culture_type_hash && p->culture == o.p->culture && p->type == o.p->type;
  }
};
struct HashOfKind {
  std::size_t operator()(const KindOf& k) const { return k.p->culture_type_hash; }
};

// The register is read two ways: the protection screen counts every
// realised record, the alerts only those with a text `id`.
enum class Reading { Any, Strict };

// The latest realised dates that a sighting and a pass are weighed against,
// for both readings in one pass over the scan, shared by the protection
// follow-up and the alerts, with each cycle's DAR end date. Only what today's
// rules look up is kept: the
// cycles of the realised sightings dated today − 14 or later and the kinds
// of the realised passes due by today + 7 (late ones included).
struct ProtectionLatest {
  struct Dates {
    std::optional<std::string_view> any, strict;  // none: no such record
    const std::optional<std::string_view>& of(Reading r) const { return r == Reading::Any ? any : strict; }
  };
  std::string today;
  ScannedInterventions scanned;                           // the records the keys and dates view
  model::HashedViewMap<Dates> treatment;                  // latest treatment, by cycle
  std::unordered_map<KindOf, Dates, HashOfKind> of_kind;  // latest record, by cycle and type
  // The DAR end date of each cycle that has one: the latest end on or after
  // today over every realised record with an interval (both readings).
  model::HashedViewMap<model::Day> dar_end;

  // A sighting of those is treated when a realised treatment of its cycle is
  // dated on or after it.
  bool treated(const InterventionFields& sighting, Reading r) const;
  // A pass of those is superseded when another realised record of its cycle
  // and type has a later date.
  bool superseded(const InterventionFields& pass, Reading r) const;
};
ProtectionLatest latest_in_protection(ScannedInterventions scanned, std::string_view today);
// The same for the held protection records, kept beside them per day.
std::shared_ptr<const ProtectionLatest> latest_in_protection(store::Collections& data, std::string_view today);

// The plants lost by the realised interventions, per cycle id seen in place;
// cycles without losses are absent.
model::HashedViewMap<double> plants_lost_by_cycle(const std::vector<InterventionFields>& scanned);

}  // namespace jardinor::production
