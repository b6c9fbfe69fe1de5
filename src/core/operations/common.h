#pragma once
// Small helpers the operations registers share: checks on stored records,
// list building and the texts every table shows.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"

namespace jardinor::operations {

// Every named field is a text.
bool texts_present(const Record& r, std::initializer_list<const char*> fields);
// The field is a text equal to one of `values`.
bool value_in(const Record& r, std::string_view field, const std::vector<std::string>& values);
bool is_listed(std::string_view value, const std::vector<std::string>& values);

// A real calendar date written YYYY-MM-DD.
bool is_calendar_date(std::string_view text);

// "—" for an empty text.
std::string or_dash(const std::string& text);

// The next "{prefix}-NNNN" code: the largest number found after the first
// "{prefix}-" of the existing codes (codes whose rest is not a whole number
// are ignored), plus one, padded to at least four digits.
std::string next_prefixed_code(const Collection& list, std::string_view prefix);

// A copy of `list` with `record` added at the end or at the front.
Collection appended(const Collection& list, Record record);
Collection prepended(const Collection& list, Record record);

// A copy of `list` whose record at `at` takes the fields of `changes`; the
// fields the form does not know (written by another version or tool) stay
// as they were, in their place.
Collection with_fields_changed(const Collection& list, std::size_t at, const Record& changes);

// Position of the first object whose `field` is the text `value`; -1 when none.
long position_where(const Collection& list, std::string_view field, std::string_view value);

// How many objects have `field` equal to `value`.
size_t count_where(const Collection& list, std::string_view field, std::string_view value);

// Number of UTF-8 characters.
size_t char_count(std::string_view text);

}  // namespace jardinor::operations
