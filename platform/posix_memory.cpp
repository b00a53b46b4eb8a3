// Memory straight from the system on POSIX: anonymous mappings, populated
// in the same call where Linux offers it.
#include <sys/mman.h>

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

namespace {

#ifdef MAP_POPULATE
constexpr int kPopulated = MAP_POPULATE;
#else
constexpr int kPopulated = 0;
#endif

}  // namespace

void* AllocatePages(size_t bytes) {
#ifdef VELOMA_HEAP_ONLY
  (void)bytes;
  return nullptr;
#else
  void* block =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | kPopulated, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#endif
}

void ReleasePages(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

}  // namespace veloma::platform
