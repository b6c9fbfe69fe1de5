#pragma once
// Independent pieces of work spread over threads.
#include <cstddef>
#include <functional>

namespace jardinor::model {

// Runs work(i) for every i in [0, n) on up to `threads` threads, the caller's
// among them; each thread takes the next index in order, so the heaviest
// pieces should come first. An exception thrown by a piece is rethrown here
// once every thread has stopped.
void run_in_parallel(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work);

}  // namespace jardinor::model
