// The sequence table: replacements for runs of two to four UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tables/char_table.h"
#include "tables/file_reading.h"
#include "tables/table_format.h"

namespace veloma {

// The filter of a run's first two units: 64 KiB, one bit for each pair that
// begins a run. The bit is the second unit's low six bits; the word is the
// first unit's low thirteen, crossed with the second's bits above its six.
// A look is a shift, an exclusive or, one load and one bit test, with no
// hash to compute. The second's higher bits spread the pairs of a unit that
// begins many runs (a kanji of many compounds) over several words, and two
// pairs of one second unit share a word only when their first units lie
// 8,192 apart, in scripts that one name rarely mixes (docs/speed.md has
// what it lets through on the names corpus).
inline constexpr uint32_t kPairBitsLog2 = 19;
inline constexpr uint32_t kPairBits = uint32_t{1} << kPairBitsLog2;
inline constexpr uint32_t kPairWordMask = kPairBits / 64 - 1;

// Where a pair's bit lies: one 64-bit word of the filter, and its bit.
struct PairBits {
  uint32_t word;
  uint32_t bit;
};

inline uint32_t PairWord(char16_t first, char16_t second) {
  return static_cast<uint32_t>(first ^ second << 6);
}

inline PairBits PairBitsOf(char16_t first, char16_t second) {
  return {PairWord(first, second) & kPairWordMask, static_cast<uint32_t>(second & 63)};
}

// What the reader learns of the runs as a whole. Plain data, all zero when
// empty, so that the process-wide table needs no initialisation at load.
struct SequenceIndex {
  // Set by the reader; without it the bits below say nothing.
  bool summarized;
  // Some run begins with an ASCII unit, and some with two.
  bool asciiFirst;
  bool asciiPair;
  // The bit of PairBitsOf(first, second) is set when some run begins with
  // these two units (or another pair shares it). Most units that begin a
  // run are followed by a unit that no run of theirs has second, and a
  // clear bit spares the pass the search.
  uint64_t pairs[kPairBits / 64];
  // The same for the first two units of each run of three or four, and for
  // its last two: most texts that a run of two begins begin and end no
  // longer run, and a clear bit spares the search the longer runs' slots.
  uint64_t longerPairs[kPairBits / 64];
  uint64_t endingPairs[kPairBits / 64];
};

// A key longer than kSequenceKeyUnits, whose run is its first units: where
// it begins in the table's text, and where its replacement does.
struct LongKey {
  uint32_t start;
  uint32_t replacement;
};

// The runs, found by their keys in a hash over the text they were read
// from. The text is kept, and a slot holds where its key begins in it, the
// replacement following the key's "=": reading a table costs one pass over
// its text and one store a line. Of the entries of one run, the file's last
// is the one kept, which is the one a walk from the file's end finds first.
// Plain data, all zero when empty.
struct SequenceTable {
  // The text, owned by the table, with kTextPaddingUnits zeros from its
  // terminator on, so that a replacement is loaded as two words.
  char16_t* text;
  // Open addressing with linear probing; a slot of 0 is empty. A slot holds,
  // from its lowest bit: the key's start in `text` plus one (`startBits`
  // bits), the replacement's units (three bits), whether the key is longer
  // than a run (one bit), and in the bits left the key's hash, so that a
  // probe seldom reads the text of another key.
  uint32_t* slots;
  uint32_t slotCount;
  uint32_t startBits;
  uint32_t takenSlots;
  // The long keys, in the text's order. The generator writes none.
  LongKey* longKeys;
  uint32_t longKeyCount;
  uint32_t longKeyRoom;
  SequenceIndex index;
};

// A run found. Its replacement lies in the table's text, `units` long (0 to
// kSequenceReplacementUnits) and followed by readable units up to eight in
// all, which are not its own; `matched` is the number of units the run
// covers (2 to kSequenceKeyUnits). `replacement` is nullptr when no run
// matches.
struct SequenceMatch {
  const char16_t* replacement;
  int units;
  int matched;
};

// Why the reader stopped; the table keeps every entry made before.
enum class SequenceStop {
  EndOfText,      // the terminator or no further "="
  KeyMissing,     // a line begins with "="
  KeyTooShort,    // fewer than kSequenceKeyMinUnits units before "=" (on the
                  // very first line, which has no line break before it, one more)
  LoneLineBreak,  // an entry's line ends in CR or LF alone, not CR LF: that
                  // line end ended the entry and leaves no line break to mark
  OutOfMemory,    // no memory for the runs, or a text too long for a slot to
                  // say where a key begins: the table keeps none
};

struct SequenceReading {
  size_t entries = 0;
  size_t stopOffset = 0;  // unit index in the text where reading stopped
  SequenceStop stop = SequenceStop::EndOfText;
};

// The most units a text may have: a slot has room for where a key begins,
// and for at least no bit of its hash.
inline constexpr size_t kSequenceTextMostUnits = (size_t{1} << 28) - 1;

// Reads a copy of the sequence table's text, which it leaves as it is, into
// the empty `table`. The copy and the slots come from `files.allocate`.
// `observer`, when given, is told of every entry taken. `units` is the
// number of units before the text's terminator.
SequenceReading ParseSequenceTable(const char16_t* text, size_t units, SequenceTable* table,
                                   const EntryObserver* observer = nullptr,
                                   const FileServices& files = kSystemFiles);
// The same for a text whose length is counted first.
SequenceReading ParseSequenceTable(const char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer = nullptr,
                                   const FileServices& files = kSystemFiles);
// The same without the copy: `table` takes `text`, a block from
// `files.allocate` as ReadWholeFile leaves it (terminated, and zeros up to
// kTextPaddingUnits from the terminator on), and releases it with itself,
// or at once when it keeps no run.
SequenceReading AdoptSequenceText(char16_t* text, size_t units, SequenceTable* table,
                                  const EntryObserver* observer = nullptr,
                                  const FileServices& files = kSystemFiles);

// False when no run of `table` (which may be nullptr) begins with an ASCII
// unit; true may still find none.
inline bool MayBeginRunInAscii(const SequenceTable* table) {
  if (table == nullptr) return false;
  if (!table->index.summarized) return true;
  return table->index.asciiFirst;
}

// False when every run of `table` (which may be nullptr) that begins with an
// ASCII unit has a unit beyond ASCII second (a digit and a unit sign: 5Ω);
// true may still find none.
inline bool MayBeginRunWithAsciiPair(const SequenceTable* table) {
  if (table == nullptr) return false;
  return !table->index.summarized || table->index.asciiPair;
}

// The filter as a pass holds it over a whole text: one load a unit and no
// test of the table's state. A table without the filter lets every pair
// through to the search, and no table lets none.
struct RunFilter {
  const uint64_t* words;
  uint32_t wordMask;
};

inline constexpr uint64_t kEveryPair[1] = {~uint64_t{0}};
inline constexpr uint64_t kNoPair[1] = {0};

inline RunFilter RunFilterOf(const SequenceTable* table) {
  if (table == nullptr) return {kNoPair, 0};
  if (!table->index.summarized) return {kEveryPair, 0};
  return {table->index.pairs, kPairWordMask};
}

// False when no run of the filter's table begins with `first` followed by
// `second` (which may be the terminator); true may still find none.
inline bool MayHaveRun(const RunFilter& filter, char16_t first, char16_t second) {
  const PairBits bits = PairBitsOf(first, second);
  return (filter.words[bits.word & filter.wordMask] >> bits.bit & 1) != 0;
}

inline bool MayHaveRun(const SequenceTable& table, char16_t first, char16_t second) {
  return MayHaveRun(RunFilterOf(&table), first, second);
}

// Frees a table that is not the process-wide one, its text included,
// through the `files` it was read with, and leaves the table empty.
void FreeSequenceTable(SequenceTable* table, const FileServices& files = kSystemFiles);

// The run that `first` and the start of `rest` begin with, as a walk of the
// entries from the file's last to its first finds it: of the runs that
// match, the one whose entry comes last in the file. A run never covers
// `rest`'s terminator.
SequenceMatch FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest);

// A match's replacement as two words of four units, the units after its own
// cleared: a pass stores it in one go.
inline void ReplacementWords(const SequenceMatch& match, uint64_t* low, uint64_t* high) {
  std::memcpy(low, match.replacement, sizeof *low);
  std::memcpy(high, match.replacement + 4, sizeof *high);
  const unsigned bits = 16 * static_cast<unsigned>(match.units);
  *low &= bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  *high &= bits <= 64 ? 0 : (uint64_t{1} << (bits - 64)) - 1;
}

// Calls `visit(context, key, keyUnits, match)` for each run of the table, in
// no particular order, `key` pointing into the table's text: for the tools
// and tests that list a table.
void ForEachRun(const SequenceTable& table,
                void (*visit)(void* context, const char16_t* key, size_t keyUnits,
                              const SequenceMatch& match),
                void* context);

}  // namespace veloma
