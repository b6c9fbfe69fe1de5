/*
 * Hands out indexes from one shared counter, so a thread that finishes early takes more of the
 * work; the caller works too, then joins the helpers.
 */
#include "core/model/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace jardinor::model {

void run_in_parallel(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::vector<std::exception_ptr> failed(n);
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        work(i);
      } catch (...) {
        failed[i] = std::current_exception();
      }
    }
  };
  const std::size_t count = std::min<std::size_t>(std::max(1u, threads), n);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < count; ++t) helpers.emplace_back(take);
  take();
  for (auto& h : helpers) h.join();
  // The exception of the lowest failed index is the one rethrown; the others are dropped.
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace jardinor::model
