/*
 * Reads single fields of a record with a fallback instead of a failure, and turns a collection
 * into a JSON list and back. An absent field gives an empty text, false or 0.
 */
#include "core/model/record.h"

#include "core/model/field_view.h"

#include "core/model/numbers.h"

namespace jardinor {

const Record* field_of(const Record& r, std::string_view field) { return r.find_field(field); }

// The view points at bytes the record holds, so it must not outlive the record or a change to that
// field.
std::string_view text_view(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v ? v->text() : std::string_view();
}

std::string text_of(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v ? std::string(v->text()) : std::string();
}

bool has_text(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v && v->is_string();
}

double number_of(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  return v ? model::to_number(*v) : 0.0;
}

// The first match wins. Only text fields are compared: a stored number 12 does not match "12".
const Record* find_by(const Collection& c, std::string_view field, std::string_view value) {
  for (const Record& r : c) {
    const Record* v = field_of(r, field);
    if (v && v->is_string() && v->text() == value) return &r;
  }
  return nullptr;
}

}  // namespace jardinor

namespace jardinor {

void to_json(Record& j, const Collection& c) {
  j = Record::array();
  j.reserve(c.size());
  for (const Record& r : c) j.push_back(r);
}

// The collection is emptied before the check, so it stays empty when this throws.
void from_json(const Record& j, Collection& c) {
  c.clear();
  if (!j.is_array()) throw Record::type_error(std::string("type must be array, but is ") + j.type_name());
  c.reserve(j.size());
  for (const Record& r : j) c.push_back(r);
}

}  // namespace jardinor
