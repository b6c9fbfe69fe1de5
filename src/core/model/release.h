#pragma once
// Dropping the last version of a ten-thousand-record list frees tens of
// thousands of small blocks: tens of milliseconds a save should not make the
// window wait for. Large values made here are freed on a background thread.
#include <memory>
#include <utility>

namespace jardinor::model {

// Runs `free_it(p)` on the background releaser (started on first use).
void release_later(const void* p, void (*free_it)(const void*));

// A shared value whose deletion happens on the releaser when `is_large`
// says so at that moment, in place otherwise.
template <class T, class IsLarge, class... Args>
std::shared_ptr<T> make_released_in_background(IsLarge is_large, Args&&... args) {
  return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [is_large](T* p) {
    if (is_large(*p))
      release_later(p, [](const void* q) { delete static_cast<const T*>(q); });
    else
      delete p;
  });
}

// Waits until everything handed over so far is freed (tests, measures).
void wait_for_releases();

}  // namespace jardinor::model
