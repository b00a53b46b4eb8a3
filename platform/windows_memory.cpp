// Memory straight from the system on Windows: VirtualAlloc, whose pages are
// given back whole by VirtualFree.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

namespace veloma::platform {

void* AllocatePages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleasePages(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

// Committed pages are zeroed at their first touch; no call of KERNEL32 maps
// them sooner.
void PreparePages(void*, size_t) {}

void DiscardPages(void* start, size_t bytes) {
  constexpr uintptr_t kPage = 4096;
  const auto from = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (from + kPage - 1) / kPage * kPage;
  const uintptr_t end = (from + bytes) / kPage * kPage;
  if (end > first) VirtualFree(reinterpret_cast<void*>(first), end - first, MEM_DECOMMIT);
}

}  // namespace veloma::platform
