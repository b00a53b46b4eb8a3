#include "tables/sequence_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "tables/file_reading.h"
#include "tables/table_format.h"

namespace veloma {

namespace {

static_assert(kSequenceKeyUnits == 4, "a key's units make one 64-bit number");
static_assert(kSequenceReplacementUnits < 8, "a replacement's units fit three bits of a slot");
static_assert(kTextPaddingUnits >= 8, "a replacement is loaded as two words");
static_assert(kSequenceTextMostUnits < UINT32_MAX, "a slot says where a key begins in 32 bits");

SequenceReading Stopped(size_t entries, size_t offset, SequenceStop stop) {
  SequenceReading reading;
  reading.entries = entries;
  reading.stopOffset = offset;
  reading.stop = stop;
  return reading;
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
  size_t key;        // where the key begins
  size_t keyUnits;   // two to four
  size_t end;        // the line break after the replacement
  uint64_t keyWord;  // the four units from the key's first on
};

// Whether the line after the entry that `end` ended is a common one, read
// as ScanEntry would read it: a line break after `end` moves the mark to
// it, and the key after runs to the first "=". Reads at most 14 units
// from `end` on, and none past the terminator.
[[gnu::always_inline]] inline bool CommonLineAt(const char16_t* text, size_t units, size_t end,
                                                CommonLine* line) {
  const size_t key = end + 2;
  if (key + 12 > units || !IsLineEnd(text[end + 1])) return false;
  const uint64_t keyWord = FourUnitsAt(text + key);
  // Neither a key's units nor "=" are below 14, so the first such unit
  // from the key on is the line's end, found without waiting for the key's
  // length: lines follow each other the sooner.
  const size_t lineUnits =
      FirstBelowFourteen(keyWord, FourUnitsAt(text + key + 4), FourUnitsAt(text + key + 8));
  const uint64_t keyStops = MarkBelowFourteen(keyWord) | MarkEqualSigns(keyWord);
  const size_t keyUnits = keyStops == 0 ? 4 : FirstMarked(keyStops);
  if (keyUnits < kSequenceKeyMinUnits || text[key + keyUnits] != u'=' ||
      lineUnits - keyUnits - 1 > kSequenceReplacementUnits || !IsLineEnd(text[key + lineUnits])) {
    return false;
  }
  line->key = key;
  line->keyUnits = keyUnits;
  line->end = key + lineUnits;
  line->keyWord = keyWord;
  return true;
}

// Two positions walk the text: the scan position, and the line mark, which
// stands on the last line break seen (or on the first unit, or on the line
// end of the previous entry, which ended that entry and is no line break
// any more). A key runs from just after the mark to the unit before "=";
// on the first line, where the mark is no line break, it starts at the mark
// itself. Most lines are common ones, read a word at a time.
//
// `Taker` is told of each entry at its key's first and last unit (`Take`),
// or as a common line (`TakeLine`).
template <class Taker>
class KeyFinder {
 public:
  KeyFinder(const char16_t* text, size_t units, Taker* taker)
      : text_(text), units_(units), taker_(*taker) {}

  SequenceReading Find() {
    for (;;) {
      if (!ScanEntry()) return reading_;
      end_ = taker_.TakeCommonLines(text_, units_, end_, &entries_);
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

// A run's key as one number: its units from the lowest 16 bits up, then
// zeros. No key holds a 0, so keys of different lengths differ.
constexpr uint64_t kKeyMasks[kSequenceKeyUnits + 1] = {0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF,
                                                       ~uint64_t{0}};
constexpr uint64_t KeyMask(size_t units) { return kKeyMasks[units]; }

uint64_t KeyAt(const char16_t* key, size_t units) { return FourUnitsAt(key) & KeyMask(units); }

// Spreads a key's bits: the highest, where every bit of the key counts,
// pick the home slot with one shift, and the low half, the high one folded
// in, gives the slot's bits of hash (TagOf), whatever the slots' number.
uint64_t HashOf(uint64_t key) { return key * 0x9E3779B97F4A7C15; }

uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash ^ hash >> 32); }

// A slot's parts below its bits of hash, from `startBits` on.
constexpr uint32_t kReplacementShift = 0;  // from startBits
constexpr uint32_t kLongKeyShift = 3;      // from startBits
constexpr uint32_t kSlotPartBits = 4;      // then the hash

struct SlotLayout {
  uint32_t startMask;
  uint32_t hashMask;
  uint32_t startBits;
};

SlotLayout LayoutOf(const SequenceTable& table) {
  const uint32_t bits = table.startBits;
  return {static_cast<uint32_t>((uint64_t{1} << bits) - 1),
          static_cast<uint32_t>(~uint64_t{0} << (bits + kSlotPartBits)), bits};
}

// The slots are a power of two, at least kFewestSlots.
constexpr uint32_t kFewestSlots = 16;

uint32_t HomeOf(uint64_t hash, uint32_t slotCount) {
  return static_cast<uint32_t>(hash >> (64 - std::countr_zero(slotCount)));
}

uint32_t NextSlot(uint32_t slot, uint32_t slotCount) { return (slot + 1) & (slotCount - 1); }

bool IsLongKey(uint32_t slot, const SlotLayout& layout) {
  return (slot >> (layout.startBits + kLongKeyShift) & 1) != 0;
}

uint32_t StartOf(uint32_t slot, const SlotLayout& layout) { return (slot & layout.startMask) - 1; }

// Whether `slot`'s key is the run `key` of `units` units. A key holds no
// "=" after its first unit, so its first "=" after that ends it; a long
// key's run is its first kSequenceKeyUnits units.
bool SlotHoldsRun(const char16_t* text, uint32_t slot, const SlotLayout& layout, uint64_t key,
                  size_t units) {
  const char16_t* const start = text + StartOf(slot, layout);
  if (KeyAt(start, units) != key) return false;
  return start[units] == u'=' || (units == kSequenceKeyUnits && IsLongKey(slot, layout));
}

// The slot of the run `key` of `units` units, or 0. The caller has made
// sure that no unit of the key after its first is "=", which no key holds.
uint32_t FindSlot(const SequenceTable& table, const SlotLayout& layout, uint64_t key,
                  size_t units) {
  const uint64_t hash = HashOf(key);
  const uint32_t hashBits = TagOf(hash) & layout.hashMask;
  for (uint32_t at = HomeOf(hash, table.slotCount);; at = NextSlot(at, table.slotCount)) {
    const uint32_t slot = table.slots[at];
    if (slot == 0) return 0;
    if ((slot & layout.hashMask) == hashBits &&
        SlotHoldsRun(table.text, slot, layout, key, units)) {
      return slot;
    }
  }
}

// The run's units of a slot's key: two to four.
size_t RunUnitsOf(const char16_t* text, uint32_t slot, const SlotLayout& layout) {
  if (IsLongKey(slot, layout)) return kSequenceKeyUnits;
  const char16_t* const start = text + StartOf(slot, layout);
  return start[2] == u'=' ? 2 : start[3] == u'=' ? 3 : 4;
}

SequenceMatch MatchOf(const SequenceTable& table, uint32_t slot, const SlotLayout& layout,
                      size_t units) {
  const uint32_t start = StartOf(slot, layout);
  uint32_t replacement = start + static_cast<uint32_t>(units) + 1;
  if (IsLongKey(slot, layout)) {
    const LongKey* const keys = table.longKeys;
    const LongKey* const found =
        std::lower_bound(keys, keys + table.longKeyCount, start,
                         [](const LongKey& key, uint32_t at) { return key.start < at; });
    replacement = found->replacement;
  }
  return {table.text + replacement, static_cast<int>(slot >> layout.startBits & 7),
          static_cast<int>(units)};
}

// The line feeds among the `units` units from `at` on.
size_t LineFeedsIn(const char16_t* at, size_t units) {
  size_t feeds = 0;
  for (size_t i = 0; i < units; ++i) feeds += at[i] == u'\n' ? 1 : 0;
  return feeds;
}

// About how many lines a text has, by its line feeds, counted in a few
// stretches of a long text: the slots are sized for them at once, and grow
// when the text holds more runs.
size_t EstimatedLines(const char16_t* text, size_t units) {
  constexpr size_t kStretchUnits = 1024;
  constexpr size_t kStretches = 64;
  if (units <= 2 * kStretchUnits * kStretches) return LineFeedsIn(text, units) + 1;
  const size_t stride = units / kStretches;
  size_t feeds = 0;
  for (size_t i = 0; i < kStretches; ++i) feeds += LineFeedsIn(text + i * stride, kStretchUnits);
  return feeds * (units / (kStretchUnits * kStretches)) + 1;
}

// Slots for `lines` runs: a power of two, a third to two thirds of them left
// empty, so that most runs find their home slot empty and a search seldom
// walks far.
uint32_t SlotsFor(size_t lines) {
  return std::bit_ceil(std::max<uint32_t>(static_cast<uint32_t>(lines + lines / 2), kFewestSlots));
}

// The reading: puts each entry's run into the slots, a later entry of a run
// in the place of the earlier, and tells the index and the observer. Holds
// the slots' figures itself while it reads, and gives them back to the
// table with `Finish`.
class RunInserter {
 public:
  RunInserter(SequenceTable* table, const EntryObserver* observer, const FileServices& files)
      : table_(*table),
        observer_(observer),
        files_(files),
        text_(table->text),
        slots_(table->slots),
        slotCount_(table->slotCount),
        fullAt_(FullAt(table->slotCount)),
        layout_(LayoutOf(*table)) {}

  // Gives the slots' figures back to the table; false when memory ran out,
  // the table's parts then being the caller's to release.
  bool Finish() {
    table_.slots = slots_;
    table_.slotCount = slotCount_;
    table_.takenSlots = taken_;
    return !failed_;
  }

  void Take(size_t mark, size_t last) {
    const size_t keyUnits = last - mark + 1;
    // The replacement runs to the line end after the "=", or, where the
    // key's last unit was a line break that ended the line itself, on over
    // any line break to the text's end; either way it is cut.
    const size_t replacement = last + 2;
    const bool runsOn = IsLineEnd(text_[last]);
    size_t units = 0;
    while (units < kSequenceReplacementUnits && text_[replacement + units] != 0 &&
           (runsOn || !IsLineEnd(text_[replacement + units]))) {
      ++units;
    }
    Note(mark, keyUnits);
    if (keyUnits > kSequenceKeyUnits) {
      if (!NoteLongKey(mark, replacement)) return;
      Insert(mark, kSequenceKeyUnits, units, true);
      return;
    }
    Insert(mark, keyUnits, units, false);
  }

  // Takes the common lines after the entry that `end` ended; returns where
  // the last one ends. They are read in blocks: each line of a block is
  // read, its run noted in the index and its slot asked for, and then the
  // block's runs are put into their slots, whose cache lines have come by
  // then (the runs fall on the slots at random, and a miss for each would
  // cost more than reading the line). The slots' figures are held in locals
  // meanwhile, which the stores into the slots cannot be taken to change.
  size_t TakeCommonLines(const char16_t* text, size_t units, size_t end, size_t* entries) {
    uint64_t* const pairs = table_.index.pairs;
    uint64_t* const longerPairs = table_.index.longerPairs;
    uint64_t* const endingPairs = table_.index.endingPairs;
    const SlotLayout layout = layout_;
    Slots slots = CurrentSlots();
    bool asciiFirst = false;
    bool ascii = false;
    size_t taken = 0;
    Pending block[kBlockLines];
    size_t lines;
    do {
      CommonLine line;
      for (lines = 0; lines < kBlockLines && CommonLineAt(text, units, end, &line); ++lines) {
        const auto first = static_cast<char16_t>(line.keyWord);
        const auto second = static_cast<char16_t>(line.keyWord >> 16);
        const PairBits pair = PairBitsOf(first, second);
        pairs[pair.word] |= uint64_t{1} << pair.bit;
        if (line.keyUnits > 2) {
          longerPairs[pair.word] |= uint64_t{1} << pair.bit;
          const unsigned last = 16 * static_cast<unsigned>(line.keyUnits - 1);
          const PairBits ending = PairBitsOf(static_cast<char16_t>(line.keyWord >> (last - 16)),
                                             static_cast<char16_t>(line.keyWord >> last));
          endingPairs[ending.word] |= uint64_t{1} << ending.bit;
        }
        asciiFirst |= first < 0x80;
        ascii |= (first | second) < 0x80;
        if (observer_ != nullptr) {
          observer_->taken(observer_->context,
                           {line.key, line.keyUnits, line.key + line.keyUnits + 1});
        }
        const uint64_t hash = HashOf(line.keyWord & KeyMask(line.keyUnits));
        const uint32_t home = HomeOf(hash, slots.count);
        __builtin_prefetch(slots.slots + home, 1);
        block[lines] = {
            hash, SlotOf(hash, layout, line.key, line.end - line.key - line.keyUnits - 1, false),
            home};
        end = line.end;
      }
      // A block's homes are among the slots as they were when it was read.
      const uint32_t count = slots.count;
      for (size_t i = 0; i < lines; ++i) {
        if (slots.count != count) block[i].home = HomeOf(block[i].hash, slots.count);
        PlaceIn(&slots, layout, block[i]);
      }
      taken += lines;
    } while (lines == kBlockLines);
    KeepSlots(slots);
    asciiFirst_ |= asciiFirst;
    asciiPair_ |= ascii;
    *entries += taken;
    return end;
  }

 private:
  static uint32_t FullAt(uint32_t slotCount) { return slotCount - slotCount / 8; }

  // The index's bits and the observer.
  void Note(size_t start, size_t keyUnits) {
    NoteUnits(text_[start], text_[start + 1], start, keyUnits);
    if (keyUnits > 2) {
      const PairBits pair = PairBitsOf(text_[start], text_[start + 1]);
      table_.index.longerPairs[pair.word] |= uint64_t{1} << pair.bit;
      // A longer key's run is its first units.
      const size_t last = start + std::min(keyUnits, kSequenceKeyUnits) - 1;
      const PairBits ending = PairBitsOf(text_[last - 1], text_[last]);
      table_.index.endingPairs[ending.word] |= uint64_t{1} << ending.bit;
    }
  }

  void NoteUnits(char16_t first, char16_t second, size_t start, size_t keyUnits) {
    const PairBits pair = PairBitsOf(first, second);
    table_.index.pairs[pair.word] |= uint64_t{1} << pair.bit;
    asciiFirst_ |= first < 0x80;
    asciiPair_ |= (first | second) < 0x80;
    if (observer_ != nullptr) {
      observer_->taken(observer_->context, {start, keyUnits, start + keyUnits + 1});
    }
  }

  void Insert(size_t start, size_t units, size_t replacementUnits, bool isLong) {
    const uint64_t hash = HashOf(KeyAt(text_ + start, units));
    Slots slots = CurrentSlots();
    PlaceIn(
        &slots, layout_,
        {hash, SlotOf(hash, layout_, start, replacementUnits, isLong), HomeOf(hash, slots.count)});
    KeepSlots(slots);
  }

  static uint32_t SlotOf(uint64_t hash, const SlotLayout& layout, size_t start,
                         size_t replacementUnits, bool isLong) {
    return (TagOf(hash) & layout.hashMask) |
           uint32_t{isLong} << (layout.startBits + kLongKeyShift) |
           static_cast<uint32_t>(replacementUnits) << layout.startBits |
           static_cast<uint32_t>(start + 1);
  }

  // A run waiting for its slot: the hash of its key, the slot's value, and
  // its home slot among the slots as they were.
  struct Pending {
    uint64_t hash;
    uint32_t slot;
    uint32_t home;
  };
  static constexpr size_t kBlockLines = 16;

  // The slots' figures, as a reading holds them in locals.
  struct Slots {
    uint32_t* slots;
    uint32_t count;
    uint32_t fullAt;
    uint32_t taken;
  };
  Slots CurrentSlots() const { return {slots_, slotCount_, fullAt_, taken_}; }
  void KeepSlots(const Slots& slots) {
    slots_ = slots.slots;
    slotCount_ = slots.count;
    fullAt_ = slots.fullAt;
    taken_ = slots.taken;
  }

  [[gnu::always_inline]] void PlaceIn(Slots* slots, const SlotLayout& layout, const Pending& run) {
    uint32_t home = run.home;
    if (slots->taken >= slots->fullAt) {
      KeepSlots(*slots);
      Grow();
      *slots = CurrentSlots();
      if (failed_) return;
      home = HomeOf(run.hash, slots->count);
    }
    const uint32_t hashBits = run.slot & layout.hashMask;
    uint32_t* const held = slots->slots;
    const uint32_t count = slots->count;
    for (uint32_t at = home;; at = NextSlot(at, count)) {
      if (held[at] == 0) {
        held[at] = run.slot;
        ++slots->taken;
        return;
      }
      if ((held[at] & layout.hashMask) == hashBits && SameRun(held[at], run.slot, layout)) {
        held[at] = run.slot;
        return;
      }
    }
  }

  // Whether two slots' keys make one run; asked only when their bits of
  // hash agree.
  bool SameRun(uint32_t held, uint32_t slot, const SlotLayout& layout) const {
    const size_t units = RunUnitsOf(text_, slot, layout);
    return SlotHoldsRun(text_, held, layout, KeyAt(text_ + StartOf(slot, layout), units), units);
  }

  // Twice the slots, each run moved to its place among them.
  bool Grow() {
    if (failed_) return false;
    const uint32_t count = slotCount_ * 2;
    auto* slots = static_cast<uint32_t*>(files_.allocate(count * sizeof(uint32_t)));
    if (slots == nullptr) return Fail();
    std::memset(slots, 0, count * sizeof(uint32_t));
    for (uint32_t i = 0; i < slotCount_; ++i) {
      const uint32_t slot = slots_[i];
      if (slot == 0) continue;
      const size_t units = RunUnitsOf(text_, slot, layout_);
      const uint64_t hash = HashOf(KeyAt(text_ + StartOf(slot, layout_), units));
      uint32_t at = HomeOf(hash, count);
      while (slots[at] != 0) at = NextSlot(at, count);
      slots[at] = slot;
    }
    files_.release(slots_);
    slots_ = slots;
    table_.slots = slots;
    slotCount_ = count;
    fullAt_ = FullAt(count);
    return true;
  }

  bool NoteLongKey(size_t start, size_t replacement) {
    if (failed_) return false;
    if (table_.longKeyCount == table_.longKeyRoom) {
      const uint32_t room = table_.longKeyRoom == 0 ? 16 : table_.longKeyRoom * 2;
      auto* keys = static_cast<LongKey*>(files_.allocate(room * sizeof(LongKey)));
      if (keys == nullptr) return Fail();
      if (table_.longKeys != nullptr) {
        std::memcpy(keys, table_.longKeys, table_.longKeyCount * sizeof(LongKey));
        files_.release(table_.longKeys);
      }
      table_.longKeys = keys;
      table_.longKeyRoom = room;
    }
    table_.longKeys[table_.longKeyCount++] = {static_cast<uint32_t>(start),
                                              static_cast<uint32_t>(replacement)};
    return true;
  }

  bool Fail() {
    failed_ = true;
    // No run is put in from here on.
    fullAt_ = 0;
    return false;
  }

 public:
  bool asciiFirst() const { return asciiFirst_; }
  bool asciiPair() const { return asciiPair_; }

 private:
  SequenceTable& table_;
  const EntryObserver* observer_;
  const FileServices& files_;
  const char16_t* text_;
  uint32_t* slots_;
  uint32_t slotCount_;
  uint32_t fullAt_;
  uint32_t taken_ = 0;
  SlotLayout layout_;
  bool asciiFirst_ = false;
  bool asciiPair_ = false;
  bool failed_ = false;
};

// Plain data: all zero is empty. Not by assignment, which may build the
// table on the stack first.
void EmptyTable(SequenceTable* table) { std::memset(static_cast<void*>(table), 0, sizeof *table); }

void ReleaseParts(SequenceTable* table, const FileServices& files) {
  if (table->text != nullptr) files.release(table->text);
  if (table->slots != nullptr) files.release(table->slots);
  if (table->longKeys != nullptr) files.release(table->longKeys);
}

size_t UnitsOf(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

}  // namespace

SequenceReading AdoptSequenceText(char16_t* text, size_t units, SequenceTable* table,
                                  const EntryObserver* observer, const FileServices& files) {
  if (units > kSequenceTextMostUnits) {
    files.release(text);
    return Stopped(0, 0, SequenceStop::OutOfMemory);
  }
  const uint32_t slotCount = SlotsFor(EstimatedLines(text, units));
  auto* slots = static_cast<uint32_t*>(files.allocate(slotCount * sizeof(uint32_t)));
  if (slots == nullptr) {
    files.release(text);
    return Stopped(0, 0, SequenceStop::OutOfMemory);
  }
  std::memset(slots, 0, slotCount * sizeof(uint32_t));
  table->text = text;
  table->slots = slots;
  table->slotCount = slotCount;
  // A key begins at least three units before the terminator: its start plus
  // one is below `units`.
  table->startBits = static_cast<uint32_t>(std::bit_width(units));
  table->index.summarized = true;

  RunInserter inserter(table, observer, files);
  const SequenceReading reading = KeyFinder(text, units, &inserter).Find();
  table->index.asciiFirst = inserter.asciiFirst();
  table->index.asciiPair = inserter.asciiPair();
  if (!inserter.Finish()) {
    ReleaseParts(table, files);
    EmptyTable(table);
    return Stopped(0, 0, SequenceStop::OutOfMemory);
  }
  if (table->takenSlots == 0) {
    // Nothing of the text is needed.
    ReleaseParts(table, files);
    table->text = nullptr;
    table->slots = nullptr;
    table->longKeys = nullptr;
    table->slotCount = 0;
  }
  return reading;
}

SequenceReading ParseSequenceTable(const char16_t* text, size_t units, SequenceTable* table,
                                   const EntryObserver* observer, const FileServices& files) {
  if (units > kSequenceTextMostUnits) return Stopped(0, 0, SequenceStop::OutOfMemory);
  char16_t* const copy = CopyText(text, units, files);
  if (copy == nullptr) return Stopped(0, 0, SequenceStop::OutOfMemory);
  return AdoptSequenceText(copy, units, table, observer, files);
}

SequenceReading ParseSequenceTable(const char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer, const FileServices& files) {
  return ParseSequenceTable(text, UnitsOf(text), table, observer, files);
}

void FreeSequenceTable(SequenceTable* table, const FileServices& files) {
  ReleaseParts(table, files);
  EmptyTable(table);
}

SequenceMatch FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest) {
  // No key holds "=" after its first unit, nor the terminator.
  auto mayFollow = [](char16_t unit) { return unit != 0 && unit != u'='; };
  if (table.slots == nullptr || !mayFollow(rest[0])) return {nullptr, 0, 0};
  const SlotLayout layout = LayoutOf(table);
  uint64_t key = first | uint64_t{rest[0]} << 16;
  uint32_t best = FindSlot(table, layout, key, 2);
  size_t bestUnits = 2;
  if (table.index.summarized) {
    const PairBits pair = PairBitsOf(first, rest[0]);
    if ((table.index.longerPairs[pair.word] >> pair.bit & 1) == 0) {
      return best == 0 ? SequenceMatch{nullptr, 0, 0} : MatchOf(table, best, layout, bestUnits);
    }
  }
  // The longer runs, where the filter of their last two units lets the
  // text through; the entry later in the file, which begins later in it,
  // wins.
  for (size_t units = 3; units <= kSequenceKeyUnits && mayFollow(rest[units - 2]); ++units) {
    key |= uint64_t{rest[units - 2]} << 16 * (units - 1);
    if (table.index.summarized) {
      const PairBits ending = PairBitsOf(rest[units - 3], rest[units - 2]);
      if ((table.index.endingPairs[ending.word] >> ending.bit & 1) == 0) continue;
    }
    const uint32_t slot = FindSlot(table, layout, key, units);
    if ((slot & layout.startMask) > (best & layout.startMask)) {
      best = slot;
      bestUnits = units;
    }
  }
  if (best == 0) return {nullptr, 0, 0};
  return MatchOf(table, best, layout, bestUnits);
}

void ForEachRun(const SequenceTable& table,
                void (*visit)(void* context, const char16_t* key, size_t keyUnits,
                              const SequenceMatch& match),
                void* context) {
  const SlotLayout layout = LayoutOf(table);
  for (uint32_t i = 0; i < table.slotCount; ++i) {
    const uint32_t slot = table.slots[i];
    if (slot == 0) continue;
    const size_t units = RunUnitsOf(table.text, slot, layout);
    visit(context, table.text + StartOf(slot, layout), units, MatchOf(table, slot, layout, units));
  }
}

}  // namespace veloma
