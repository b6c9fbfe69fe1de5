/*
 * Formats and reads numbers in French notation and looks records up by `id`. The index over cycles
 * or plots is obtained through the store's derived data, and a caller then passes it to indexed
 * for each row it draws.
 */
#include "core/production/care_common.h"

#include <array>
#include <cmath>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {

std::string fixed_number(double value, int decimals) {
  std::string text = model::format_number(value, decimals);
  if (decimals <= 0) return text;
  // format_number trims trailing zeros; put them back.
  size_t comma = text.find(',');
  // Counts the decimals already there so that only the missing zeros are added. For 0.3 with two
  // decimals, "0,3" has one and becomes "0,30"; for 80 with one, "80" has no comma and becomes
  // "80,0".
  size_t have = comma == std::string::npos ? 0 : text.size() - comma - 1;
  if (comma == std::string::npos) text += ',';
  text.append(static_cast<size_t>(decimals) - have, '0');
  return text;
}

std::optional<double> typed_number(std::string_view text, std::optional<double> empty_value) {
  std::string t = model::trim(text);
  // Blank text is not an error: it gives the caller's `empty_value`. Passing nullopt for that
  // makes blank and unreadable input look alike.
  if (t.empty()) return empty_value;
  auto v = model::parse_number_text(std::string_view(t));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Zero and negative whole numbers pass. The finite test is needed because infinity equals its own
// floor.
bool is_whole(double value) { return std::isfinite(value) && std::floor(value) == value; }

IdIndex index_by_id(const Collection& list) {
  IdIndex index;
  index.reserve(list.size());
  for (const Record& r : list)
    if (r.is_object())
      if (const Record* id = field_of(r, "id"); id && id->is_string())
        index.emplace(id->text(), &r);  // the first of equal ids, as a linear search finds
  return index;
}

namespace {
// Each array names the collections its index is built from; with a single key, `lists[0]` below is
// that collection.
constexpr std::array<const char*, 1> kCyclesById{keys::cultures};
constexpr std::array<const char*, 1> kPlotsById{keys::parcelles};
}  // namespace

std::shared_ptr<const IdIndex> cycles_by_id(store::Collections& data) {
  return data.derived<IdIndex>(kCyclesById, {}, [](const auto& lists) { return index_by_id(*lists[0]); });
}

std::shared_ptr<const IdIndex> plots_by_id(store::Collections& data) {
  return data.derived<IdIndex>(kPlotsById, {}, [](const auto& lists) { return index_by_id(*lists[0]); });
}

const Record* indexed(const IdIndex& index, std::string_view id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace jardinor::production
