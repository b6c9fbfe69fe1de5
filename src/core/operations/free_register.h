#pragma once
// The pattern of the free-standing operations registers (quality checks,
// deliveries, processing lots): records with a random `id`, free texts, one
// status, a read check, four counters and one table. Each register is a
// description of its fields, texts, columns and checks; the actions below
// serve all of them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::operations {

struct FreeField {
  enum Kind { Text, Date, Choice, LongText, Number, Yield };
  std::string name;  // stored JSON field ("" for a shown-only value such as the yield)
  std::string label;
  Kind kind = Text;
  std::string placeholder;
  std::vector<std::string> choices;  // Choice: the values, the first is not the default
  std::string initial;               // Choice: the default value
  bool required = false;             // non-blank (dates: a real date)
  bool trimmed = true;               // stored trimmed, or as typed
};

struct FreeColumn {
  std::string header;
  int width = 0;       // 0: stretch
  bool badge = false;  // the status, drawn as a coloured tag
  bool bold = false;
};

// Background and text colours of a status tag.
struct TagColours {
  std::string background, text;
};

// The values a form holds, by stored field name, as typed.
using FreeForm = std::map<std::string, std::string>;

struct FreeRegister {
  std::string key;  // store key
  std::string object_name;
  std::string eyebrow, title, lead;
  std::vector<FreeField> fields;
  std::string status_field;
  std::vector<std::string> statuses;
  std::vector<const char*> read_texts;  // fields that must be texts for a record to be shown
  bool status_checked = true;           // the status must be one of `statuses` to be shown
  bool new_first = false;               // new records go to the front
  std::vector<std::pair<std::string, std::string>> counters;  // title, status counted ("" = every record)
  std::string form_new, form_edit;      // form titles
  std::string form_note, form_note_edit;
  std::string save_new, save_edit;      // submit labels
  std::string add_label;                // the header's button opening a new form
  std::string check_message;            // required fields missing
  std::string saved_new, saved_edit, save_failed;
  std::string edit_message;             // shown while editing ("" for none)
  std::string deleted, delete_failed;
  std::string heading;                  // "{n}" replaced by the number of records shown
  std::string note, empty;
  std::vector<FreeColumn> columns;
  std::map<std::string, TagColours> colours;
  std::vector<std::string> (*row)(const Record&) = nullptr;            // one text per column
  std::optional<std::string> (*extra_check)(const FreeForm&) = nullptr;  // after the required fields
};

const FreeRegister& quality_register();
const FreeRegister& delivery_register();
const FreeRegister& processing_register();

// A new form: dates on `today`, choices on their defaults, texts empty.
FreeForm new_free_form(const FreeRegister& reg, const std::string& today);
FreeForm free_form_from(const FreeRegister& reg, const Record& r);

bool passes_read_check(const FreeRegister& reg, const Record& r);
// First failing check, with its message.
std::optional<std::string> check_free_form(const FreeRegister& reg, const FreeForm& form);

// Creates (empty `id`) or replaces the record with that `id`. Records that
// fail the read check stay in the stored list untouched.
ActionResult save_free(store::Collections& data, const FreeRegister& reg, const FreeForm& form, std::string_view id);
ActionResult delete_free(store::Collections& data, const FreeRegister& reg, std::string_view id);

// Positions of the records that pass the read check, in stored order.
std::vector<size_t> filter_free(const FreeRegister& reg, const Collection& list);
std::vector<Card> free_cards(const FreeRegister& reg, const Collection& list);
std::string free_heading(const FreeRegister& reg, size_t shown);
EmptyState free_empty(const FreeRegister& reg);

// Processing lots: a typed quantity (white space removed, first comma as the
// decimal point; blank reads 0), and the yield "25 %" or "—".
std::optional<double> lot_quantity(std::string_view text);
std::string processing_yield(std::string_view input, std::string_view output);

}  // namespace jardinor::operations
