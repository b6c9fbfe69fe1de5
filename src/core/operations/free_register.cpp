/*
 * Runs any register described by a FreeRegister: fills its form, checks and saves it, deletes
 * records, and prepares the counts and texts shown. A save goes from check_free_form to a record
 * built from the described fields, then to a new list that is committed whole under the register's
 * key. The read check decides which records are listed, counted and editable, so the table and the
 * cards agree. No state is kept here between calls; the lists live in the store.
 */
#include "core/operations/free_register.h"

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/operations/common.h"
#include "core/store/collections.h"

namespace jardinor::operations {

FreeForm new_free_form(const FreeRegister& reg, const std::string& today) {
  FreeForm form;
  for (const auto& f : reg.fields) {
    if (f.name.empty()) continue;
    if (f.kind == FreeField::Date) form[f.name] = today;
    else if (f.kind == FreeField::Choice) form[f.name] = f.initial;
    else form[f.name] = "";
  }
  return form;
}

FreeForm free_form_from(const FreeRegister& reg, const Record& r) {
  FreeForm form;
  for (const auto& f : reg.fields) {
    if (f.name.empty()) continue;
    std::string v = text_of(r, f.name);
    // A stored choice that is no longer offered opens on the default, so saving the form unchanged
    // writes that default over the old value.
    if (f.kind == FreeField::Choice && !is_listed(v, f.choices)) v = f.initial;
    form[f.name] = v;
  }
  return form;
}

bool passes_read_check(const FreeRegister& reg, const Record& r) {
  if (!r.is_object()) return false;
  for (const char* f : reg.read_texts)
    if (!has_text(r, f)) return false;
  // With status_checked off, any text will do as status, and a record with an unknown one still
  // shows.
  if (reg.status_checked) return value_in(r, reg.status_field, reg.statuses);
  return has_text(r, reg.status_field);
}

namespace {

std::string value_of(const FreeForm& form, const std::string& name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

}  // namespace

std::optional<std::string> check_free_form(const FreeRegister& reg, const FreeForm& form) {
  for (const auto& f : reg.fields) {
    if (!f.required || f.name.empty()) continue;
    const std::string v = value_of(form, f.name);
    // Required dates are tested as typed, without trimming, so a date with a space around it is
    // refused; other kinds need only one non-blank character.
    if (f.kind == FreeField::Date ? !is_calendar_date(v) : model::trim(v).empty()) return reg.check_message;
  }
  // A date that is given must be a real one, even where it is optional.
  for (const auto& f : reg.fields)
    if (f.kind == FreeField::Date && !value_of(form, f.name).empty() && !is_calendar_date(value_of(form, f.name)))
      return reg.check_message;
  // Runs last, so a register's own check can rely on required fields being filled and given dates
  // being real.
  if (reg.extra_check) return reg.extra_check(form);
  return std::nullopt;
}

ActionResult save_free(store::Collections& data, const FreeRegister& reg, const FreeForm& form, std::string_view id) {
  if (auto refusal = check_free_form(reg, form)) return refused(*refusal);
  const auto list = data.get(reg.key);
  long at = -1;
  if (!id.empty()) {
    at = position_where(*list, "id", id);
    // A record that fails the read check is refused like a missing one, since it is not listed and
    // its form could not have been opened from there.
    if (at < 0 || !passes_read_check(reg, (*list)[static_cast<size_t>(at)]))
      return refused("Cet enregistrement n'existe plus.");
  }
  // Holds just the id and the described fields. On an edit these are laid over the stored record,
  // which keeps its other fields.
  Record r = Record::object();
  r["id"] = id.empty() ? store::new_record_id() : std::string(id);
  for (const auto& f : reg.fields) {
    if (f.name.empty()) continue;
    std::string v = value_of(form, f.name);
    // The form is not trusted to hold an offered choice: a missing or unknown value is stored as
    // the default.
    if (f.kind == FreeField::Choice && !is_listed(v, f.choices)) v = f.initial;
    r[f.name] = f.trimmed ? model::trim(v) : v;
  }
  Collection next;
  if (at >= 0) {
    next = with_fields_changed(*list, static_cast<size_t>(at), r);
  } else {
    next = reg.new_first ? prepended(*list, std::move(r)) : appended(*list, std::move(r));
  }
  if (!data.commit({store::change(reg.key, std::move(next))})) return refused(reg.save_failed);
  return done(at >= 0 ? reg.saved_edit : reg.saved_new);
}

ActionResult delete_free(store::Collections& data, const FreeRegister& reg, std::string_view id) {
  const auto list = data.get(reg.key);
  long at = position_where(*list, "id", id);
  // Unlike an edit, a delete does not ask for the read check; finding the id is enough.
  if (at < 0) return refused("Cet enregistrement n'existe plus.");
  Collection next;
  next.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i)
    if (static_cast<long>(i) != at) next.push_back((*list)[i]);
  if (!data.commit({store::change(reg.key, std::move(next))})) return refused(reg.delete_failed);
  return done(reg.deleted);
}

std::vector<size_t> filter_free(const FreeRegister& reg, const Collection& list) {
  std::vector<size_t> shown;
  shown.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    if (passes_read_check(reg, list[i])) shown.push_back(i);
  return shown;
}

std::vector<Card> free_cards(const FreeRegister& reg, const Collection& list) {
  std::vector<size_t> counts(reg.counters.size(), 0);
  for (const Record& r : list) {
    if (!passes_read_check(reg, r)) continue;
    const std::string status = text_of(r, reg.status_field);
    // Counters are independent: one with an empty status counts each readable record, so a record
    // can add to that total and to its own status as well. Three readable records, two of them
    // with the counted status, give 3 and 2.
    for (size_t c = 0; c < reg.counters.size(); ++c)
      if (reg.counters[c].second.empty() || reg.counters[c].second == status) ++counts[c];
  }
  std::vector<Card> cards;
  for (size_t c = 0; c < reg.counters.size(); ++c)
    cards.push_back(Card{reg.counters[c].first, std::to_string(counts[c]), {}, {}});
  return cards;
}

std::string free_heading(const FreeRegister& reg, size_t shown) {
  std::string h = reg.heading;
  // Replaces the first "{n}", three characters long; a heading without it is returned unchanged.
  if (auto at = h.find("{n}"); at != std::string::npos) h.replace(at, 3, std::to_string(shown));
  return h;
}

EmptyState free_empty(const FreeRegister& reg) { return EmptyState{reg.empty, {}, false, {}, {}}; }

std::optional<double> lot_quantity(std::string_view text) {
  if (model::trim(text).empty()) return 0.0;
  return model::parse_number_text(text);
}

std::string processing_yield(std::string_view input, std::string_view output) {
  auto in = lot_quantity(input);
  auto out = lot_quantity(output);
  // A blank input reads as 0 and gives the dash, which also keeps the division below from a zero
  // divisor. A blank output is accepted as a yield of zero.
  if (!in || !out || *in <= 0 || *out < 0) return "—";
  // An input of 200 and an output of 50 give 50 / 200 * 100, shown as "25 %".
  return model::format_number(*out / *in * 100, 2) + " %";
}

}  // namespace jardinor::operations
