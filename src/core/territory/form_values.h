#pragma once
// Values as a form hands them over. Stored records are read with to_number;
// form values need more care because a check must tell "not a number" from 0.
#include <optional>
#include <string>
#include <string_view>

#include "core/model/record.h"

namespace jardinor::territory {

// A number field of a form: a JSON number as it is (NaN and infinities kept
// so that the checks can refuse them), a text read as a decimal with a point
// (an emptied field is 0), anything else NaN.
double form_number(const Record& form, std::string_view field);

// A whole decimal text: optional sign, digits, optional point and digits,
// optional exponent. No comma, no hexadecimal, no "inf".
std::optional<double> strict_decimal(std::string_view text);

bool is_whole_number(double value);  // finite and without fraction

// A count shown with no decimals in French format ("1 250").
std::string whole_text(double value);

}  // namespace jardinor::territory

