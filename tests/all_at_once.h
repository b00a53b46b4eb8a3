// Threads that all start at the same moment, for the races of a module's
// first requests.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace veloma::testing {

// `answer(t)` for t = 0 to `threads` - 1, each on a thread of its own; every
// thread is started before any answers.
template <typename Answer>
std::vector<std::u16string> AnswersAllAtOnce(int threads, Answer answer) {
  std::atomic<int> waiting{threads};
  std::vector<std::u16string> answers(static_cast<size_t>(threads));
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      answers[static_cast<size_t>(t)] = answer(t);
    });
  }
  for (std::thread& thread : running) thread.join();
  return answers;
}

}  // namespace veloma::testing
