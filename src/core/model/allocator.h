#pragma once
namespace jardinor::model {

// Collections are parsed and written as a few large texts and many small
// records; keeping freed memory in the process (instead of returning it to
// the system at each step) avoids re-faulting the same pages on every read.
void tune_allocator();
// Hands the pages of freed memory back to the system, after a piece of work
// that read far more than it keeps (the texts of a whole store at start-up).
void release_free_memory();

}  // namespace jardinor::model
