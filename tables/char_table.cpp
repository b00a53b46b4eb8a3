#include "tables/char_table.h"

#include <cstring>
#include <string>

#include "tables/table_format.h"
#include "tables/unit_bits.h"

namespace veloma {

namespace {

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

size_t ParseCharTable(char16_t* text, CharTable* table, const EntryObserver* observer) {
  const size_t entries = ReadCharEntries(text, table, observer);
  // Packed only now: a later line's terminator may still end a replacement
  // that runs on past its own line (that of a line-break key).
  ForEachUnit(table->keys, [table](char16_t unit) {
    table->packed[unit] = Packed(LongReplacementText(table->packed[unit]));
  });
  return entries;
}

char16_t* CopyLongReplacements(CharTable* table, const FileServices& files, bool* failed) {
  *failed = false;
  size_t units = 0;
  ForEachUnit(table->keys, [&](char16_t unit) {
    const PackedReplacement& entry = table->packed[unit];
    if (entry.length == kLongReplacement) {
      units += std::char_traits<char16_t>::length(LongReplacementText(entry)) + 1;
    }
  });
  if (units == 0) return nullptr;
  auto* block = static_cast<char16_t*>(files.allocate(units * sizeof(char16_t)));
  if (block == nullptr) {
    *failed = true;
    return nullptr;
  }
  char16_t* next = block;
  ForEachUnit(table->keys, [&](char16_t unit) {
    PackedReplacement& entry = table->packed[unit];
    if (entry.length != kLongReplacement) return;
    const char16_t* text = LongReplacementText(entry);
    const size_t length = std::char_traits<char16_t>::length(text);
    std::memcpy(next, text, (length + 1) * sizeof(char16_t));
    std::memcpy(entry.units, &next, sizeof next);
    next += length + 1;
  });
  return block;
}

bool FindReplacement(const CharTable& table, char16_t unit, std::u16string_view* replacement) {
  const PackedReplacement& entry = table.packed[unit];
  if (entry.present == 0) return false;
  *replacement = entry.length == kLongReplacement ? std::u16string_view(LongReplacementText(entry))
                                                  : std::u16string_view(entry.units, entry.length);
  return true;
}

void SetReplacement(CharTable* table, char16_t unit, const char16_t* replacement) {
  table->packed[unit] = Packed(replacement);
  const uint64_t bit = uint64_t{1} << (unit % 64);
  table->keys[unit / 64] =
      replacement != nullptr ? table->keys[unit / 64] | bit : table->keys[unit / 64] & ~bit;
}

void ClearCharTable(CharTable* table) {
  ForEachUnit(table->keys, [table](char16_t unit) { table->packed[unit] = PackedReplacement{}; });
  for (uint64_t& word : table->keys) word = 0;
}

}  // namespace veloma
