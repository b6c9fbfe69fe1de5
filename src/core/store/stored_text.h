#pragma once
// What a read of one key found: the whole text, whether it could be read,
// how it is stored when in parts, and a stamp of the kv row it came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jardinor::store {

enum class ReadState { Absent, Readable, Damaged };

// A large list is stored in parts: each part's id, records and bytes.
struct StoredPart {
  std::int64_t id;
  std::size_t count, bytes;
};
using PartLayout = std::vector<StoredPart>;

struct StoredText {
  ReadState state = ReadState::Absent;
  std::string value;        // the stored text when Readable
  PartLayout parts;         // how it is stored, when in parts
  std::uint64_t stamp = 0;  // what the kv row held (a sum of it; 0: absent)
};

}  // namespace jardinor::store
