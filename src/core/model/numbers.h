#pragma once
// Numbers read from stored records and typed text, and their French display.
#include <optional>
#include <string>
#include <string_view>

#include "core/model/record.h"

namespace jardinor::model {

// Finite numbers as they are; texts read with a point as decimal separator
// (an empty text is 0); anything else 0. "1,5" gives 0.
double to_number(const Record& value);
double to_number(std::string_view text);

// Numbers a person may type: white space removed, first comma as the decimal
// point. nullopt for empty, unreadable or non-finite values.
std::optional<double> parse_number_text(const Record& value);
std::optional<double> parse_number_text(std::string_view text);

double to_kg(const Record& quantity, std::string_view unit);

// French formatting: groups of three separated by U+202F, comma decimals, at
// most `max_decimals`, halves away from zero, no trailing zeros.
std::string format_number(double value, int max_decimals = 2);
std::string format_number(const Record& value, int max_decimals = 2);
// The same with exactly `decimals` decimals ("80,0", "1,50").
std::string format_fixed(double value, int decimals);
std::string format_amount(double amount);  // "15 000 FCFA", up to three decimals
std::string format_fcfa(double amount);    // whole francs: format_number(amount, 0) + " FCFA"

std::string text_or_empty(const Record& value);

// A number as a script would print it: shortest form, no grouping, a point
// for decimals ("2.5", "40").
std::string js_number(double value);

// Rounds half away from zero on the value's shortest decimal form, so 1.005
// rounds to 1.01 as a person reading "1.005" expects.
double round_decimal(double value, int decimals);

}  // namespace jardinor::model
