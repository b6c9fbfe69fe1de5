/*
 * Tests fields of stored records and builds the next version of a list as a new Collection,
 * leaving the one passed in as it was. Lookups compare a field only once it is known to hold a
 * text, so records of another shape are passed over. An edit finds its index with position_where
 * and hands it to with_fields_changed.
 */
#include "core/operations/common.h"

#include <cstdio>

#include "core/model/dates.h"

namespace jardinor::operations {

bool texts_present(const Record& r, std::initializer_list<const char*> fields) {
  if (!r.is_object()) return false;
  for (const char* f : fields)
    if (!has_text(r, f)) return false;
  return true;
}

bool is_listed(std::string_view value, const std::vector<std::string>& values) {
  for (const auto& v : values)
    if (v == value) return true;
  return false;
}

bool value_in(const Record& r, std::string_view field, const std::vector<std::string>& values) {
  return has_text(r, field) && is_listed(text_of(r, field), values);
}

bool is_calendar_date(std::string_view text) {
  // Only text of the right shape reaches add_days. "2023-02-30" has that shape but comes back as a
  // day in March, so the comparison refuses it.
  if (!model::is_date_text(text)) return false;
  // A date that does not exist comes back from the calendar shifted.
  return model::add_days(text, 0) == text;
}

std::string or_dash(const std::string& text) { return text.empty() ? std::string("—") : text; }

std::string next_prefixed_code(const Collection& list, std::string_view prefix) {
  const std::string head = std::string(prefix) + "-";
  unsigned long long highest = 0;
  for (const Record& r : list) {
    if (!has_text(r, "code")) continue;
    std::string code = text_of(r, "code");
    size_t at = code.find(head);
    // With the prefix EQP, "EQP-0007" leaves "0007". A code without the prefix is tried whole, so
    // a bare "12" counts as 12.
    std::string rest = at == std::string::npos ? code : code.substr(0, at) + code.substr(at + head.size());
    // At most 18 digits fit easily in unsigned long long, so the sum below cannot wrap.
    if (rest.empty() || rest.size() > 18) continue;
    unsigned long long n = 0;
    bool digits = true;
    for (char c : rest) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits && n > highest) highest = n;
  }
  char buf[32];
  // Four is a minimum width: a highest of 7 gives 0008, 9999 gives 10000, and an empty list gives
  // 0001.
  std::snprintf(buf, sizeof buf, "%04llu", highest + 1);
  return head + buf;
}

Collection appended(const Collection& list, Record record) {
  Collection next;
  next.reserve(list.size() + 1);
  next.insert(next.end(), list.begin(), list.end());
  next.push_back(std::move(record));
  return next;
}

Collection prepended(const Collection& list, Record record) {
  Collection next;
  next.reserve(list.size() + 1);
  next.push_back(std::move(record));
  next.insert(next.end(), list.begin(), list.end());
  return next;
}

Collection with_fields_changed(const Collection& list, std::size_t at, const Record& changes) {
  Collection next = list;
  // An entry that is not an object is replaced by a fresh one holding just the changes. Callers
  // must rule out the -1 of position_where before passing `at`.
  Record edited = list[at].is_object() ? list[at] : Record::object();
  for (auto it = changes.begin(); it != changes.end(); ++it) edited[it.key()] = it.value();
  next.replace(at, std::move(edited));
  return next;
}

long position_where(const Collection& list, std::string_view field, std::string_view value) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object() && has_text(list[i], field) && text_of(list[i], field) == value) return static_cast<long>(i);
  return -1;
}

size_t count_where(const Collection& list, std::string_view field, std::string_view value) {
  size_t n = 0;
  for (const Record& r : list)
    if (r.is_object() && has_text(r, field) && text_of(r, field) == value) ++n;
  return n;
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  // UTF-8 continuation bytes have 10 as their top bits. Skipping them counts "é", two bytes long,
  // once.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace jardinor::operations
