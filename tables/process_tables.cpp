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
std::atomic<TableLoad> charLoad{TableLoad::kNotYetAttempted};
std::atomic<TableLoad> sequenceLoad{TableLoad::kNotYetAttempted};

// The character table's long replacements, kept for the process.
char16_t* longReplacements = nullptr;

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
  ParseCharTable(text, &processChars);
  // The few long replacements are copied, and the text goes; without memory
  // for the copies they keep pointing into the text, which stays.
  bool failed = false;
  longReplacements = CopyLongReplacements(&processChars, kSystemFiles, &failed);
  if (!failed) kSystemFiles.release(text);
  return true;
}

bool ReadSequences() {
  size_t units = 0;
  char16_t* text = ReadTableFile(kSequenceTableSuffix, &units);
  if (text == nullptr) return false;
  // The entries copy what they need.
  ParseSequenceTable(text, units, &processSequences);
  kSystemFiles.release(text);
  return true;
}

// The first caller runs `read`, the others wait for its outcome; true when
// loaded. Afterwards a call is one acquiring load.
bool LoadOnce(std::atomic<TableLoad>& state, bool (*read)()) {
  TableLoad seen = state.load(std::memory_order_acquire);
  if (seen == TableLoad::kLoaded) return true;
  if (seen == TableLoad::kNotYetAttempted &&
      state.compare_exchange_strong(seen, TableLoad::kLoading, std::memory_order_acq_rel)) {
    const bool loaded = read();
    state.store(loaded ? TableLoad::kLoaded : TableLoad::kFailed, std::memory_order_release);
    return loaded;
  }
  // Another thread is loading; that takes milliseconds at most.
  while ((seen = state.load(std::memory_order_acquire)) == TableLoad::kLoading) {
    std::this_thread::yield();
  }
  return seen == TableLoad::kLoaded;
}

}  // namespace

ReplacementTables LoadProcessTables() {
  const bool haveSequences = LoadOnce(sequenceLoad, ReadSequences);
  const bool haveChars = LoadOnce(charLoad, ReadChars);
  return {haveChars ? &processChars : nullptr, haveSequences ? &processSequences : nullptr};
}

TableLoad CharTableLoad() { return charLoad.load(std::memory_order_acquire); }
TableLoad SequenceTableLoad() { return sequenceLoad.load(std::memory_order_acquire); }

}  // namespace veloma
