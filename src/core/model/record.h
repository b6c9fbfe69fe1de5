#pragma once
// Records are JSON objects that keep their field order; a collection is a
// list of them. Everything in core works on these two types.
#include <string>
#include <string_view>
#include <vector>

#include "core/model/collection.h"

namespace jardinor {

// Safe field access: stored data can hold anything, a screen must never throw.
std::string text_of(const Record& r, std::string_view field);          // text or ""
bool has_text(const Record& r, std::string_view field);                // field is a text
double number_of(const Record& r, std::string_view field);             // to_number of the field
const Record* field_of(const Record& r, std::string_view field);       // nullptr when absent

// Linear look-ups by identifier, as records refer to one another by `id`.
const Record* find_by(const Collection& c, std::string_view field, std::string_view value);
inline const Record* find_by_id(const Collection& c, std::string_view id) { return find_by(c, "id", id); }

}  // namespace jardinor
