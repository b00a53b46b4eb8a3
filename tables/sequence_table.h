// The sequence table: replacements for runs of two to four UTF-16 units.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tables/char_table.h"
#include "tables/file_reading.h"
#include "tables/table_format.h"

namespace veloma {

struct SequenceEntry {
  char16_t tail[kSequenceKeyUnits];                  // the run's units after the first, then 0
  char16_t replacement[kSequenceReplacementUnits + 1];  // then 0
  SequenceEntry* next;      // the next entry of the same chain
};

// Entries are allocated in blocks: one allocation per kSequenceBlockEntries
// entries instead of one per entry.
inline constexpr size_t kSequenceBlockEntries = 2048;

struct SequenceBlock {
  SequenceBlock* previous;  // the block filled before this one
  SequenceEntry entries[kSequenceBlockEntries];
};

// A long chain is not walked: all emoji, say, share a few first units (high
// surrogates), and a walk of a thousand entries per character would make
// such names far slower than others. The reader indexes every chain longer
// than kWalkedChainLength by the run's second unit: a hash of (first,
// second) gives the group of the chain's entries with that second unit.
// Only an entry whose second unit is the text's can match, so the group's
// first match is the chain's.
inline constexpr size_t kWalkedChainLength = 8;

// A group longer than this is sorted by the units after the second (and
// then by chain position) and searched; a shorter one is scanned in chain
// order.
inline constexpr uint32_t kScannedGroupLength = 16;

// An entry of an indexed chain as the index sees it.
struct SequenceCandidate {
  uint32_t after;  // the run's third unit << 16 | its fourth (0 where the run ends)
  // The entry's number in the order the reader made them: of two entries of
  // a chain, the later one comes first.
  uint32_t entry;
};

struct SequenceGroup {
  uint32_t key;    // first << 16 | second
  uint32_t begin;  // index of the group's first candidate
  uint32_t count;  // 0: an empty slot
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
  SequenceGroup* slots;  // open addressing; a power of two of them
  uint32_t slotMask;
  uint32_t slotShift;    // 32 - log2 of the slot count
  SequenceCandidate* candidates;
  // The reader's blocks, the first filled first: entry n is entry
  // n % kSequenceBlockEntries of block n / kSequenceBlockEntries.
  SequenceBlock** blockList;
  // Bit u: the chain of first unit u is indexed.
  uint64_t indexedChains[kUnitCount / 64];
  // Bit u: first unit u has a chain. Only when `summarized`, which the
  // reader sets: most units have no chain, and asking 8 KiB of bits spares
  // the pass a cache miss in the 512 KiB of heads for each of them.
  bool summarized;
  uint64_t chainedFirsts[kUnitCount / 64];
  // The bit of PairBitsOf(first, second) is set when some run begins with
  // these two units (or another pair shares it). Only when `summarized`.
  // Most units that begin a run are followed by a unit that no run of
  // theirs has second, and a clear bit spares the pass the search of the
  // chain.
  uint64_t pairs[kPairBits / 64];
};

struct SequenceTable {
  // One chain per first unit; a new entry goes at the head of its chain.
  SequenceEntry* heads[kUnitCount];
  // Built from the chains once they are read; empty when no chain is long or
  // memory for it could not be had (the chains are walked then).
  SequenceIndex index;
  // The reader's blocks of entries, the last filled first.
  SequenceBlock* blocks;
};

// Why the reader stopped; the table keeps every entry made before.
enum class SequenceStop {
  EndOfText,      // the terminator or no further "="
  KeyMissing,     // a line begins with "="
  KeyTooShort,    // fewer than kSequenceKeyMinUnits units before "=" (on the
                  // very first line, which has no line break before it, one more)
  LoneLineBreak,  // an entry's line ends in CR or LF alone, not CR LF: the
                  // terminator written over it leaves no line break to mark
  OutOfMemory,    // a block for the next entry could not be allocated
};

struct SequenceReading {
  size_t entries = 0;
  size_t stopOffset = 0;  // unit index in the text where reading stopped
  SequenceStop stop = SequenceStop::EndOfText;
};

// Reads the sequence table's text (modified in place: terminators are
// written), then indexes its long chains. Entries are allocated in blocks
// with `files.allocate` and copy what they need, so `text` may be freed
// afterwards. `table` must start empty. `observer`, when given, is told of
// every entry taken.
SequenceReading ParseSequenceTable(char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer = nullptr,
                                   const FileServices& files = kSystemFiles);

// False when no run of `table` begins with `first`.
inline bool HasChain(const SequenceTable& table, char16_t first) {
  if (table.index.summarized) {
    return (table.index.chainedFirsts[first / 64] >> (first % 64) & 1) != 0;
  }
  return table.heads[first] != nullptr;
}

// False when no run of `table` (which may be nullptr) begins with an ASCII
// unit; true may still find none.
inline bool MayBeginRunInAscii(const SequenceTable* table) {
  if (table == nullptr) return false;
  if (!table->index.summarized) return true;
  return (table->index.chainedFirsts[0] | table->index.chainedFirsts[1]) != 0;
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

// Frees the index of the long chains, which are then walked; the summary
// (`chainedFirsts`, `pairs`) stays.
void DropChainIndex(SequenceIndex* index, const FileServices& files = kSystemFiles);

// Frees the entries and the index of a table that is not the process-wide
// one, through the `files` it was read with, and leaves the table empty.
void FreeSequenceTable(SequenceTable* table, const FileServices& files = kSystemFiles);

// The first entry of `first`'s chain whose tail matches the start of `rest`;
// `*matched` then gets the number of units the run covers (tail + 1). nullptr
// and `*matched` untouched when none matches. Through the index where the
// chain has one; the result is always the chain walk's.
const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched);

extern SequenceTable ProcessSequenceTable;
extern std::atomic<int> SequenceTableState;

// As LoadCharTable, for the sequence table's file.
int LoadSequenceTable();

// FindSequence on the process-wide table.
const char16_t* FindSequence(char16_t first, const char16_t* rest, int* matched);

}  // namespace veloma
