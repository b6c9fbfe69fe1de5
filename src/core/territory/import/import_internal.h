#pragma once
// Small helpers shared by the import's planning and writing halves.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/store/keys.h"
#include "core/territory/import/importer.h"

namespace jardinor::territory::import::detail {

inline const char* store_key(Target t) {
  return t == Target::Maraichers ? keys::maraichers : t == Target::Exploitations ? keys::exploitations : keys::parcelles;
}

inline std::string in_quotes(std::string_view s) { return "« " + std::string(s) + " »"; }

// The k-th code after `first`, in the same shape ("MAR-0007", k = 2: "MAR-0009").
inline std::string nth_code(const std::string& first, std::size_t k) {
  std::size_t end = first.size(), start = end;
  while (start > 0 && first[start - 1] >= '0' && first[start - 1] <= '9') --start;
  unsigned long long n = start < end ? std::stoull(first.substr(start)) : 0;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04llu", n + k);
  return first.substr(0, start) + digits;
}

}  // namespace jardinor::territory::import::detail
