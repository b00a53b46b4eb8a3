// The character table: one replacement text per UTF-16 unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tables/file_reading.h"

namespace veloma {

inline constexpr size_t kUnitCount = 65536;

// A unit's entry: the replacement's units in place when it has up to seven,
// so that the pass pays one look into the table and one copy of a fixed
// size for it; a longer replacement stays in the file's text.
struct PackedReplacement {
  // Up to 7 units, then zeros; for a longer replacement, the first 8 bytes
  // hold a pointer to its terminated text.
  char16_t units[7];
  uint8_t length;   // its units, or kLongReplacement
  uint8_t present;  // 1 when the unit has an entry; all zero when not
};
static_assert(sizeof(PackedReplacement) == 16);
static_assert(offsetof(PackedReplacement, length) == 14 &&
                  offsetof(PackedReplacement, present) == 15,
              "the reader writes an entry as two words");
static_assert(sizeof(const char16_t*) <= 4 * sizeof(char16_t), "a pointer fits four units");

inline constexpr int kPackedUnits = 7;
inline constexpr uint8_t kLongReplacement = 0xFF;

// The terminated text of a replacement longer than kPackedUnits.
inline const char16_t* LongReplacementText(const PackedReplacement& entry) {
  const char16_t* text;
  std::memcpy(&text, entry.units, sizeof text);
  return text;
}

struct CharTable {
  PackedReplacement packed[kUnitCount];
  // Bit u of word u / 64: unit u has an entry, so that packing and clearing
  // touch only the entries' parts of the table.
  uint64_t keys[kUnitCount / 64];
  // The same for the units whose entry is or was long, so that copying the
  // long replacements need not look at every entry.
  uint64_t longKeys[kUnitCount / 64];
};

// Whether some ASCII unit has an entry.
inline bool HasAsciiEntry(const CharTable& table) { return (table.keys[0] | table.keys[1]) != 0; }

// The replacement of `unit`, or false when it has none.
bool FindReplacement(const CharTable& table, char16_t unit, std::u16string_view* replacement);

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
// `text`, and long replacements stay in it, so `text` must outlive `table`.
// `table` must start empty; returns the number of entries read (an entry for
// an existing key counts again). `units` is the number of units before the
// text's terminator (a 0 unit before it ends the text all the same).
size_t ParseCharTable(char16_t* text, size_t units, CharTable* table,
                      const EntryObserver* observer = nullptr);
// The same for a text whose length is counted first.
size_t ParseCharTable(char16_t* text, CharTable* table, const EntryObserver* observer = nullptr);

// Copies the long replacements, which point into the text the table was
// read from, into one block from `files.allocate`, so that the text may be
// freed; returns the block (nullptr when there is none to copy), or sets
// `failed` and leaves the table pointing into the text when memory cannot
// be had.
char16_t* CopyLongReplacements(CharTable* table, const FileServices& files, bool* failed);

// Gives `unit` the terminated `replacement`, which must outlive the table, or
// with nullptr no entry.
void SetReplacement(CharTable* table, char16_t unit, const char16_t* replacement);

// Removes every entry, leaving the table as empty as a new one.
void ClearCharTable(CharTable* table);

}  // namespace veloma
