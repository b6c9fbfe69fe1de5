/*
 * Turns stored values into typed ones while keeping "unreadable" apart from "empty": a value that
 * cannot be read comes back as nullopt, an id not found as -1, and the caller decides what to do.
 */
#include "core/commerce/actions.h"

#include <cmath>
#include <cstdlib>

#include "core/model/text.h"
#include "core/store/collections.h"

namespace jardinor::commerce {

std::optional<Collection> read_list_checked(const store::KvStore& kv, std::string_view key, bool strict) {
  auto parsed = kv.cached_parse(key);
  if (parsed->kind == store::KvStore::Parsed::Empty) return Collection{};
  if (parsed->kind == store::KvStore::Parsed::NotJson || !parsed->is_list()) return std::nullopt;
  return strict ? store::read_collection(kv, key) : store::read_collection_plain(kv, key);
}

std::optional<double> stored_number(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  if (!v) return std::nullopt;
  if (v->is_number()) {
    double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (v->is_string()) {
    std::string s = model::trim(v->text());
    if (s.empty()) return 0.0;
    // strtod alone would also take "inf", "nan" and hexadecimal; "0x10" stops here because of its
    // x.
    if (s.find_first_not_of("0123456789.+-eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // "1-2" has only allowed characters, but strtod stops after the 1. "1e999" overflows to
    // infinity and is refused too.
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

long index_of_id(const Collection& list, std::string_view id) {
  for (size_t i = 0; i < list.size(); ++i) {
    const Record* v = field_of(list[i], "id");
    if (v && v->is_string() && v->text() == id) return static_cast<long>(i);
  }
  return -1;
}

std::string search_query(std::string_view typed) { return model::trim(typed); }

}  // namespace jardinor::commerce
