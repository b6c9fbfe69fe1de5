#pragma once
// Small helpers shared by the crop-care registers (monitoring, protection,
// irrigation, fertilisation): fixed-decimal French numbers and typed-number
// reading.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/record.h"

namespace jardinor::production {

// French format with exactly `decimals` decimals ("80,0", "0,30").
std::string fixed_number(double value, int decimals);
// A typed number: "" → `empty_value`, text read with parse_number_text
// (French comma accepted); nullopt when it is not a finite number.
std::optional<double> typed_number(std::string_view text, std::optional<double> empty_value = 0.0);
// Whole number test for typed counts (plants, vigour).
bool is_whole(double value);

// Records by `id` (views into the collection, which must outlive the index):
// tables look a record up per drawn row, so the index is built once.
using IdIndex = std::unordered_map<std::string_view, const Record*>;
IdIndex index_by_id(const Collection& list);
// A held version of a list (as the shell holds it: shared, never changed).
// The index of a held version (never null), built once per version and
// shared: it points into that version, which the caller keeps.
std::shared_ptr<const IdIndex> index_by_id(const SharedList& list);
const Record* indexed(const IdIndex& index, std::string_view id);  // nullptr when absent

}  // namespace jardinor::production
