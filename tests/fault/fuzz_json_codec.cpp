// The collection codec: whatever the stored text, parsing never crashes; the
// validator agrees with the parser; what is written reads back the same; a
// list read item by item (as parts are) gives the same records; a copy of
// what was read equals it and writes the same text; the in-place reader agrees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/store/json_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace jardinor::store;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_json(text);
  if (is_json(text) != parsed.has_value()) __builtin_trap();
  // The in-place reader accepts only what the copying one accepts, and reads
  // it the same.
  std::string scratch(text);
  auto in_place = parse_json_in_place(scratch, 513);
  if (in_place && (!parsed || dump_json(*in_place) != dump_json(*parsed))) __builtin_trap();
  if (!parsed) return 0;
  std::string once = dump_json(*parsed);
  auto again = parse_json(once);
  if (!again) __builtin_trap();
  if (dump_json(*again) != once) __builtin_trap();
  const jardinor::Record copy = *parsed;
  if (!(copy == *parsed) || dump_json(copy) != once) __builtin_trap();
  if (parsed->is_array() && once.size() >= 2) {
    auto items = parse_json_items(std::string_view(once).substr(1, once.size() - 2));
    if (!items || items->size() != parsed->size()) __builtin_trap();
    if (dump_json_list(*items) != once) __builtin_trap();
  }
  return 0;
}
