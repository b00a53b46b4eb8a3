// Memory straight from the system on Windows: VirtualAlloc, whose pages are
// given back whole by VirtualFree.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

}  // namespace veloma::platform
