#pragma once
// A text field seen in place, without a copy: loops over tens of thousands
// of records compare and index by these views. The view lives as long as
// the record.
#include <string_view>

#include "core/model/record.h"

namespace jardinor {

std::string_view text_view(const Record& r, std::string_view field);  // "" when absent or not a text

}  // namespace jardinor
