#pragma once
// Records are millions of small blocks of a few sizes: a text value's string
// header (32 bytes), an object's field list header (24), a shared record's
// control block (32). The general allocator adds a header to each and rounds
// it up (a 32-byte string header takes 48 bytes), a tenth of a large
// store's memory. These sizes come from slabs cut in exact slots instead;
// a freed slot is kept for the next block of its size, whichever thread
// frees or takes it, and slabs are never handed back.
#include <cstddef>
#include <memory>

// Off under the address sanitizer, which must see every block on its own.
#if defined(__SANITIZE_ADDRESS__)
#define JARDINOR_RECORD_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JARDINOR_RECORD_POOL 0
#endif
#endif
#ifndef JARDINOR_RECORD_POOL
#define JARDINOR_RECORD_POOL 1
#endif

namespace jardinor::model {

namespace record_pool {
constexpr std::size_t kStep = 8;
constexpr std::size_t kSmallest = 16;
constexpr std::size_t kLargest = 64;

constexpr bool pooled(std::size_t bytes, std::size_t align) {
  return JARDINOR_RECORD_POOL && align <= kStep && bytes >= kSmallest && bytes <= kLargest && bytes % kStep == 0;
}
void* take(std::size_t bytes);                  // `bytes` is a pooled size
void give(void* block, std::size_t bytes) noexcept;
std::size_t reserved_bytes();                   // slabs cut so far
}  // namespace record_pool

// The allocator of record trees: pooled sizes from the pool, others from the
// general allocator. Stateless, so any two compare equal.
template <class T>
struct RecordAllocator {
  using value_type = T;
  RecordAllocator() noexcept = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n == 1 && record_pool::pooled(sizeof(T), alignof(T))) return static_cast<T*>(record_pool::take(sizeof(T)));
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1 && record_pool::pooled(sizeof(T), alignof(T))) return record_pool::give(p, sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const RecordAllocator<U>&) const noexcept { return true; }
};

}  // namespace jardinor::model
