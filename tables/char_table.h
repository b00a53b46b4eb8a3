// The character table: one replacement text per UTF-16 unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tables/file_reading.h"

namespace veloma {

inline constexpr size_t kUnitCount = 65536;

// A unit's entry is one 32-bit spot: where its replacement begins in the
// table's text, which the table keeps, and above `startBits`, the entry's
// presence (the lowest bit) and its replacement's length. The text's pages
// are already there when it is read, so that an entry costs four bytes of
// new memory, and a pass looks up a unit with one load and copies its
// replacement from the text with a copy of a fixed size.
inline constexpr int kPackedUnits = 7;  // a pass copies a replacement of up to these at once

// The length that says "up to the terminator" (a long replacement, or that
// of a line-break key, which the reader terminates in the text).
inline constexpr uint32_t kCountedLength = 0xF;
// The most units a text may have: a spot has room for where a replacement
// begins, the presence bit, and lengths up to kCountedLength.
inline constexpr size_t kCharTextMostUnits = (size_t{1} << 27) - 1;

struct CharTable {
  uint32_t spots[kUnitCount];
  // Bit u of word u / 64: unit u has an entry, so that clearing touches
  // only the entries' parts of the table.
  uint64_t keys[kUnitCount / 64];
  // The text, owned by the table, with its line ends terminated and
  // kTextPaddingUnits zeros from its terminator on; nullptr when empty.
  char16_t* text;
  uint32_t startBits;
};

// A spot's parts.
inline uint32_t SpotStart(const CharTable& table, uint32_t spot) {
  return spot & ((uint32_t{1} << table.startBits) - 1);
}
// The presence bit and the length: 0 for a unit without an entry.
inline uint32_t SpotEntry(const CharTable& table, uint32_t spot) { return spot >> table.startBits; }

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

// Reads a copy of the character table's text, which it leaves as it is,
// into the empty `table`; the copy comes from `files.allocate`. Returns the
// number of entries read (an entry for an existing key counts again). `units`
// is the number of units before the text's terminator (a 0 unit before it
// ends the text all the same). Without memory for the copy, or for a text
// over kCharTextMostUnits units, the table stays empty and 0 is returned.
size_t ParseCharTable(const char16_t* text, size_t units, CharTable* table,
                      const EntryObserver* observer = nullptr,
                      const FileServices& files = kSystemFiles);
// The same for a text whose length is counted first.
size_t ParseCharTable(const char16_t* text, CharTable* table,
                      const EntryObserver* observer = nullptr,
                      const FileServices& files = kSystemFiles);
// The same without the copy: `table` takes `text`, a block from
// `files.allocate` as ReadWholeFile leaves it (terminated, and zeros up to
// kTextPaddingUnits from the terminator on), writes its terminators into
// it, and releases it with itself, or at once when it keeps no entry.
size_t AdoptCharText(char16_t* text, size_t units, CharTable* table,
                     const EntryObserver* observer = nullptr,
                     const FileServices& files = kSystemFiles);

// Removes every entry and releases the text through the `files` the table
// was read with, leaving the table as empty as a new one.
void FreeCharTable(CharTable* table, const FileServices& files = kSystemFiles);

}  // namespace veloma
