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

namespace jardinor::store {
class Collections;
}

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
// The index of the held cycles or plots, kept beside the collections (it
// holds the list it points into).
std::shared_ptr<const IdIndex> cycles_by_id(store::Collections& data);
std::shared_ptr<const IdIndex> plots_by_id(store::Collections& data);
const Record* indexed(const IdIndex& index, std::string_view id);  // nullptr when absent

}  // namespace jardinor::production
