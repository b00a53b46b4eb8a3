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

// The text four units at a time, as one number with the first unit in its
// lowest 16 bits (the machines the module builds for are little-endian),
// so that a line's units are tested a word at a time.
static_assert(std::endian::native == std::endian::little, "units lie in a word lowest first");
constexpr uint64_t kEveryUnit = 0x0001000100010001;
constexpr uint64_t kUnitTops = kEveryUnit * 0x8000;

uint64_t FourUnitsAt(const char16_t* at) {
  uint64_t units;
  std::memcpy(&units, at, sizeof units);
  return units;
}

// The top bit of each unit of `units` below 14: the terminator, CR, LF and a
// few controls. Exact for the first such unit; a unit after it may be
// marked too, by the borrow the first one leaves.
uint64_t MarkBelowFourteen(uint64_t units) {
  return (units - 14 * kEveryUnit) & ~units & kUnitTops;
}

// The top bit of each "=", with the same proviso.
uint64_t MarkEqualSigns(uint64_t units) {
  const uint64_t zeroAtSign = units ^ (uint64_t{u'='} * kEveryUnit);
  return (zeroAtSign - kEveryUnit) & ~zeroAtSign & kUnitTops;
}

// The place of the first marked unit, 0 to 3; 4 when none is.
size_t FirstMarked(uint64_t marks) { return static_cast<size_t>(std::countr_zero(marks)) / 16; }

// The place of the first unit below 14 of the twelve in three words; 12
// when there is none.
size_t FirstBelowFourteen(uint64_t first, uint64_t second, uint64_t third) {
  const size_t inFirst = FirstMarked(MarkBelowFourteen(first));  // 4 when none
  const size_t inSecond = FirstMarked(MarkBelowFourteen(second));
  const size_t inThird = FirstMarked(MarkBelowFourteen(third));
  return inFirst < 4 ? inFirst : inSecond < 4 ? 4 + inSecond : 8 + inThird;
}

// The line most of a table is made of, read a word at a time: a line break,
// a key of two to four units, "=", a replacement of up to seven units and a
// line break, none of them below 14 but the line breaks and none of the
// key's "=".
struct CommonLine {
  size_t key;       // where the key begins
  size_t keyUnits;  // two to four
  size_t end;       // the line break after the replacement
};

// An entry's tail from its key's first four units, as SequenceEntry holds it.
uint64_t TailAndOrderOf(uint64_t keyWord, size_t keyUnits) {
  // The units after the first, from the lowest 16 bits up, then zeros.
  uint64_t tail = keyWord >> 16 & ((uint64_t{1} << 16 * (keyUnits - 1)) - 1);
  // Turned round: the first tail unit highest.
  tail = tail << 32 | tail >> 32;
  return (tail & 0x0000FFFF0000FFFF) << 16 | (tail >> 16 & 0x0000FFFF0000FFFF);
}

// The shape of a common line, in one byte: its key's units (two to four)
// times eight, and its replacement's (none to seven); 0 for an entry read
// the slow way.
inline uint8_t ShapeOf(size_t keyUnits, size_t replacementUnits) {
  return static_cast<uint8_t>(keyUnits << 3 | replacementUnits);
}
static_assert(kSequenceReplacementUnits < 8 && kSequenceKeyMinUnits > 0);

// Two positions walk the text: the scan position, and the line mark, which
// stands on the last line break seen (or on the first unit, or on the line
// end of the previous entry, which ended that entry and is no line break
// any more). A key runs from just after the mark to the unit before "=";
// on the first line, where the mark is no line break, it starts at the mark
// itself. Most lines are common ones, read a word at a time.
//
// The text is read twice: first to count each first unit's entries and to
// note each entry's shape, then, with the shapes, to place the entries,
// which reads only the common lines' words. `Taker` is told of each entry
// at its key's first and last unit (`Take`), or as a common line
// (`TakeLine`).
template <class Taker>
class KeyFinder {
 public:
  KeyFinder(const char16_t* text, size_t units, Taker* taker)
      : text_(text), units_(units), taker_(*taker) {}

  // The first reading, noting each entry's shape in `shapes`.
  SequenceReading Find(uint8_t* shapes) {
    for (;;) {
      const size_t before = entries_;
      const bool more = ScanEntry();
      if (entries_ != before) shapes[before] = 0;
      if (!more) return reading_;
      // In locals, which the taker's stores cannot be taken to change.
      size_t end = end_;
      size_t entries = entries_;
      CommonLine line;
      while (CommonLineAfter(end, &line)) {
        taker_.TakeLine(line);
        shapes[entries++] = ShapeOf(line.keyUnits, line.end - line.key - line.keyUnits - 1);
        end = line.end;
      }
      end_ = end;
      entries_ = entries;
    }
  }

  // The second reading, of the `entries` that the first found, by their
  // shapes: a common line's place follows from the one before.
  void Replay(const uint8_t* shapes, size_t entries) {
    size_t end = end_;
    for (size_t entry = 0; entry < entries; ++entry) {
      const uint8_t shape = shapes[entry];
      if (shape == 0) {
        end_ = end;
        ScanEntry();
        end = end_;
        continue;
      }
      const size_t key = end + 2;
      const size_t keyUnits = shape >> 3;
      taker_.TakeShape(text_ + key, keyUnits, shape & 7);
      end = key + keyUnits + 1 + (shape & 7);
    }
  }

 private:
  // Reads on from the end of the last entry to the next one and takes it;
  // false when the reading stops, before the entry or right after it.
  bool ScanEntry() {
    if (end_ != kNoEntryYet) {
      mark_ = end_;
      lastLineEnd_ = end_;
      scan_ = end_ + 1;
    }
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
    taker_.Take(mark_, scan_);
    ++entries_;

    // The line ends at the key's last unit when that is a line break, else
    // after the "=".
    size_t end = IsLineEnd(text_[scan_]) ? scan_ : scan_ + 2;
    while (!EndsLine(text_[end])) ++end;
    if (text_[end] == 0) {
      scan_ = end;
      return Stop(SequenceStop::EndOfText);
    }
    end_ = end;
    return true;
  }

  // Whether the line after the entry that `end` ended is a common one, read
  // as ScanEntry would read it: a line break after `end` moves the mark to
  // it, and the key after runs to the first "=". Reads at most 14 units
  // from `end` on, and none past the terminator.
  bool CommonLineAfter(size_t end, CommonLine* line) const {
    const size_t key = end + 2;
    if (key + 12 > units_ || !IsLineEnd(text_[end + 1])) return false;
    const uint64_t keyWord = FourUnitsAt(text_ + key);
    // Neither a key's units nor "=" are below 14, so the first such unit
    // from the key on is the line's end, found without waiting for the key's
    // length: lines follow each other the sooner.
    const size_t lineUnits =
        FirstBelowFourteen(keyWord, FourUnitsAt(text_ + key + 4), FourUnitsAt(text_ + key + 8));
    const uint64_t keyStops = MarkBelowFourteen(keyWord) | MarkEqualSigns(keyWord);
    const size_t keyUnits = keyStops == 0 ? 4 : FirstMarked(keyStops);
    if (keyUnits < kSequenceKeyMinUnits || text_[key + keyUnits] != u'=' ||
        lineUnits - keyUnits - 1 > kSequenceReplacementUnits ||
        !IsLineEnd(text_[key + lineUnits])) {
      return false;
    }
    line->key = key;
    line->keyUnits = keyUnits;
    line->end = key + lineUnits;
    return true;
  }

  bool Stop(SequenceStop stop) {
    reading_ = Stopped(entries_, scan_, stop);
    return false;
  }

  static constexpr size_t kNoEntryYet = SIZE_MAX;

  const char16_t* text_;
  size_t units_;
  Taker& taker_;
  SequenceReading reading_;
  size_t entries_ = 0;
  size_t end_ = kNoEntryYet;  // the line end of the last entry
  size_t scan_ = 0;
  size_t mark_ = 0;
  size_t lastLineEnd_ = SIZE_MAX;  // none yet
};

// The first reading: counts each first unit's entries in `chainEnds` and
// summarises them in the index, and tells the observer of each.
class EntryCounter {
 public:
  EntryCounter(const char16_t* text, SequenceTable* table, const EntryObserver* observer)
      : text_(text), table_(*table), observer_(observer) {}

  void Take(size_t mark, size_t last) { Count(mark, last - mark + 1); }
  void TakeLine(const CommonLine& line) { Count(line.key, line.keyUnits); }
  void TakeShape(const char16_t*, size_t, size_t) {}

 private:
  void Count(size_t key, size_t keyUnits) {
    const char16_t first = text_[key];
    const char16_t second = text_[key + 1];
    ++table_.chainEnds[first];
    const PairBits pair = PairBitsOf(first, second);
    table_.index.pairs[pair.word] |= uint64_t{1} << pair.bit;
    if (first < 0x80 && second < 0x80) table_.index.asciiPair = true;
    if (observer_ != nullptr) {
      observer_->taken(observer_->context, {key, keyUnits, key + keyUnits + 1});
    }
  }

  const char16_t* text_;
  SequenceTable& table_;
  const EntryObserver* observer_;
};

// The entry of the key from `mark` to `last`. Its replacement ran, as the
// reader took it, to the line end after the "=", or, where the key's last
// unit was a line break that ended the line itself, on over any line break
// to the text's end; either way it is cut to kSequenceReplacementUnits.
SequenceEntry EntryAt(const char16_t* text, size_t mark, size_t last) {
  SequenceEntry entry{};
  size_t tailLength = 0;
  for (size_t i = mark + 1; i <= last && tailLength < kTailUnits; ++i) {
    entry.tailAndOrder |= uint64_t{text[i]} << (48 - 16 * tailLength++);
  }
  const char16_t* replacement = text + last + 2;
  const bool runsOn = IsLineEnd(text[last]);
  for (size_t i = 0; i < kSequenceReplacementUnits; ++i) {
    if (replacement[i] == 0 || (!runsOn && IsLineEnd(replacement[i]))) break;
    entry.replacement[i] = replacement[i];
  }
  return entry;
}

// Turns each first unit's count in `chainEnds` into where each chain ends,
// less one place: chainEnds[u - 1] holds the end of u's chain, which the
// second reading counts down as it fills the chain from its end, the
// file's last entry first, and leaves at its start, the end of u - 1's.
// Unit 0 begins no key: it ends the text. Marks the units that begin a
// chain, and gives the longest chain's length.
size_t CountDownFromChainEnds(SequenceTable* table) {
  uint32_t* const ends = table->chainEnds;
  uint32_t end = 0;
  uint32_t longest = 0;
  for (size_t unit = 1; unit < kUnitCount; ++unit) {
    if (ends[unit] != 0) SetBit(table->index.chainedFirsts, static_cast<char16_t>(unit));
    longest = std::max(longest, ends[unit]);
    end += ends[unit];
    ends[unit - 1] = end;
  }
  ends[kUnitCount - 1] = end;
  return longest;
}

// Of a replacement's eight units, the first 0 to 7 kept and the rest cleared.
struct ReplacementMask {
  uint64_t low;
  uint64_t high;
};
constexpr ReplacementMask kReplacementMasks[8] = {
    {0, 0},
    {0xFFFF, 0},
    {0xFFFFFFFF, 0},
    {0xFFFFFFFFFFFF, 0},
    {~uint64_t{0}, 0},
    {~uint64_t{0}, 0xFFFF},
    {~uint64_t{0}, 0xFFFFFFFF},
    {~uint64_t{0}, 0xFFFFFFFFFFFF},
};

// The second reading: makes each entry and lays it in its chain.
class EntryPlacer {
 public:
  EntryPlacer(const char16_t* text, SequenceTable* table) : text_(text), table_(*table) {}

  void Take(size_t mark, size_t last) { *Slot(text_[mark]) = EntryAt(text_, mark, last); }
  void TakeLine(const CommonLine&) {}
  // A common line's entry, from its key's first unit on, written a word at
  // a time.
  void TakeShape(const char16_t* key, size_t keyUnits, size_t replacementUnits) {
    const uint64_t keyWord = FourUnitsAt(key);
    const ReplacementMask& mask = kReplacementMasks[replacementUnits];
    const uint64_t low = FourUnitsAt(key + keyUnits + 1) & mask.low;
    const uint64_t high = FourUnitsAt(key + keyUnits + 5) & mask.high;
    SequenceEntry* const entry = Slot(key[0]);
    entry->tailAndOrder = TailAndOrderOf(keyWord, keyUnits);
    std::memcpy(entry->replacement, &low, sizeof low);
    std::memcpy(entry->replacement + 4, &high, sizeof high);
  }

 private:
  // The next place of `first`'s chain, filled from its end.
  SequenceEntry* Slot(char16_t first) { return &table_.entries[--table_.chainEnds[first - 1]]; }

  const char16_t* text_;
  SequenceTable& table_;
};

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

// Numbers each entry of a chain, as stored in chain order, with its place
// in that order, and turns the chain round to the file's order, in one
// pass.
void NumberInFileOrder(SequenceEntry* begin, SequenceEntry* end) {
  const size_t length = static_cast<size_t>(end - begin);
  size_t low = 0;
  for (size_t high = length - 1; low < high; ++low, --high) {
    SequenceEntry first = begin[low];
    first.tailAndOrder |= low;
    begin[low] = begin[high];
    begin[low].tailAndOrder |= high;
    begin[high] = first;
  }
  if (low == length - 1 - low) begin[low].tailAndOrder |= low;
}

// Sorts the long chains by tail, numbering each entry with its place in
// chain order first. The merges take a scratch block as long as the
// longest chain (of `longest` entries), which is given back for the buckets of second units;
// without it, the chains are sorted and nullptr is given.
SequenceEntry* SortLongChains(SequenceTable* table, size_t longest, const FileServices& files) {
  if (longest <= kWalkedChainLength) return nullptr;
  auto* scratch = static_cast<SequenceEntry*>(
      files.allocate(std::min(longest, kSortedChainMost) * sizeof(SequenceEntry)));
  ForEachUnit(table->index.chainedFirsts, [&](char16_t first) {
    SequenceEntry* const begin = table->entries + ChainBegin(*table, first);
    SequenceEntry* const end = table->entries + table->chainEnds[first];
    const size_t length = static_cast<size_t>(end - begin);
    if (length <= kWalkedChainLength || length > kSortedChainMost) return;
    NumberInFileOrder(begin, end);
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
  if (units > UINT32_MAX - 2) return Stopped(0, 0, SequenceStop::OutOfMemory);
  // Every entry but the first takes a line break, two key units and "=",
  // so the text holds at most units / 4 + 1 of them; pages of the shapes
  // that no entry takes are never touched.
  auto* shapes = static_cast<uint8_t*>(files.allocate(units / 4 + 1));
  if (shapes == nullptr) return Stopped(0, 0, SequenceStop::OutOfMemory);
  EntryCounter counter(text, table, observer);
  const SequenceReading reading = KeyFinder(text, units, &counter).Find(shapes);
  table->index.summarized = true;
  if (reading.entries > 0) {
    table->entries =
        static_cast<SequenceEntry*>(files.allocate(reading.entries * sizeof(SequenceEntry)));
  }
  if (reading.entries > 0 && table->entries == nullptr) {
    files.release(shapes);
    EmptyTable(table);
    return Stopped(0, 0, SequenceStop::OutOfMemory);
  }
  const size_t longest = CountDownFromChainEnds(table);
  EntryPlacer placer(text, table);
  KeyFinder(text, units, &placer).Replay(shapes, reading.entries);
  files.release(shapes);
  ListSeconds(table, SortLongChains(table, longest, files), files);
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
