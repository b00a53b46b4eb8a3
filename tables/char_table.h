// The character table: one replacement text per UTF-16 unit.
#pragma once

#include <atomic>
#include <cstddef>

namespace veloma {

inline constexpr size_t kUnitCount = 65536;

struct CharTable {
  // Empty (nullptr) or a terminated replacement that lives in the file's text.
  const char16_t* slots[kUnitCount];
};

// Where an entry lies in the text a reader was given, in units.
struct EntrySpan {
  size_t keyStart;
  size_t keyLength;
  size_t replacementStart;
};

// Told of each entry as a reader takes it, in the file's order; for the
// tools that explain a table.
struct EntryObserver {
  void (*taken)(void* context, const EntrySpan& entry);
  void* context;
};

// Reads the character table's text in place: terminators are written into
// `text`, and the slots point into it, so `text` must outlive `table`.
// `table` must start empty; returns the number of entries read (an entry for
// an existing key counts again).
size_t ParseCharTable(char16_t* text, CharTable* table, const EntryObserver* observer = nullptr);

// The process-wide table. State: -1 not yet attempted, 0 failed or loading,
// 1 loaded.
extern CharTable ProcessCharTable;
extern std::atomic<int> CharTableState;

// Loads the process-wide table from the file beside the module on the first
// call, exactly once per process even when threads race; later calls wait
// for that attempt and return its outcome. 1 when loaded, else 0.
int LoadCharTable();

}  // namespace veloma
