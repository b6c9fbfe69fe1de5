#pragma once
// French text helpers for searches and labels.
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::model {

// Lower-casing with French rules (É → é, Œ → œ), UTF-8 in and out.
std::string french_lower(std::string_view text);

// Search rule of the registers: the haystack, lower-cased with French rules,
// contains the needle lower-cased the same way. Accents are not folded.
bool contains_folded(std::string_view haystack, std::string_view needle);

// A search over several fields: the fields joined by spaces.
std::string join_fields(const std::vector<std::string>& fields);

std::string trim(std::string_view text);
std::string upper_first(std::string_view text);  // first character upper-cased
std::string french_upper(std::string_view text);
std::string first_letter(std::string_view text);  // first UTF-8 character, or ""

}  // namespace jardinor::model
