// Memory straight from the system on POSIX: anonymous mappings.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// AddressSanitizer sees overruns of heap blocks only.
#if defined(__SANITIZE_ADDRESS__)
#define VELOMA_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELOMA_HEAP_ONLY 1
#endif
#endif

namespace veloma::platform {

void* AllocatePages(size_t bytes) {
#ifdef VELOMA_HEAP_ONLY
  (void)bytes;
  return nullptr;
#else
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#endif
}

void ReleasePages(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

void DiscardPages(void* start, size_t bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (from + page - 1) / page * page;
  const uintptr_t end = (from + bytes) / page * page;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void PreparePages(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Only the pages wholly inside the block: the others hold what another
  // block has.
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t end = (start + bytes) / page * page;
  // A kernel before 5.14 refuses the advice; the pages then come as
  // touched.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace veloma::platform
