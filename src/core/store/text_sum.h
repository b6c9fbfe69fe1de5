#pragma once
// A 64-bit sum of texts, eight bytes a step: it tells a changed, moved or
// swapped text from the one written (damage and other tools, not an
// attacker). Parts store their sum, so its value never changes.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace jardinor::store {

class Sum {
 public:
  void add(std::string_view t) {
    std::size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) mix(load8(t.data() + i));
    if (i < t.size()) mix(load(t.data() + i, t.size() - i));
    mix(t.size());
  }
  void add(std::uint64_t n) { mix(n); }
  std::uint64_t value() const {
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
  }

 private:
  // Little-endian whatever the processor, so a file reads the same everywhere.
  static std::uint64_t load8(const char* p) {
    if constexpr (std::endian::native != std::endian::little) return load(p, 8);
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < n; ++k) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    return w;
  }
  void mix(std::uint64_t w) {
    w *= 0x87c37b91114253d5ULL;
    w = (w << 31) | (w >> 33);
    h_ ^= w * 0x4cf5ad432745937fULL;
    h_ = ((h_ << 27) | (h_ >> 37)) * 5 + 0x52dce729;
  }
  std::uint64_t h_ = 0x9e3779b97f4a7c15ULL;
};

// What a kv row held, as remembered to notice another connection's writes
// (0 stands for an absent row).
inline std::uint64_t row_stamp(std::string_view row) {
  Sum s;
  s.add(row);
  const std::uint64_t v = s.value();
  return v ? v : 1;
}

}  // namespace jardinor::store
