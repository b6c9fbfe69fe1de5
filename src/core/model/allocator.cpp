/*
 * Adjusts glibc's malloc thresholds and trims its free memory; with another C library both
 * functions have empty bodies.
 */
#include "core/model/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace jardinor::model {

void tune_allocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace jardinor::model
