#pragma once
// Fast reading and writing of stored texts: RapidJSON's SAX reader builds the
// record tree, and its writer walks it. Output is compact, UTF-8 unescaped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

namespace jardinor::store {

// nullopt when the text is not JSON.
std::optional<Record> parse_json(std::string_view text);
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

// Compact JSON. Whole-valued doubles are written without a fraction (3, not
// 3.0), as a standard JSON writer would, so texts stay stable across rewrites.
std::string dump_json(const Record& value);
// A whole collection as one compact array text, written in one buffer.
std::string dump_json_list(const Collection& list);

// A collection's text with where each element starts: element i is
// text[starts[i], starts[i + 1] - 1) (the byte after it is a comma or the
// closing bracket), and starts has one more entry, text.size().
struct ListText {
  std::string text;
  std::vector<std::size_t> starts;
};
// The same text as dump_json_list, written with its element positions. An
// element identical (same types, same values, same field order) to an element
// of `previous` reuses that element's text from `previous_text` instead of
// being serialised again; `previous_text` must be this writer's own output
// for `previous`. The matching follows the list's usual changes: one record
// added, edited or removed, found by position or by `id`.
ListText dump_json_list_reusing(const Collection& list, const Collection* previous, const ListText* previous_text);
// Same types and values, field for field and in the same order: two records
// that this writer turns into the same text.
bool same_json(const Record& a, const Record& b);

}  // namespace jardinor::store
