#include "tables/sequence_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "tables/file_reading.h"
#include "tables/table_format.h"
#include "tables/unit_bits.h"

namespace veloma {

namespace {

constexpr size_t kTailUnits = kSequenceKeyUnits - 1;
// A sorted chain's search knows runs of two, three and four units, and a
// tail's units make one 48-bit key.
static_assert(kSequenceKeyUnits == 4, "the search holds keys of at most four units");
// A sorted chain has more than kWalkedChainLength entries, so their number
// fits 16 bits.
static_assert(kUnitCount / (kWalkedChainLength + 1) <= UINT16_MAX);
static_assert(kSortedChainMost <= UINT16_MAX,
              "an entry's order, and a stretch's start, number a sorted chain");

SequenceReading Stopped(size_t entries, size_t offset, SequenceStop stop) {
  SequenceReading reading;
  reading.entries = entries;
  reading.stopOffset = offset;
  reading.stop = stop;
  return reading;
}

bool HasBit(const uint64_t* bits, char16_t unit) {
  return (bits[unit / 64] >> (unit % 64) & 1) != 0;
}
void SetBit(uint64_t* bits, char16_t unit) { bits[unit / 64] |= uint64_t{1} << (unit % 64); }

uint32_t ChainBegin(const SequenceTable& table, char16_t first) {
  return first == 0 ? 0 : table.chainEnds[first - 1];
}

// Where the reader found an entry in the text: its key runs from `mark` to
// `last`, the unit before "=". The entries are made from these once all are
// found and counted.
struct KeyPlace {
  uint32_t mark;
  uint32_t last;
};

// Two positions walk the text: the scan position, and the line mark, which
// stands on the last line break seen (or on the first unit, or on the line
// end of the previous entry, which ended that entry and is no line break
// any more). A key runs from just after the mark to the unit before "=";
// on the first line, where the mark is no line break, it starts at the mark
// itself. Counts each first unit's entries in `table->chainEnds`.
class KeyFinder {
 public:
  KeyFinder(const char16_t* text, KeyPlace* places, SequenceTable* table,
            const EntryObserver* observer)
      : text_(text), places_(places), table_(*table), observer_(observer) {}

  SequenceReading Find() {
    for (;;) {
      if (text_[scan_] == 0) return Stop(SequenceStop::EndOfText);
      while (text_[scan_ + 1] != u'=') {
        if (IsLineEnd(text_[scan_])) mark_ = scan_;
        ++scan_;
        if (text_[scan_] == 0) return Stop(SequenceStop::EndOfText);
      }
      const bool markLost = mark_ == lastLineEnd_;
      if (markLost || scan_ - mark_ < kSequenceKeyMinUnits) {
        return Stop(IsLineEnd(text_[scan_]) ? SequenceStop::KeyMissing
                    : markLost              ? SequenceStop::LoneLineBreak
                                            : SequenceStop::KeyTooShort);
      }
      if (IsLineEnd(text_[mark_])) ++mark_;
      Take();

      // The line ends at the key's last unit when that is a line break, else
      // after the "=".
      size_t end = IsLineEnd(text_[scan_]) ? scan_ : scan_ + 2;
      while (!EndsLine(text_[end])) ++end;
      mark_ = end;
      lastLineEnd_ = end;
      scan_ = end;
      if (text_[end] == 0) return Stop(SequenceStop::EndOfText);
      ++scan_;
    }
  }

 private:
  void Take() {
    const char16_t first = text_[mark_];
    places_[entries_++] = {static_cast<uint32_t>(mark_), static_cast<uint32_t>(scan_)};
    ++table_.chainEnds[first];
    SetBit(table_.index.chainedFirsts, first);
    const PairBits pair = PairBitsOf(first, text_[mark_ + 1]);
    table_.index.pairs[pair.word] |= uint64_t{1} << pair.bit;
    if (first < 0x80 && text_[mark_ + 1] < 0x80) table_.index.asciiPair = true;
    if (observer_ != nullptr) {
      observer_->taken(observer_->context, {mark_, scan_ - mark_ + 1, scan_ + 2});
    }
  }

  SequenceReading Stop(SequenceStop stop) const { return Stopped(entries_, scan_, stop); }

  const char16_t* text_;
  KeyPlace* places_;
  SequenceTable& table_;
  const EntryObserver* observer_;
  size_t entries_ = 0;
  size_t scan_ = 0;
  size_t mark_ = 0;
  size_t lastLineEnd_ = SIZE_MAX;  // none yet
};

// The entry of the key found at `place`. Its replacement ran, as the reader
// took it, to the line end after the "=", or, where the key's last unit was
// a line break that ended the line itself, on over any line break to the
// text's end; either way it is cut to kSequenceReplacementUnits.
SequenceEntry EntryAt(const char16_t* text, const KeyPlace& place) {
  SequenceEntry entry{};
  size_t tailLength = 0;
  for (size_t i = place.mark + 1; i <= place.last && tailLength < kTailUnits; ++i) {
    entry.tailAndOrder |= uint64_t{text[i]} << (48 - 16 * tailLength++);
  }
  const char16_t* replacement = text + place.last + 2;
  const bool runsOn = IsLineEnd(text[place.last]);
  for (size_t i = 0; i < kSequenceReplacementUnits; ++i) {
    if (replacement[i] == 0 || (!runsOn && IsLineEnd(replacement[i]))) break;
    entry.replacement[i] = replacement[i];
  }
  return entry;
}

// Lays the entries out chain by chain: `chainEnds` holds each first unit's
// count and becomes the chains' ends. Taken from the file's last entry
// back, each chain fills from its start, the newest entry first.
void PlaceEntries(const char16_t* text, const KeyPlace* places, size_t count,
                  SequenceTable* table) {
  uint32_t start = 0;
  for (uint32_t& end : table->chainEnds) {
    const uint32_t chainCount = end;
    end = start;
    start += chainCount;
  }
  for (size_t i = count; i-- > 0;) {
    const KeyPlace& place = places[i];
    table->entries[table->chainEnds[text[place.mark]]++] = EntryAt(text, place);
  }
}

// A tail as one number, in the order of its units: a shorter tail comes
// before the longer ones it begins.
uint64_t TailKey(const SequenceEntry& entry) { return entry.tailAndOrder >> 16; }

// Unit `i` of a tail (0 after its end).
char16_t TailUnit(const SequenceEntry& entry, size_t i) {
  return static_cast<char16_t>(entry.tailAndOrder >> (48 - 16 * i));
}

bool SortedBefore(const SequenceEntry& a, const SequenceEntry& b) {
  return a.tailAndOrder < b.tailAndOrder;
}

// Merges the sorted [begin, middle) and [middle, end), with room for the
// first in `scratch`.
void Merge(SequenceEntry* begin, SequenceEntry* middle, SequenceEntry* end,
           SequenceEntry* scratch) {
  std::memcpy(static_cast<void*>(scratch), begin,
              static_cast<size_t>(middle - begin) * sizeof(SequenceEntry));
  const SequenceEntry* left = scratch;
  const SequenceEntry* const leftEnd = scratch + (middle - begin);
  SequenceEntry* out = begin;
  while (left != leftEnd && middle != end) {
    *out++ = SortedBefore(*middle, *left) ? *middle++ : *left++;
  }
  while (left != leftEnd) *out++ = *left++;
}

// Sorts a chain by tail. A generated file holds its keys by length, then
// in order, so its chain, turned round, is a few rising runs, which are
// merged; any other is sorted, and so is every chain without `scratch`.
void SortChain(SequenceEntry* begin, SequenceEntry* end, SequenceEntry* scratch) {
  constexpr int kMergedRuns = 8;
  SequenceEntry* runEnds[kMergedRuns];
  int runs = 0;
  for (SequenceEntry* from = begin; from != end && runs <= kMergedRuns;) {
    from = std::is_sorted_until(from, end, SortedBefore);
    if (runs < kMergedRuns) runEnds[runs] = from;
    ++runs;
  }
  if (runs > kMergedRuns || scratch == nullptr) {
    std::sort(begin, end, SortedBefore);
    return;
  }
  for (int run = 1; run < runs; ++run) Merge(begin, runEnds[run - 1], runEnds[run], scratch);
}

// Sorts the long chains by tail, numbering each entry with its place in
// chain order first. The merges take a scratch block as long as the
// longest chain, which is given back for the buckets of second units;
// without it, the chains are sorted and nullptr is given.
SequenceEntry* SortLongChains(SequenceTable* table, const FileServices& files) {
  size_t longest = 0;
  ForEachUnit(table->index.chainedFirsts, [&](char16_t first) {
    longest = std::max<size_t>(longest, table->chainEnds[first] - ChainBegin(*table, first));
  });
  if (longest <= kWalkedChainLength) return nullptr;
  auto* scratch = static_cast<SequenceEntry*>(
      files.allocate(std::min(longest, kSortedChainMost) * sizeof(SequenceEntry)));
  ForEachUnit(table->index.chainedFirsts, [&](char16_t first) {
    SequenceEntry* const begin = table->entries + ChainBegin(*table, first);
    SequenceEntry* const end = table->entries + table->chainEnds[first];
    const size_t length = static_cast<size_t>(end - begin);
    if (length <= kWalkedChainLength || length > kSortedChainMost) return;
    for (size_t i = 0; i < length; ++i) begin[i].tailAndOrder |= i;
    std::reverse(begin, end);
    SortChain(begin, end, scratch);
    SetBit(table->index.sortedChains, first);
  });
  return scratch;
}

// A sorted chain's buckets of second units: a power of two, at least a
// quarter of its entries (it has more than eight).
uint32_t BucketsOf(const SequenceEntry* begin, const SequenceEntry* end) {
  return std::bit_ceil(static_cast<uint32_t>(end - begin) / 4);
}

// Lays a chain sorted by tail out bucket by bucket, each bucket still sorted
// by tail, and lists where the buckets begin in `starts` (buckets + 1 of
// them). One count and one copy through `scratch`.
void BucketChain(SequenceEntry* begin, SequenceEntry* end, uint32_t mask, uint16_t* starts,
                 SequenceEntry* scratch) {
  const uint32_t buckets = mask + 1;
  std::fill(starts, starts + buckets + 1, uint16_t{0});
  for (const SequenceEntry* entry = begin; entry != end; ++entry) {
    ++starts[(TailUnit(*entry, 0) & mask) + 1];
  }
  for (uint32_t bucket = 1; bucket <= buckets; ++bucket) starts[bucket] += starts[bucket - 1];
  // Each bucket's next place, in starts[bucket]; afterwards that is its end,
  // the next bucket's start, and the list moves up by one.
  for (const SequenceEntry* entry = begin; entry != end; ++entry) {
    scratch[starts[TailUnit(*entry, 0) & mask]++] = *entry;
  }
  for (uint32_t bucket = buckets; bucket > 0; --bucket) starts[bucket] = starts[bucket - 1];
  starts[0] = 0;
  std::memcpy(static_cast<void*>(begin), scratch,
              static_cast<size_t>(end - begin) * sizeof(SequenceEntry));
}

// Lays the sorted chains out by buckets of second units and lists where the
// buckets begin; without memory (`scratch` included) the chains stay sorted
// by tail and are searched whole. Releases `scratch`.
void ListSeconds(SequenceTable* table, SequenceEntry* scratch, const FileServices& files) {
  SequenceIndex& index = table->index;
  uint32_t chains = 0;
  size_t starts = 0;
  ForEachUnit(index.sortedChains, [&](char16_t first) {
    const SequenceChain chain = ChainOf(*table, first);
    starts += BucketsOf(chain.begin, chain.end) + 1;
    index.sortedNumber[first] = static_cast<uint16_t>(chains++);
  });
  if (chains == 0 || scratch == nullptr) {
    if (scratch != nullptr) files.release(scratch);
    return;
  }
  index.seconds = static_cast<SecondUnits*>(files.allocate(chains * sizeof(SecondUnits)));
  index.stretchStarts = static_cast<uint16_t*>(files.allocate(starts * sizeof(uint16_t)));
  if (index.seconds == nullptr || index.stretchStarts == nullptr) {
    if (index.seconds != nullptr) files.release(index.seconds);
    if (index.stretchStarts != nullptr) files.release(index.stretchStarts);
    index.seconds = nullptr;
    index.stretchStarts = nullptr;
    files.release(scratch);
    return;
  }
  uint32_t next = 0;
  uint32_t number = 0;
  ForEachUnit(index.sortedChains, [&](char16_t first) {
    SequenceEntry* const begin = table->entries + ChainBegin(*table, first);
    SequenceEntry* const end = table->entries + table->chainEnds[first];
    const uint32_t buckets = BucketsOf(begin, end);
    index.seconds[number++] = {next, buckets - 1};
    BucketChain(begin, end, buckets - 1, index.stretchStarts + next, scratch);
    next += buckets + 1;
  });
  files.release(scratch);
}

// Whether `entry`'s tail matches the start of `rest`. Stops at the first
// unit that differs, so never reads past the end of `rest`: its terminator
// differs from every tail unit.
bool TailMatches(const SequenceEntry& entry, const char16_t* rest, int* matched) {
  size_t n = 0;
  while (n < kTailUnits && TailUnit(entry, n) != 0 && rest[n] == TailUnit(entry, n)) ++n;
  if (n == kTailUnits || TailUnit(entry, n) == 0) {
    *matched = static_cast<int>(n) + 1;
    return true;
  }
  return false;
}

// The first entry of the sorted [begin, end) whose tail's key is not below
// `key`. Without branches on the comparisons, which a search mispredicts
// half of the time.
const SequenceEntry* LowerBound(const SequenceEntry* begin, const SequenceEntry* end,
                                uint64_t key) {
  size_t count = static_cast<size_t>(end - begin);
  if (count == 0) return begin;
  while (count > 1) {
    const size_t half = count / 2;
    begin = TailKey(begin[half - 1]) < key ? begin + half : begin;
    count -= half;
  }
  return TailKey(*begin) < key ? begin + 1 : begin;
}

// A range of more entries than this is searched for each of the text's
// tails; a shorter one is scanned.
constexpr ptrdiff_t kScannedEntries = 32;

// The text can match three tails only: its next unit, its next two and its
// next three, which sort in that order and none after the key of all three;
// the one of them earliest in chain order wins. Of entries of one tail, the
// earliest in chain order sorts first.
const char16_t* FindInSorted(const SequenceEntry* begin, const SequenceEntry* end,
                             const char16_t* rest, int* matched) {
  // Every tail has a first unit; a terminator matches none of them.
  if (rest[0] == 0) return nullptr;
  const uint64_t one = uint64_t{rest[0]} << 32;
  const uint64_t two = rest[1] == 0 ? 0 : one | uint64_t{rest[1]} << 16;
  const uint64_t three = two == 0 || rest[2] == 0 ? 0 : two | rest[2];
  const SequenceEntry* best = nullptr;
  if (end - begin > kScannedEntries) {
    // Many runs of one second unit (the Greek ευ before any letter) would
    // make a scan from the first tail to the last a long one.
    const uint64_t keys[3] = {one, two, three};
    for (int i = 0; i < 3 && keys[i] != 0; ++i) {
      begin = LowerBound(begin, end, keys[i]);
      if (begin == end) break;
      if (TailKey(*begin) == keys[i] && (best == nullptr || OrderOf(*begin) < OrderOf(*best))) {
        best = begin;
        *matched = i + 2;
      }
    }
    return best != nullptr ? best->replacement : nullptr;
  }
  const uint64_t last = three != 0 ? three : two != 0 ? two : one;
  for (const SequenceEntry* entry = begin; entry != end; ++entry) {
    const uint64_t key = TailKey(*entry);
    if (key > last) break;
    if ((key == one || key == two || key == three) &&
        (best == nullptr || OrderOf(*entry) < OrderOf(*best))) {
      best = entry;
      *matched = key == one ? 2 : key == two ? 3 : 4;
    }
  }
  return best != nullptr ? best->replacement : nullptr;
}

// Plain data: all zero is empty. Not by assignment, which may build the
// 300 KiB table on the stack first.
void EmptyTable(SequenceTable* table) { std::memset(static_cast<void*>(table), 0, sizeof *table); }

size_t UnitsOf(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

}  // namespace

std::u16string TailOf(const SequenceEntry& entry) {
  std::u16string tail;
  for (size_t i = 0; i < kTailUnits && TailUnit(entry, i) != 0; ++i) tail += TailUnit(entry, i);
  return tail;
}

SequenceChain ChainOf(const SequenceTable& table, char16_t first) {
  if (table.entries == nullptr) return {nullptr, nullptr, false};
  return {table.entries + ChainBegin(table, first), table.entries + table.chainEnds[first],
          HasBit(table.index.sortedChains, first)};
}

SequenceReading ParseSequenceTable(const char16_t* text, size_t units, SequenceTable* table,
                                   const EntryObserver* observer, const FileServices& files) {
  // Every entry but the first takes a line break, two key units and "=",
  // so the text holds at most units / 4 + 1 of them; pages of the places
  // that no entry takes are never touched.
  const size_t most = units / 4 + 1;
  if (units > UINT32_MAX - 2) return Stopped(0, 0, SequenceStop::OutOfMemory);
  auto* places = static_cast<KeyPlace*>(files.allocate(most * sizeof(KeyPlace)));
  if (places == nullptr) return Stopped(0, 0, SequenceStop::OutOfMemory);

  SequenceReading reading = KeyFinder(text, places, table, observer).Find();
  table->index.summarized = true;
  if (reading.entries > 0) {
    table->entries =
        static_cast<SequenceEntry*>(files.allocate(reading.entries * sizeof(SequenceEntry)));
  }
  if (reading.entries > 0 && table->entries == nullptr) {
    files.release(places);
    EmptyTable(table);
    return Stopped(0, 0, SequenceStop::OutOfMemory);
  }
  PlaceEntries(text, places, reading.entries, table);
  files.release(places);
  ListSeconds(table, SortLongChains(table, files), files);
  return reading;
}

SequenceReading ParseSequenceTable(const char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer, const FileServices& files) {
  return ParseSequenceTable(text, UnitsOf(text), table, observer, files);
}

void FreeSequenceTable(SequenceTable* table, const FileServices& files) {
  if (table->entries != nullptr) files.release(table->entries);
  if (table->index.seconds != nullptr) files.release(table->index.seconds);
  if (table->index.stretchStarts != nullptr) files.release(table->index.stretchStarts);
  EmptyTable(table);
}

const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched) {
  if (!HasChain(table, first)) return nullptr;
  const SequenceEntry* begin = table.entries + ChainBegin(table, first);
  const SequenceEntry* end = table.entries + table.chainEnds[first];
  const SequenceIndex& index = table.index;
  if (HasBit(index.sortedChains, first)) {
    if (index.seconds != nullptr) {
      // Straight to the bucket of the text's second unit.
      const SecondUnits& buckets = index.seconds[index.sortedNumber[first]];
      const uint16_t* starts = index.stretchStarts + buckets.starts + (rest[0] & buckets.mask);
      end = begin + starts[1];
      begin += starts[0];
    }
    return FindInSorted(begin, end, rest, matched);
  }
  for (const SequenceEntry* entry = begin; entry != end; ++entry) {
    if (TailMatches(*entry, rest, matched)) return entry->replacement;
  }
  return nullptr;
}

}  // namespace veloma
