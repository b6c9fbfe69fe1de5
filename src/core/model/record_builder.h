#pragma once
// Builds records straight from a reader's events (the store's codec drives
// it): each object or list is laid out once, when it closes, in one block
// holding its entries and the bytes of its longer texts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/record_value.h"

namespace jardinor {

class RecordBuilder {
 public:
  static constexpr std::size_t kMaxDepth = 513;  // containers nested deeper are refused

  explicit RecordBuilder(std::size_t max_depth = kMaxDepth) : max_depth_(max_depth) {}
  ~RecordBuilder();
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;

  // Each returns false when the text must be refused.
  bool value(Record&& v);  // null, a boolean or a number
  bool string(const char* s, std::size_t n);
  bool key(const char* s, std::size_t n);
  bool start(bool object);
  bool end(bool object);
  // The one value read, nullopt when the events did not make one.
  std::optional<Record> finish();

 private:
  // A value waiting for its container to close, as raw bytes (moved by copy:
  // a longer text holds its offset in `arena_` until then).
  struct Pending {
    alignas(8) unsigned char raw[16];
    std::uintptr_t name;
  };
  struct Open {
    std::size_t first;     // its first pending entry
    std::size_t arena_at;  // where its texts begin in `arena_`
    std::uintptr_t name;   // its own name in the object that holds it
    bool object;
    bool guessed;          // every name so far was the previous object's
  };
  void push(Record&& v, std::uintptr_t name);
  static void drop(Pending& p);
  std::uintptr_t take_name();
  void merge_repeated_names(std::size_t first);

  std::size_t max_depth_;
  std::vector<Pending> pending_;
  std::vector<Open> open_;
  std::string arena_;
  std::uintptr_t name_ = 0;
  // The names of the last object closed at each depth (the deepest shared).
  std::vector<std::uintptr_t> guesses_[8];
};

}  // namespace jardinor
