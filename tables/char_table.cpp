#include "tables/char_table.h"

#include <bit>
#include <cstring>
#include <string>

#include "tables/table_format.h"
#include "tables/unit_bits.h"

namespace veloma {

namespace {

// The entry of a long replacement: it points to the text.
PackedReplacement PointingTo(const char16_t* replacement) {
  PackedReplacement packed{};
  std::memcpy(packed.units, &replacement, sizeof replacement);
  packed.length = kLongReplacement;
  packed.present = 1;
  return packed;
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
    packed = PointingTo(replacement);
  } else {
    std::memcpy(packed.units, replacement, length * sizeof(char16_t));
    packed.length = static_cast<uint8_t>(length);
  }
  return packed;
}

constexpr uint64_t kFourteens = 0x000E000E000E000E;
constexpr uint64_t kHighBits = 0x8000800080008000;

// The high bit of each of a word's four units that is below U+000E, the only
// units that can end a line; exact for the lowest such unit only.
constexpr uint64_t UnitsBelowFourteen(uint64_t word) {
  return (word - kFourteens) & ~word & kHighBits;
}

// The unit of `word` at `index`, `word` holding four units read from the text.
constexpr char16_t UnitOf(uint64_t word, unsigned index) {
  return static_cast<char16_t>(word >> (16 * index));
}

// For each length up to kPackedUnits: which bits of the two words of text
// an entry keeps, and the length and mark that take the last unit's place.
struct WordMasks {
  uint64_t low;
  uint64_t high;
  uint64_t mark;
};
constexpr WordMasks MasksFor(size_t length) {
  const size_t lowUnits = length < 4 ? length : 4;
  const size_t highUnits = length - lowUnits;
  return {lowUnits == 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * lowUnits)) - 1,
          (uint64_t{1} << (16 * highUnits)) - 1, uint64_t{length} << 48 | uint64_t{1} << 56};
}
constexpr WordMasks kWordMasks[kPackedUnits + 1] = {MasksFor(0), MasksFor(1), MasksFor(2),
                                                    MasksFor(3), MasksFor(4), MasksFor(5),
                                                    MasksFor(6), MasksFor(7)};

// The entry of a replacement of `length` units, at most kPackedUnits, whose
// first eight units the text holds in `low` and `high`: those past it
// cleared, and the last unit's place given to the length and the mark.
[[gnu::always_inline]] inline void PutWords(PackedReplacement* entry, uint64_t low, uint64_t high,
                                            size_t length) {
  const WordMasks& masks = kWordMasks[length];
  low &= masks.low;
  high = (high & masks.high) | masks.mark;
  std::memcpy(entry, &low, sizeof low);
  std::memcpy(reinterpret_cast<unsigned char*>(entry) + sizeof low, &high, sizeof high);
}

// Where a replacement of `length` units at `start` is: in place when short,
// else left in the text, whose line end the reader terminates.
void PutReplacement(CharTable* table, char16_t unit, const char16_t* text, size_t start,
                    size_t length, size_t readable) {
  PackedReplacement& entry = table->packed[unit];
  if (length > static_cast<size_t>(kPackedUnits)) {
    entry = PointingTo(text + start);
    table->longKeys[unit / 64] |= uint64_t{1} << (unit % 64);
    return;
  }
  if constexpr (std::endian::native == std::endian::little) {
    if (start + 8 <= readable) {
      uint64_t low;
      uint64_t high;
      std::memcpy(&low, text + start, sizeof low);
      std::memcpy(&high, text + start + 4, sizeof high);
      PutWords(&entry, low, high, length);
      return;
    }
  }
  entry = PackedReplacement{};
  std::memcpy(entry.units, text + start, length * sizeof(char16_t));
  entry.length = static_cast<uint8_t>(length);
  entry.present = 1;
}

// The first unit at or after `from` that ends a line (CR, LF or a 0), four
// units a word. `readable` counts the units that may be read, the
// terminator included.
size_t LineEndFrom(const char16_t* text, size_t from, size_t readable) {
  if constexpr (std::endian::native == std::endian::little) {
    while (from + 4 <= readable) {
      uint64_t word;
      std::memcpy(&word, text + from, sizeof word);
      const uint64_t below = UnitsBelowFourteen(word);
      if (below == 0) {
        from += 4;
        continue;
      }
      from += static_cast<size_t>(std::countr_zero(below)) / 16;
      if (EndsLine(text[from])) return from;
      ++from;
    }
  }
  while (!EndsLine(text[from])) ++from;
  return from;
}

// Units a common line is read with at once: from its start, the key's
// place, "=" and the replacement's eight units.
constexpr size_t kCommonLineUnits = 11;

// Takes the line at `position` at once when it is a common one: a key that
// is no control unit at `position` or right after it (after the line feed
// of a CR LF), "=", and a line end within seven units. Sets `key` and
// `end`, the line end, as the reader would; false, having changed nothing,
// for any other line. `kCommonLineUnits` from `position` must be readable.
[[gnu::always_inline]] inline bool TakeCommonLine(const char16_t* text, size_t position,
                                                  CharTable* table, size_t* key, size_t* end) {
  if constexpr (std::endian::native != std::endian::little) return false;
  uint64_t line;
  std::memcpy(&line, text + position, sizeof line);
  size_t at;
  char16_t unit;
  if (UnitOf(line, 1) == u'=') {
    at = position;
    unit = UnitOf(line, 0);
  } else if (UnitOf(line, 2) == u'=') {
    at = position + 1;
    unit = UnitOf(line, 1);
  } else {
    return false;
  }
  // Also a 0, where the reader stops, or a line break, which is a key of
  // its own kind.
  if (unit < 0x0E) return false;

  const size_t start = at + 2;
  uint64_t low;
  uint64_t high;
  std::memcpy(&low, text + start, sizeof low);
  std::memcpy(&high, text + start + 4, sizeof high);
  size_t length;
  if (const uint64_t below = UnitsBelowFourteen(low); below != 0) {
    length = static_cast<size_t>(std::countr_zero(below)) / 16;
  } else if (const uint64_t later = UnitsBelowFourteen(high); later != 0) {
    length = 4 + static_cast<size_t>(std::countr_zero(later)) / 16;
  } else {
    return false;
  }
  if (length > static_cast<size_t>(kPackedUnits) || !EndsLine(text[start + length])) return false;

  PutWords(&table->packed[unit], low, high, length);
  table->keys[unit / 64] |= uint64_t{1} << (unit % 64);
  *key = at;
  *end = start + length;
  return true;
}

template <bool kObserved>
size_t ReadCharEntries(char16_t* text, size_t units, CharTable* table,
                       const EntryObserver* observer) {
  const size_t readable = units + 1;
  size_t entries = 0;
  size_t position = 0;
  while (text[position] != 0) {
    size_t key;
    size_t end;
    if (position + kCommonLineUnits <= readable &&
        TakeCommonLine(text, position, table, &key, &end)) {
      ++entries;
      if constexpr (kObserved) observer->taken(observer->context, {key, 1, key + 2});
    } else {
      // The key is the unit right before "=".
      key = position;
      while (text[key + 1] != u'=') {
        ++key;
        if (text[key] == 0) return entries;
      }
      const char16_t unit = text[key];
      table->keys[unit / 64] |= uint64_t{1} << (unit % 64);
      ++entries;
      if constexpr (kObserved) observer->taken(observer->context, {key, 1, key + 2});

      if (IsLineEnd(unit)) {
        // A key that is a line break ends its own line, and its replacement
        // runs on to the terminator a later line gets: packed once the
        // whole text is read.
        table->packed[unit] = PointingTo(text + key + 2);
        text[key] = 0;
        position = key + 1;
        continue;
      }
      end = LineEndFrom(text, key + 2, readable);
      PutReplacement(table, unit, text, key + 2, end - (key + 2), readable);
    }
    if (text[end] == 0) return entries;
    text[end] = 0;
    position = end + 1;
  }
  return entries;
}

}  // namespace

size_t ParseCharTable(char16_t* text, size_t units, CharTable* table,
                      const EntryObserver* observer) {
  const size_t entries = observer != nullptr ? ReadCharEntries<true>(text, units, table, observer)
                                             : ReadCharEntries<false>(text, units, table, observer);
  for (const char16_t unit : {u'\r', u'\n'}) {
    if (table->packed[unit].present == 0) continue;
    SetReplacement(table, unit, LongReplacementText(table->packed[unit]));
  }
  return entries;
}

size_t ParseCharTable(char16_t* text, CharTable* table, const EntryObserver* observer) {
  return ParseCharTable(text, std::char_traits<char16_t>::length(text), table, observer);
}

char16_t* CopyLongReplacements(CharTable* table, const FileServices& files, bool* failed) {
  *failed = false;
  size_t units = 0;
  ForEachUnit(table->longKeys, [&](char16_t unit) {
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
  ForEachUnit(table->longKeys, [&](char16_t unit) {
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
  if (table->packed[unit].length == kLongReplacement) table->longKeys[unit / 64] |= bit;
}

void ClearCharTable(CharTable* table) {
  ForEachUnit(table->keys, [table](char16_t unit) { table->packed[unit] = PackedReplacement{}; });
  for (uint64_t& word : table->keys) word = 0;
  for (uint64_t& word : table->longKeys) word = 0;
}

}  // namespace veloma
