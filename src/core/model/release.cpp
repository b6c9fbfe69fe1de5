/*
 * Frees values on one detached thread: release_later queues a pointer with its deleter under a
 * mutex, and the thread runs the deleters in arrival order. wait_for_releases blocks on that same
 * state.
 */
#include "core/model/release.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace jardinor::model {
namespace {

struct Releaser {
  std::mutex m;
  std::condition_variable wake, done;
  std::deque<std::pair<const void*, void (*)(const void*)>> pending;
  bool busy = false;

  Releaser() {
    std::thread([this] {
      std::unique_lock lock(m);
      for (;;) {
        wake.wait(lock, [this] { return !pending.empty(); });
        auto [p, free_it] = pending.front();
        pending.pop_front();
        busy = true;
        // Unlocked while the deleter runs, so callers can keep queueing and a deleter may itself
        // call release_later without deadlock.
        lock.unlock();
        free_it(p);
        lock.lock();
        busy = false;
        if (pending.empty()) done.notify_all();
      }
    }).detach();
  }
};

// Never destroyed: values may still be dropped while the process exits, and
// whatever is pending then stays reachable from here.
Releaser& releaser() {
  static Releaser* r = new Releaser;
  return *r;
}

}  // namespace

void release_later(const void* p, void (*free_it)(const void*)) {
  Releaser& r = releaser();
  {
    std::lock_guard lock(r.m);
    r.pending.emplace_back(p, free_it);
  }
  r.wake.notify_one();
}

void wait_for_releases() {
  Releaser& r = releaser();
  std::unique_lock lock(r.m);
  // An empty queue is not enough: the last entry leaves it before it is freed, and busy covers
  // that gap.
  r.done.wait(lock, [&] { return r.pending.empty() && !r.busy; });
}

}  // namespace jardinor::model
