/*
 * Looks fields up in records and turns record lists to and from JSON arrays. The typed readers go
 * through field_of, which yields null for a missing field or a record that is not an object, so
 * each has its own fallback: an empty text, false or 0.
 */
#include "core/model/record.h"

#include "core/model/field_view.h"

#include "core/model/numbers.h"

namespace jardinor {

const Record* field_of(const Record& r, std::string_view field) {
  if (!r.is_object() || field.empty()) {
    if (!r.is_object()) return nullptr;
    // An empty name has no first letter to compare, so it takes the ordinary lookup.
    auto it = r.find(field);
    return it == r.end() ? nullptr : &*it;
  }
  // Every screen and rule reads fields by name, millions of times on a large
  // store: a record's names mostly differ in length or first letter, so
  // those are compared before the bytes.
  const char first = field.front();
  for (const auto& [key, value] : r.get_ref<const Record::object_t&>()) {
    // Equal lengths are tested first, which also keeps front() off an empty key.
    if (key.size() != field.size() || key.front() != first) continue;
    if (std::char_traits<char>::compare(key.data() + 1, field.data() + 1, field.size() - 1) == 0) return &value;
  }
  return nullptr;
}

std::string_view text_view(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

std::string text_of(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

bool has_text(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v && v->is_string();
}

double number_of(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v ? model::to_number(*v) : 0.0;
}

const Record* find_by(const Collection& c, std::string_view field, std::string_view value) {
  for (const Record& r : c) {
    const Record* v = field_of(r, field);
    // Only texts can match: a stored number 5 is not found by "5".
    if (v && v->is_string() && v->get_ref<const std::string&>() == value) return &r;
  }
  return nullptr;
}

}  // namespace jardinor

namespace jardinor {

void to_json(Record& j, const Collection& c) {
  j = Record::array();
  auto& items = *j.get_ptr<Record::array_t*>();
  items.reserve(c.size());
  for (const Record& r : c) items.push_back(r);
}

void from_json(const Record& j, Collection& c) {
  // Cleared before the type check, so c is left empty when j is not an array and the call throws.
  c.clear();
  if (!j.is_array()) throw nlohmann::json::type_error::create(302, "type must be array", &j);
  c.reserve(j.size());
  for (const Record& r : j) c.push_back(r);
}

}  // namespace jardinor
