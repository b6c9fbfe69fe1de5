#pragma once
// Fast reading and writing of stored texts: RapidJSON's SAX reader drives
// the record builder, and its writer walks the records. Output is compact, UTF-8 unescaped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace jardinor::store {

// nullopt when the text is not JSON.
std::optional<Record> parse_json(std::string_view text);
// The same, refusing containers nested deeper than `max_depth`.
std::optional<Record> parse_json(std::string_view text, std::size_t max_depth);
// The same over a text that may be changed while it is read (its strings are
// decoded where they stand, with no copy through the reader), for a large text
// read once and dropped. nullopt on any refusal (a zero mantissa past a
// double's range among them): parse_json of the original text then decides.
std::optional<Record> parse_json_in_place(std::string& text, std::size_t max_depth);
// The values of a list written without its brackets ("v,v,…", maybe empty),
// each its own record; nullopt when that is not what the text holds.
std::optional<Collection> parse_json_items(std::string_view items);
// Whether parse_json would accept the text, without building anything.
bool is_json(std::string_view text);

// A JSON number text (as the grammar gives it) read exactly: whole numbers
// that fit 64 bits as integers, the rest correctly rounded to a double. A
// zero mantissa is 0 whatever its exponent; nullopt when the magnitude is
// beyond a double (the text is then refused, as JSON readers do).
std::optional<Record> json_number(std::string_view text);
// RapidJSON refuses an exponent past 308 before looking at the mantissa.
// A copy of the text with every zero-mantissa number outside strings
// written as a plain 0 (same length); nullopt when there is none.
std::optional<std::string> zero_mantissas_blanked(std::string_view text);

// `s` as a JSON string, escaped as a browser's JSON.stringify does: \" \\ \b
// \f \n \r \t, other control characters as lower-case \u00xx, everything else
// (the solidus and UTF-8 included) as itself. The backup's integrity hash is
// defined over this form.
void append_json_string(std::string& out, std::string_view s);

// Compact JSON. Whole-valued doubles are written without a fraction (3, not
// 3.0), as a standard JSON writer would, so texts stay stable across rewrites.
std::string dump_json(const Record& value);
// A whole collection as one compact array text, written in one buffer.
std::string dump_json_list(const Collection& list);
// Records [first, last) of a list as dump_json_list writes them, separated by
// commas, without the brackets.
std::string dump_json_records(const Collection& list, std::size_t first, std::size_t last);

}  // namespace jardinor::store
