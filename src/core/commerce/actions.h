#pragma once
// What every user action of the commerce registers returns, and the small
// reading helpers they share. An action changes the in-memory copies it was
// given only after the store accepted the write, so a refused or failed
// action leaves screen and store as they were.
#include <optional>
#include <string>
#include <string_view>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/kv_store.h"

namespace jardinor::commerce {

using ::jardinor::ActionResult;
using ::jardinor::Card;
using ::jardinor::EmptyState;
using ::jardinor::kSaveFailed;

// A stored field as a finite number: a number, or a text holding a plain
// decimal number (as a script's Number() reads it: "" is 0, "1,5" is not a
// number). Absent, null, other texts and objects are not numbers.
std::optional<double> stored_number(const Record& r, std::string_view field);

// Reads a stored list without ever mistaking an unreadable text for an empty
// list: nullopt when the text is not JSON or not an array (an absent key or an
// empty text is an empty list). With `strict`, only objects whose `id` is a
// text are kept; otherwise every element is kept as it is.
std::optional<Collection> read_list_checked(const store::KvStore& kv, std::string_view key, bool strict);

// Index of a record with this `id` in the list, or -1.
long index_of_id(const Collection& list, std::string_view id);

// A user's query as the search boxes take it: trimmed (case is folded by
// contains_folded when matching).
std::string search_query(std::string_view typed);

}  // namespace jardinor::commerce
