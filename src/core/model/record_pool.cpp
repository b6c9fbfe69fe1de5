#include "core/model/record_pool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace jardinor::model::record_pool {
namespace {

constexpr std::size_t kClasses = (kLargest - kSmallest) / kStep + 1;
constexpr std::uint32_t kBatch = 512;        // slots moved between a thread and the shared lists at once
constexpr std::size_t kSlab = 1024 * 1024;  // bytes cut from the general allocator at once

struct Slot {
  Slot* next;
};
struct Chain {
  Slot* head;
  std::uint32_t count;
};

std::size_t class_of(std::size_t bytes) { return (bytes - kSmallest) / kStep; }

// Free slots handed back by threads, and the slab being cut, per size.
struct Shared {
  std::mutex lock;
  std::vector<Chain> chains[kClasses];
  char* next[kClasses] = {};
  char* end[kClasses] = {};
  std::atomic<std::size_t> reserved{0};
};
// Never destroyed: records held by static objects are freed after it would be.
Shared& shared() {
  static Shared* s = new Shared;
  return *s;
}

// A thread's own free slots: taking and giving back need no lock.
struct Local {
  Slot* head[kClasses];
  std::uint32_t count[kClasses];
  bool enlisted;
  bool gone;  // the thread is ending: nothing will hand its slots over any more
};
thread_local Local t_local{};

void hand_over(std::size_t c, Chain chain) {
  if (!chain.head) return;
  auto& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.chains[c].push_back(chain);
}

// An ending thread hands its free slots over, so short-lived helper threads
// never strand memory.
struct Farewell {
  ~Farewell() {
    for (std::size_t c = 0; c < kClasses; ++c) {
      hand_over(c, {t_local.head[c], t_local.count[c]});
      t_local.head[c] = nullptr;
      t_local.count[c] = 0;
    }
    t_local.gone = true;
  }
};
thread_local Farewell t_farewell;

void enlist() {
  t_local.enlisted = true;
  static_cast<void>(&t_farewell);  // constructs it, so it runs at thread end
}

// A chain of free slots of class c: one handed back, or a batch cut from the slab.
Chain refill(std::size_t c) {
  auto& s = shared();
  const std::size_t size = kSmallest + c * kStep;
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.chains[c].empty()) {
    Chain got = s.chains[c].back();
    s.chains[c].pop_back();
    return got;
  }
  if (static_cast<std::size_t>(s.end[c] - s.next[c]) < size * kBatch) {
    void* slab = std::malloc(kSlab);
    if (!slab) throw std::bad_alloc();
    s.next[c] = static_cast<char*>(slab);
    s.end[c] = s.next[c] + kSlab;
    s.reserved.fetch_add(kSlab, std::memory_order_relaxed);
  }
  char* first = s.next[c];
  s.next[c] += size * kBatch;
  for (std::uint32_t i = 0; i + 1 < kBatch; ++i)
    reinterpret_cast<Slot*>(first + i * size)->next = reinterpret_cast<Slot*>(first + (i + 1) * size);
  reinterpret_cast<Slot*>(first + (kBatch - 1) * size)->next = nullptr;
  return {reinterpret_cast<Slot*>(first), kBatch};
}

}  // namespace

void* take(std::size_t bytes) {
  const std::size_t c = class_of(bytes);
  Local& l = t_local;
  if (!l.head[c]) {
    if (!l.enlisted && !l.gone) enlist();
    const Chain got = refill(c);
    l.head[c] = got.head;
    l.count[c] = got.count;
  }
  Slot* s = l.head[c];
  l.head[c] = s->next;
  --l.count[c];
  return s;
}

void give(void* block, std::size_t bytes) noexcept {
  const std::size_t c = class_of(bytes);
  Local& l = t_local;
  auto* s = static_cast<Slot*>(block);
  s->next = l.head[c];
  l.head[c] = s;
  ++l.count[c];
  if (l.gone) {
    // Records freed while the thread ends (static holders at exit): handed
    // over a batch at a time, as nothing will flush them later.
    if (l.count[c] < kBatch) return;
    try {
      hand_over(c, {l.head[c], l.count[c]});
      l.head[c] = nullptr;
      l.count[c] = 0;
    } catch (...) {
      // No memory for the shared list: they stay here.
    }
    return;
  }
  if (!l.enlisted) enlist();
  if (l.count[c] < 2 * kBatch) return;
  // Too many kept here: the older half goes to the shared lists.
  Slot* cut = l.head[c];
  for (std::uint32_t i = 1; i < kBatch; ++i) cut = cut->next;
  const Chain older{cut->next, l.count[c] - kBatch};
  try {
    hand_over(c, older);
    cut->next = nullptr;
    l.count[c] = kBatch;
  } catch (...) {
    // No memory for the shared list: they stay here.
  }
}

std::size_t reserved_bytes() { return shared().reserved.load(std::memory_order_relaxed); }

}  // namespace jardinor::model::record_pool
