#include "tables/char_table.h"

#include <bit>
#include <cstring>
#include <string>

#include "tables/table_format.h"
#include "tables/unit_bits.h"

namespace veloma {

namespace {

static_assert(std::endian::native == std::endian::little, "units lie in a word lowest first");
static_assert(kPackedUnits < kCountedLength, "a length a pass copies at once is written as it is");
static_assert(kCharTextMostUnits < (size_t{1} << 27),
              "a start, the presence bit and four bits of length fill a spot");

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

bool HasAnyEntry(const CharTable& table) {
  for (const uint64_t word : table.keys) {
    if (word != 0) return true;
  }
  return false;
}

// The reading: each entry's spot, written over an earlier one of its unit.
class SpotWriter {
 public:
  explicit SpotWriter(CharTable* table) : table_(*table), startBits_(table->startBits) {}

  void Put(char16_t unit, size_t start, size_t length) {
    const uint32_t counted =
        length < kCountedLength ? static_cast<uint32_t>(length) : kCountedLength;
    table_.spots[unit] = static_cast<uint32_t>(start) | (counted << 1 | 1) << startBits_;
    table_.keys[unit / 64] |= uint64_t{1} << (unit % 64);
  }

 private:
  CharTable& table_;
  uint32_t startBits_;
};

// A common line: its key, where its replacement begins, its replacement's
// units and the eight units from there on, as two words.
struct CommonLine {
  char16_t unit;
  size_t key;
  size_t start;
  size_t length;
  uint64_t low;
  uint64_t high;
};

// Reads the line at `position` at once when it is a common one: a key that
// is no control unit at `position` or right after it (after the line feed
// of a CR LF), "=", and a line end within seven units; false for any other
// line. `kCommonLineUnits` from `position` must be readable.
[[gnu::always_inline]] inline bool ReadCommonLine(const char16_t* text, size_t position,
                                                  CommonLine* common) {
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
  *common = {unit, at, start, length, low, high};
  return true;
}

// The reader moves each replacement down to the end of the one before, so
// that the text's keys, "=" and line ends go, and its pages after the last
// replacement can be given back: the replacements alone are a half or less
// of a table's text. Everything before `kept` is the table's; the reader
// has read everything before `position`.
struct Compaction {
  size_t kept = 0;
  // Until a line-break key, whose replacement runs on over the lines after
  // it, as they stand.
  bool moving = true;
};

// A common line's replacement, moved down when the reader moves them: eight
// units at once where they all lie before the line.
[[gnu::always_inline]] inline void PutCommon(char16_t* text, const CommonLine& common,
                                             size_t position, Compaction* compaction,
                                             SpotWriter* spots) {
  if (!compaction->moving) {
    spots->Put(common.unit, common.start, common.length);
    return;
  }
  const size_t kept = compaction->kept;
  if (position - kept >= 8) {
    std::memcpy(text + kept, &common.low, sizeof common.low);
    std::memcpy(text + kept + 4, &common.high, sizeof common.high);
  } else {
    std::memmove(text + kept, text + common.start, common.length * sizeof(char16_t));
  }
  spots->Put(common.unit, kept, common.length);
  compaction->kept = kept + common.length;
}

// Any other line's replacement, moved down with its terminator, which a
// long one is counted to.
void PutRead(char16_t* text, char16_t unit, size_t start, size_t length, Compaction* compaction,
             SpotWriter* spots) {
  if (!compaction->moving) {
    spots->Put(unit, start, length);
    return;
  }
  const size_t kept = compaction->kept;
  std::memmove(text + kept, text + start, length * sizeof(char16_t));
  text[kept + length] = 0;
  spots->Put(unit, kept, length);
  compaction->kept = kept + length + 1;
}

template <bool kObserved>
size_t ReadCharEntries(char16_t* text, size_t units, CharTable* table,
                       const EntryObserver* observer, Compaction* compaction) {
  const size_t readable = units + 1;
  SpotWriter spots(table);
  size_t entries = 0;
  size_t position = 0;
  while (text[position] != 0) {
    size_t key;
    size_t end;
    CommonLine common;
    if (position + kCommonLineUnits <= readable && ReadCommonLine(text, position, &common)) {
      ++entries;
      key = common.key;
      end = common.start + common.length;
      if constexpr (kObserved) observer->taken(observer->context, {key, 1, key + 2});
      PutCommon(text, common, position, compaction, &spots);
    } else {
      // The key is the unit right before "=".
      key = position;
      while (text[key + 1] != u'=') {
        ++key;
        if (text[key] == 0) return entries;
      }
      const char16_t unit = text[key];
      ++entries;
      if constexpr (kObserved) observer->taken(observer->context, {key, 1, key + 2});

      if (IsLineEnd(unit)) {
        // A key that is a line break ends its own line, and its replacement
        // runs on to the terminator a later line gets: counted when asked.
        spots.Put(unit, key + 2, kCountedLength);
        text[key] = 0;
        position = key + 1;
        compaction->moving = false;
        continue;
      }
      end = LineEndFrom(text, key + 2, readable);
      PutRead(text, unit, key + 2, end - (key + 2), compaction, &spots);
    }
    if (text[end] == 0) return entries;
    text[end] = 0;
    position = end + 1;
  }
  return entries;
}

}  // namespace

size_t AdoptCharText(char16_t* text, size_t units, CharTable* table, const EntryObserver* observer,
                     const FileServices& files) {
  if (units > kCharTextMostUnits) {
    files.release(text);
    return 0;
  }
  table->text = text;
  table->startBits = static_cast<uint32_t>(std::bit_width(units));
  Compaction compaction;
  const size_t entries = observer != nullptr
                             ? ReadCharEntries<true>(text, units, table, observer, &compaction)
                             : ReadCharEntries<false>(text, units, table, observer, &compaction);
  if (!HasAnyEntry(*table)) {
    FreeCharTable(table, files);
  } else if (compaction.moving && files.trim != nullptr) {
    // A pass reads eight units from a replacement's start.
    files.trim(text, (compaction.kept + kTextPaddingUnits) * sizeof(char16_t));
  }
  return entries;
}

size_t ParseCharTable(const char16_t* text, size_t units, CharTable* table,
                      const EntryObserver* observer, const FileServices& files) {
  if (units > kCharTextMostUnits) return 0;
  char16_t* const copy = CopyText(text, units, files);
  if (copy == nullptr) return 0;
  return AdoptCharText(copy, units, table, observer, files);
}

size_t ParseCharTable(const char16_t* text, CharTable* table, const EntryObserver* observer,
                      const FileServices& files) {
  return ParseCharTable(text, std::char_traits<char16_t>::length(text), table, observer, files);
}

bool FindReplacement(const CharTable& table, char16_t unit, std::u16string_view* replacement) {
  const uint32_t spot = table.spots[unit];
  const uint32_t entry = SpotEntry(table, spot);
  if ((entry & 1) == 0) return false;
  const char16_t* const start = table.text + SpotStart(table, spot);
  const uint32_t length = entry >> 1;
  *replacement =
      length == kCountedLength ? std::u16string_view(start) : std::u16string_view(start, length);
  return true;
}

void FreeCharTable(CharTable* table, const FileServices& files) {
  ForEachUnit(table->keys, [table](char16_t unit) { table->spots[unit] = 0; });
  for (uint64_t& word : table->keys) word = 0;
  if (table->text != nullptr) files.release(table->text);
  table->text = nullptr;
  table->startBits = 0;
}

}  // namespace veloma
