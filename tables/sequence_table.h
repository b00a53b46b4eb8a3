// The sequence table: replacements for runs of two to four UTF-16 units.
#pragma once

#include <atomic>
#include <cstddef>

#include "tables/char_table.h"

namespace veloma {

struct SequenceEntry {
  char16_t tail[4];         // the run's units after the first (1 to 3), then 0
  char16_t replacement[8];  // at most 7 units, then 0
  SequenceEntry* next;      // the next entry of the same chain
};

struct SequenceTable {
  // One chain per first unit; a new entry goes at the head of its chain.
  SequenceEntry* heads[kUnitCount];
};

// Why the reader stopped; the table keeps every entry made before.
enum class SequenceStop {
  EndOfText,        // the terminator or no further "="
  LineMarkAtEnd,    // the line mark stands on the terminator
  KeyTooShort,      // fewer than two units between the line mark and "="
  OutOfMemory,      // an entry could not be allocated
};

struct SequenceReading {
  size_t entries = 0;
  size_t stopOffset = 0;  // unit index in the text where reading stopped
  SequenceStop stop = SequenceStop::EndOfText;
};

// Reads the sequence table's text (modified in place: terminators are
// written). Entries are allocated on the heap and copy what they need, so
// `text` may be freed afterwards. `table` must start empty.
SequenceReading ParseSequenceTable(char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer = nullptr);

// Frees every entry of a table that is not the process-wide one.
void FreeSequenceTable(SequenceTable* table);

// The first entry of `first`'s chain whose tail matches the start of `rest`;
// `*matched` then gets the number of units the run covers (tail + 1). nullptr
// and `*matched` untouched when none matches.
const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched);

extern SequenceTable ProcessSequenceTable;
extern std::atomic<int> SequenceTableState;

// As LoadCharTable, for the sequence table's file.
int LoadSequenceTable();

// FindSequence on the process-wide table.
const char16_t* FindSequence(char16_t first, const char16_t* rest, int* matched);

}  // namespace veloma
