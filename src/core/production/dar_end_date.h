#pragma once
// Pre-harvest interval ("délai avant récolte", DAR) of a crop cycle: the date
// until which a treated crop may be neither put into stock nor sold standing.
#include <string>
#include <string_view>

#include "core/model/record.h"

namespace jardinor::production {

// End of one protection record's interval: `date` + `darJours` days for a
// realised record ("Réalisé") with `darJours` > 0; "" when the record does not
// count or its date cannot be read.
std::string treatment_dar_end(const Record& protection_record);

// Latest interval end, over the cycle's protection records, that falls on or
// after `reference_date` (YYYY-MM-DD); "" when the crop is free on that date.
// The interval includes its last day: a treatment on the 1st with 7 days
// still runs on the 8th and is over on the 9th.
std::string dar_end_date(const Record& cycle, const Collection& protection, std::string_view reference_date);

}  // namespace jardinor::production
