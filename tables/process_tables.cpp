#include "tables/process_tables.h"

#include <atomic>
#include <thread>

#include "tables/file_reading.h"
#include "tables/table_names.h"

namespace veloma {

namespace {

// Static storage, all zero, empty until the one attempt: clearing them would
// only fault in all their pages.
constinit CharTable processChars{};
constinit SequenceTable processSequences{};
// A load's progress. Loading and failed both read as 0 from outside, but a
// thread that finds another loading waits for its outcome.
enum class Progress { kNotYetAttempted, kLoading, kFailed, kLoaded };
std::atomic<Progress> charProgress{Progress::kNotYetAttempted};
std::atomic<Progress> sequenceProgress{Progress::kNotYetAttempted};

// The whole file beside the module named with `suffix`, or nullptr.
char16_t* ReadTableFile(const char16_t* suffix, size_t* units) {
  char16_t* path = TablePath(suffix);
  if (path == nullptr) return nullptr;
  char16_t* text = ReadWholeFile(path, kSystemFiles, units);
  kSystemFiles.release(path);
  return text;
}

bool ReadChars() {
  size_t units = 0;
  char16_t* text = ReadTableFile(kCharTableSuffix, &units);
  if (text == nullptr) return false;
  // The table keeps the text: its replacements are read in it.
  AdoptCharText(text, units, &processChars);
  return true;
}

bool ReadSequences() {
  size_t units = 0;
  char16_t* text = ReadTableFile(kSequenceTableSuffix, &units);
  if (text == nullptr) return false;
  // The table keeps the text: its runs are read in it.
  AdoptSequenceText(text, units, &processSequences);
  return true;
}

// The first caller runs `read`, the others wait for its outcome; true when
// loaded. Afterwards a call is one acquiring load.
bool LoadOnce(std::atomic<Progress>& progress, bool (*read)()) {
  Progress seen = progress.load(std::memory_order_acquire);
  if (seen == Progress::kLoaded) return true;
  if (seen == Progress::kNotYetAttempted &&
      progress.compare_exchange_strong(seen, Progress::kLoading, std::memory_order_acq_rel)) {
    const bool loaded = read();
    progress.store(loaded ? Progress::kLoaded : Progress::kFailed, std::memory_order_release);
    return loaded;
  }
  // Another thread is loading; that takes milliseconds at most.
  while ((seen = progress.load(std::memory_order_acquire)) == Progress::kLoading) {
    std::this_thread::yield();
  }
  return seen == Progress::kLoaded;
}

TableState StateOf(const std::atomic<Progress>& progress) {
  switch (progress.load(std::memory_order_acquire)) {
    case Progress::kNotYetAttempted:
      return TableState::kNotYetAttempted;
    case Progress::kLoaded:
      return TableState::kLoaded;
    default:
      return TableState::kFailedOrLoading;
  }
}

}  // namespace

int LoadSequenceTable() { return LoadOnce(sequenceProgress, ReadSequences) ? 1 : 0; }
int LoadCharTable() { return LoadOnce(charProgress, ReadChars) ? 1 : 0; }

ReplacementTables LoadProcessTables() {
  const bool haveSequences = LoadSequenceTable() == 1;
  const bool haveChars = LoadCharTable() == 1;
  return {haveChars ? &processChars : nullptr, haveSequences ? &processSequences : nullptr};
}

TableState CharTableState() { return StateOf(charProgress); }
TableState SequenceTableState() { return StateOf(sequenceProgress); }

}  // namespace veloma
