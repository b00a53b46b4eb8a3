// The malloc family of the test program, forwarding to the C library's own
// and counting while asked to. operator new and the module's allocations
// come through here too, and so do the module's large blocks, which it maps
// itself.
#include "counting_allocator.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
void* __mmap(void* address, size_t bytes, int protection, int flags, int descriptor, long offset);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void Count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  Count();
  return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  Count();
  void* memory = __libc_memalign(alignment, size);
  if (memory == nullptr) return 12;  // ENOMEM
  *block = memory;
  return 0;
}

void free(void* block) { __libc_free(block); }

void* mmap(void* address, size_t bytes, int protection, int flags, int descriptor, long offset) {
  Count();
  return __mmap(address, bytes, protection, flags, descriptor, offset);
}

}  // extern "C"

namespace veloma::testing {

void StartCountingAllocations() {
  allocations.store(0);
  counting.store(true);
}

long StopCountingAllocations() {
  counting.store(false);
  return allocations.load();
}

}  // namespace veloma::testing
