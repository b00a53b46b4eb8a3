#include "tables/char_table.h"

#include <cstring>

#include "base/run_once.h"
#include "tables/file_reading.h"
#include "tables/table_format.h"
#include "tables/table_names.h"

namespace veloma {

namespace {

// The file's text, which long replacements point into; kept for the
// process.
char16_t* charTableText = nullptr;

bool ReadProcessCharTable() {
  // The table is static storage, empty until this one attempt: clearing it
  // would only fault in all of its 512 KiB.
  char16_t* path = TablePath(kCharTableSuffix);
  if (path == nullptr) return false;
  charTableText = ReadWholeFile(path);
  kSystemFiles.release(path);
  if (charTableText == nullptr) return false;

  ParseCharTable(charTableText, &ProcessCharTable);
  return true;
}

// The entry for a terminated `replacement`, which a long one keeps pointing
// to.
PackedReplacement Packed(const char16_t* replacement) {
  PackedReplacement packed{};
  if (replacement == nullptr) return packed;
  packed.present = 1;
  size_t length = 0;
  while (replacement[length] != 0) ++length;
  if (length > static_cast<size_t>(kPackedUnits)) {
    packed.length = kLongReplacement;
    std::memcpy(packed.units, &replacement, sizeof replacement);
  } else {
    std::memcpy(packed.units, replacement, length * sizeof(char16_t));
    packed.length = static_cast<uint8_t>(length);
  }
  return packed;
}

// Calls `visit(unit)` for each unit that has an entry.
template <typename Visit>
void ForEachKey(const CharTable& table, Visit visit) {
  for (size_t word = 0; word < kUnitCount / 64; ++word) {
    for (uint64_t bits = table.keys[word]; bits != 0; bits &= bits - 1) {
      visit(static_cast<char16_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
}

size_t ReadCharEntries(char16_t* text, CharTable* table, const EntryObserver* observer) {
  size_t entries = 0;
  size_t position = 0;
  while (text[position] != 0) {
    // The key is the unit right before "=".
    size_t key = position;
    while (text[key + 1] != u'=') {
      ++key;
      if (text[key] == 0) return entries;
    }
    // Kept as a long one, with its text, until the whole file is read.
    PackedReplacement& entry = table->packed[text[key]];
    const char16_t* replacement = text + key + 2;
    entry = PackedReplacement{};
    std::memcpy(entry.units, &replacement, sizeof replacement);
    entry.length = kLongReplacement;
    entry.present = 1;
    table->keys[text[key] / 64] |= uint64_t{1} << (text[key] % 64);
    ++entries;
    if (observer != nullptr) observer->taken(observer->context, {key, 1, key + 2});

    // The line end is looked for from the key itself, so a key that is a
    // line break ends its own line; else it is after the "=".
    size_t end = IsLineEnd(text[key]) ? key : key + 2;
    while (!EndsLine(text[end])) ++end;
    if (text[end] == 0) return entries;
    text[end] = 0;
    position = end + 1;
  }
  return entries;
}

}  // namespace

constinit CharTable ProcessCharTable{};
std::atomic<int> CharTableState{-1};

size_t ParseCharTable(char16_t* text, CharTable* table, const EntryObserver* observer) {
  const size_t entries = ReadCharEntries(text, table, observer);
  // Packed only now: a later line's terminator may still end a replacement
  // that runs on past its own line (that of a line-break key).
  ForEachKey(*table, [table](char16_t unit) {
    table->packed[unit] = Packed(LongReplacementText(table->packed[unit]));
  });
  return entries;
}

bool FindReplacement(const CharTable& table, char16_t unit, std::u16string_view* replacement) {
  const PackedReplacement& entry = table.packed[unit];
  if (entry.present == 0) return false;
  *replacement = entry.length == kLongReplacement
                     ? std::u16string_view(LongReplacementText(entry))
                     : std::u16string_view(entry.units, entry.length);
  return true;
}

void SetReplacement(CharTable* table, char16_t unit, const char16_t* replacement) {
  table->packed[unit] = Packed(replacement);
  const uint64_t bit = uint64_t{1} << (unit % 64);
  table->keys[unit / 64] = replacement != nullptr ? table->keys[unit / 64] | bit
                                                  : table->keys[unit / 64] & ~bit;
}

void ClearCharTable(CharTable* table) {
  ForEachKey(*table, [table](char16_t unit) { table->packed[unit] = PackedReplacement{}; });
  for (uint64_t& word : table->keys) word = 0;
}

int LoadCharTable() {
  // Every request asks: once loaded, an acquiring load answers.
  return LoadOnce(CharTableState, ReadProcessCharTable) ? 1 : 0;
}

}  // namespace veloma
