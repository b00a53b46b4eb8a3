// The sequence table: replacements for runs of two to four UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tables/char_table.h"
#include "tables/file_reading.h"
#include "tables/table_format.h"

namespace veloma {

// An entry: the run's units after the first and its replacement. The
// entries of one first unit lie side by side: a chain.
struct SequenceEntry {
  // The run's units after the first, one to three and then zeros, from the
  // highest 16 bits down; in the lowest 16, where the chain is sorted, the
  // entry's place in chain order. Sorting by it sorts by tail, then chain
  // order, and a search compares one number.
  uint64_t tailAndOrder;
  char16_t replacement[kSequenceReplacementUnits + 1];  // then 0
};
static_assert(kSequenceKeyUnits - 1 <= 3, "three tail units and the order fill the number");
static_assert(sizeof(SequenceEntry) == 8 + 2 * (kSequenceReplacementUnits + 1),
              "an entry holds a tail, its order and a replacement, and nothing else");

// The tail of `entry` as a text, and its place in its sorted chain's order.
std::u16string TailOf(const SequenceEntry& entry);
inline uint16_t OrderOf(const SequenceEntry& entry) {
  return static_cast<uint16_t>(entry.tailAndOrder);
}

// A chain of more entries than this is sorted by tail and searched; a shorter
// one is walked. All emoji, say, share a few first units (high surrogates),
// and a walk of a thousand entries per character would make such names far
// slower than others. A chain of more entries than `order` can number is
// walked whatever its length.
inline constexpr size_t kWalkedChainLength = 8;
inline constexpr size_t kSortedChainMost = 65535;

// Where a sorted chain's entries of each bucket of second units begin: the
// entries whose second unit s has s & mask == b are [starts[b], starts[b + 1])
// of the chain, sorted by tail within the bucket. A chain has a power of two
// of buckets, between a quarter and a half of its entries: the low bits of
// the second unit spread the letters of one script, which lie side by side,
// over buckets of their own.
struct SecondUnits {
  uint32_t starts;  // index of the first start in SequenceIndex::stretchStarts
  uint32_t mask;    // the buckets less one
};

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

// Plain data, all zero when empty, so that the process-wide table needs no
// initialisation at load.
struct SequenceIndex {
  // Bit u: the chain of first unit u is sorted by tail.
  uint64_t sortedChains[kUnitCount / 64];
  // The number of first unit u's sorted chain, in the order of their first
  // units (only the sorted chains' numbers are written).
  uint16_t sortedNumber[kUnitCount];
  // For each sorted chain by number, where its buckets of second units
  // begin; nullptr without memory for them (the chains are then searched
  // whole, sorted by tail).
  struct SecondUnits* seconds;
  uint16_t* stretchStarts;
  // Bit u: first unit u has a chain. Only when `summarized`, which the
  // reader sets: most units have no chain, and asking 8 KiB of bits spares
  // the pass a cache miss in the 256 KiB of chain ends for each of them.
  bool summarized;
  // Some run begins with two ASCII units. Only when `summarized`.
  bool asciiPair;
  uint64_t chainedFirsts[kUnitCount / 64];
  // The bit of PairBitsOf(first, second) is set when some run begins with
  // these two units (or another pair shares it). Only when `summarized`.
  // Most units that begin a run are followed by a unit that no run of
  // theirs has second, and a clear bit spares the pass the search of the
  // chain.
  uint64_t pairs[kPairBits / 64];
};

struct SequenceTable {
  // The chain of first unit u is entries[u == 0 ? 0 : chainEnds[u - 1],
  // chainEnds[u]): in chain order, the file's last entry first, unless the
  // index says it is sorted.
  uint32_t chainEnds[kUnitCount];
  SequenceEntry* entries;  // one block from the reader's allocator
  SequenceIndex index;
};

// The entries of `first`'s chain, as stored.
struct SequenceChain {
  const SequenceEntry* begin;
  const SequenceEntry* end;
  // By tail, within the buckets of second units when the index has them;
  // each entry's `order` is then its place in chain order.
  bool sorted;
};

SequenceChain ChainOf(const SequenceTable& table, char16_t first);

// Why the reader stopped; the table keeps every entry made before.
enum class SequenceStop {
  EndOfText,      // the terminator or no further "="
  KeyMissing,     // a line begins with "="
  KeyTooShort,    // fewer than kSequenceKeyMinUnits units before "=" (on the
                  // very first line, which has no line break before it, one more)
  LoneLineBreak,  // an entry's line ends in CR or LF alone, not CR LF: that
                  // line end ended the entry and leaves no line break to mark
  OutOfMemory,    // no memory for the entries: the table keeps none
};

struct SequenceReading {
  size_t entries = 0;
  size_t stopOffset = 0;  // unit index in the text where reading stopped
  SequenceStop stop = SequenceStop::EndOfText;
};

// Reads the sequence table's text, which it leaves as it is, then sorts its
// long chains. Entries are allocated in one block with `files.allocate` and
// copy what they need, so `text` may be freed afterwards. `table` must start
// empty. `observer`, when given, is told of every entry taken. `units` is
// the number of units before the text's terminator.
SequenceReading ParseSequenceTable(const char16_t* text, size_t units, SequenceTable* table,
                                   const EntryObserver* observer = nullptr,
                                   const FileServices& files = kSystemFiles);
// The same for a text whose length is counted first.
SequenceReading ParseSequenceTable(const char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer = nullptr,
                                   const FileServices& files = kSystemFiles);

// False when no run of `table` begins with `first`.
inline bool HasChain(const SequenceTable& table, char16_t first) {
  if (table.index.summarized) {
    return (table.index.chainedFirsts[first / 64] >> (first % 64) & 1) != 0;
  }
  const uint32_t begin = first == 0 ? 0 : table.chainEnds[first - 1];
  return table.chainEnds[first] != begin;
}

// False when no run of `table` (which may be nullptr) begins with an ASCII
// unit; true may still find none.
inline bool MayBeginRunInAscii(const SequenceTable* table) {
  if (table == nullptr) return false;
  if (!table->index.summarized) return true;
  return (table->index.chainedFirsts[0] | table->index.chainedFirsts[1]) != 0;
}

// False when every run of `table` (which may be nullptr) that begins with an
// ASCII unit has a unit beyond ASCII second (a digit and a unit sign: 5Ω);
// true may still find none.
inline bool MayBeginRunWithAsciiPair(const SequenceTable* table) {
  if (table == nullptr) return false;
  return !table->index.summarized || table->index.asciiPair;
}

// The filter as a pass holds it over a whole text: one load a unit and no
// test of the table's state. A table without the filter (linked by hand, or
// read without memory for it) lets every pair through to the search, and no
// table lets none.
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

// Frees the entries of a table that is not the process-wide one, through
// the `files` it was read with, and leaves the table empty.
void FreeSequenceTable(SequenceTable* table, const FileServices& files = kSystemFiles);

// The first entry of `first`'s chain whose tail matches the start of `rest`;
// `*matched` then gets the number of units the run covers (tail + 1). nullptr
// and `*matched` untouched when none matches. A sorted chain is searched;
// the result is always the chain walk's.
const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched);

}  // namespace veloma
