// Runs a set-up once per process, however many threads ask for it at once.
// Not std::call_once: on MinGW that brings the C++ exception machinery and
// the system_error strings into the DLL, and everywhere it costs a
// thread-local access and a call on every request, long after the set-up.
#pragma once

#include <atomic>
#include <thread>

namespace veloma {

// 0: not started, 1: running, 2: done.
using OnceFlag = std::atomic<int>;

// The first caller runs `setUp(argument)`; the others wait until it is done.
// Afterwards a call is one atomic load.
template <typename Argument>
inline void RunOnce(OnceFlag& flag, void (*setUp)(Argument), Argument argument) {
  if (flag.load(std::memory_order_acquire) == 2) return;
  int expected = 0;
  if (flag.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    setUp(argument);
    flag.store(2, std::memory_order_release);
    return;
  }
  // Another thread is setting up; that takes milliseconds at most.
  while (flag.load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

inline void RunOnce(OnceFlag& flag, void (*setUp)()) {
  RunOnce<void (*)()>(
      flag, [](void (*run)()) { run(); }, setUp);
}

// The state of a load that may fail, kept by the loaded thing itself:
// -1 not yet attempted, kLoading while one thread attempts it, then 0
// failed or 1 loaded for good.
inline constexpr int kLoading = 2;

// The first caller runs `load`, the others wait for its outcome; true when
// loaded. Afterwards a call is one atomic load.
inline bool LoadOnce(std::atomic<int>& state, bool (*load)()) {
  int seen = state.load(std::memory_order_acquire);
  if (seen == 1) return true;
  if (seen == -1 && state.compare_exchange_strong(seen, kLoading, std::memory_order_acq_rel)) {
    const bool loaded = load();
    state.store(loaded ? 1 : 0, std::memory_order_release);
    return loaded;
  }
  // Another thread is loading; that takes milliseconds at most.
  while ((seen = state.load(std::memory_order_acquire)) == kLoading) std::this_thread::yield();
  return seen == 1;
}

}  // namespace veloma
