#include "tables/sequence_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/copy_limited.h"
#include "base/run_once.h"
#include "tables/file_reading.h"
#include "tables/table_format.h"
#include "tables/table_names.h"

namespace veloma {

namespace {

constexpr int kTailUnits = static_cast<int>(kSequenceKeyUnits) - 1;
// A candidate holds a run's units after its second in 32 bits, and the
// search knows runs of two, three and four units.
static_assert(kSequenceKeyUnits == 4, "the index holds keys of at most four units");

bool ReadProcessSequenceTable() {
  // Static storage, empty until this one attempt (see the character table).
  char16_t* path = TablePath(kSequenceTableSuffix);
  if (path == nullptr) return false;
  char16_t* text = ReadWholeFile(path);
  kSystemFiles.release(path);
  if (text == nullptr) return false;

  ParseSequenceTable(text, &ProcessSequenceTable);
  kSystemFiles.release(text);
  return true;
}

SequenceReading Stopped(size_t entries, size_t offset, SequenceStop stop) {
  SequenceReading reading;
  reading.entries = entries;
  reading.stopOffset = offset;
  reading.stop = stop;
  return reading;
}

uint32_t GroupKey(char16_t first, char16_t second) {
  return static_cast<uint32_t>(first) << 16 | second;
}

// Fibonacci hashing: the product's high bits, which every bit of the key
// reaches.
uint32_t SlotOf(uint32_t key, uint32_t shift) { return key * 0x9E3779B1u >> shift; }

bool IsIndexed(const SequenceIndex& index, char16_t first) {
  return (index.indexedChains[first / 64] >> (first % 64) & 1) != 0;
}

// The slot of `key`, or the empty slot where it would go.
SequenceGroup* FindSlot(const SequenceIndex& index, uint32_t key) {
  uint32_t slot = SlotOf(key, index.slotShift);
  while (index.slots[slot].count != 0 && index.slots[slot].key != key) {
    slot = (slot + 1) & index.slotMask;
  }
  return &index.slots[slot];
}

// The units of a tail after its first, as a candidate holds them.
uint32_t UnitsAfterSecond(const SequenceEntry& entry) {
  if (entry.tail[1] == 0) return 0;
  return static_cast<uint32_t>(entry.tail[1]) << 16 | entry.tail[2];
}

// The first units that have a chain: bit u of word u / 64.
using FirstUnitSet = uint64_t[kUnitCount / 64];

// Calls `visit(first)` for each first unit of `set`, in increasing order.
template <typename Visit>
void ForEachFirst(const FirstUnitSet& set, Visit visit) {
  for (size_t word = 0; word < kUnitCount / 64; ++word) {
    for (uint64_t bits = set[word]; bits != 0; bits &= bits - 1) {
      visit(static_cast<char16_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
}

// Calls `visit(second, from, count)` for each stretch of `first`'s chain
// whose entries share their second unit: `count` entries from `from` on.
// Such stretches are what a sorted file gives, so a group costs one look
// into the hash rather than one per entry.
template <typename Visit>
void ForEachStretch(const SequenceEntry* head, Visit visit) {
  const SequenceEntry* entry = head;
  while (entry != nullptr) {
    const SequenceEntry* from = entry;
    uint32_t count = 0;
    while (entry != nullptr && entry->tail[0] == from->tail[0]) {
      ++count;
      entry = entry->next;
    }
    visit(from->tail[0], from, count);
  }
}

// By the units after the second, then in chain order.
bool CandidateBefore(const SequenceCandidate& a, const SequenceCandidate& b) {
  return a.after != b.after ? a.after < b.after : a.entry > b.entry;
}

const SequenceEntry& NumberedEntry(const SequenceIndex& index, uint32_t number) {
  return index.blockList[number / kSequenceBlockEntries]->entries[number % kSequenceBlockEntries];
}

uintptr_t AddressOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Numbers the entries of a table's blocks: the block list, and the blocks
// in the order of their addresses to find an entry's block in.
class EntryNumbers {
 public:
  // False without memory for it.
  bool Make(SequenceTable* table, const FileServices& files) {
    files_ = &files;
    for (const SequenceBlock* block = table->blocks; block != nullptr; block = block->previous) {
      ++count_;
    }
    if (count_ == 0 || count_ > UINT32_MAX / kSequenceBlockEntries) return false;
    list_ = static_cast<SequenceBlock**>(files.allocate(count_ * sizeof(SequenceBlock*)));
    byAddress_ = static_cast<uint32_t*>(files.allocate(count_ * sizeof(uint32_t)));
    if (list_ == nullptr || byAddress_ == nullptr) return false;
    size_t number = count_;
    for (SequenceBlock* block = table->blocks; block != nullptr; block = block->previous) {
      list_[--number] = block;
    }
    for (uint32_t i = 0; i < count_; ++i) byAddress_[i] = i;
    std::sort(byAddress_, byAddress_ + count_, [this](uint32_t a, uint32_t b) {
      return AddressOf(list_[a]) < AddressOf(list_[b]);
    });
    return true;
  }

  // Hands the block list over to the index, which frees it.
  SequenceBlock** TakeList() {
    listTaken_ = true;
    return list_;
  }

  // The number of an entry of one of the blocks. Entries of a chain mostly
  // lie in the block of the entry before.
  uint32_t Of(const SequenceEntry* entry) {
    if (!Holds(last_, entry)) {
      size_t low = 0;
      size_t high = count_;  // the block is among byAddress_[low, high)
      while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (AddressOf(list_[byAddress_[middle]]) <= AddressOf(entry)) {
          low = middle;
        } else {
          high = middle;
        }
      }
      last_ = byAddress_[low];
    }
    return static_cast<uint32_t>(last_ * kSequenceBlockEntries +
                                 static_cast<size_t>(entry - list_[last_]->entries));
  }

  ~EntryNumbers() {
    if (list_ != nullptr && !listTaken_) files_->release(list_);
    if (byAddress_ != nullptr) files_->release(byAddress_);
  }

 private:
  bool Holds(uint32_t block, const SequenceEntry* entry) const {
    const SequenceEntry* entries = list_[block]->entries;
    return AddressOf(entry) >= AddressOf(entries) &&
           AddressOf(entry) < AddressOf(entries + kSequenceBlockEntries);
  }

  const FileServices* files_ = nullptr;
  size_t count_ = 0;
  SequenceBlock** list_ = nullptr;
  bool listTaken_ = false;
  uint32_t* byAddress_ = nullptr;
  uint32_t last_ = 0;
};

// Sorts a long group for the search. A sorted file fills it in order
// already, and then only the check runs.
void SortGroup(SequenceCandidate* begin, uint32_t count) {
  for (uint32_t i = 1; i < count; ++i) {
    if (CandidateBefore(begin[i], begin[i - 1])) {
      std::sort(begin, begin + count, CandidateBefore);
      return;
    }
  }
}

// What the index of the long chains needs: which chains it takes, how many
// entries and stretches they hold, and the chains whose stretches are
// whole groups.
struct LongChains {
  size_t entries = 0;
  size_t stretches = 0;
  FirstUnitSet stretchesAreGroups = {};
};

// Marks the long chains among those of `firsts` in `index.indexedChains`.
// A chain is worth an index when it is long; it can have one only when
// every tail has a second unit to group by (the reader never makes an empty
// tail). Its stretches bound the number of its groups. In a chain whose
// stretches' second units only fall (a sorted file's, read in reverse) or
// only rise, each stretch is a whole group.
LongChains FindLongChains(const SequenceTable& table, const FirstUnitSet& firsts,
                          SequenceIndex* index) {
  LongChains chains;
  ForEachFirst(firsts, [&](char16_t first) {
    size_t length = 0;
    size_t stretches = 0;
    char16_t second = 0;
    bool falling = true;
    bool rising = true;
    for (const SequenceEntry* entry = table.heads[first]; entry != nullptr;
         entry = entry->next) {
      if (entry->tail[0] == 0) return;
      if (length == 0 || entry->tail[0] != second) {
        if (length != 0) {
          falling = falling && entry->tail[0] < second;
          rising = rising && entry->tail[0] > second;
        }
        ++stretches;
      }
      second = entry->tail[0];
      ++length;
    }
    if (length <= kWalkedChainLength) return;
    index->indexedChains[first / 64] |= uint64_t{1} << (first % 64);
    if (falling || rising) chains.stretchesAreGroups[first / 64] |= uint64_t{1} << (first % 64);
    chains.entries += length;
    chains.stretches += stretches;
  });
  return chains;
}

// Fills the groups of the index with their candidates, in chain order: each
// group gets a range of candidates, which `next` hands out.
class GroupFiller {
 public:
  GroupFiller(SequenceIndex* index, EntryNumbers* numbers) : index_(*index), numbers_(*numbers) {}

  // Where stretches are groups, a stretch fills its group's range at once:
  // one look into the hash per group.
  void FillByStretches(const SequenceTable& table, char16_t first) {
    ForEachStretch(table.heads[first],
                   [&](char16_t second, const SequenceEntry* entry, uint32_t count) {
      SequenceGroup* group = FindSlot(index_, GroupKey(first, second));
      group->key = GroupKey(first, second);
      group->begin = next_;
      next_ += count;
      Fill(group, entry, count);
      if (group->count > kScannedGroupLength) {
        SortGroup(index_.candidates + group->begin, group->count);
      }
    });
  }

  // Elsewhere each group is counted first, then its range is given at its
  // first stretch and filled by all of them, `count` serving as the fill
  // mark meanwhile. Such groups are sorted once all are filled.
  void FillByCounting(const SequenceTable& table, char16_t first) {
    ForEachStretch(table.heads[first], [&](char16_t second, const SequenceEntry*, uint32_t count) {
      SequenceGroup* group = FindSlot(index_, GroupKey(first, second));
      group->key = GroupKey(first, second);
      group->begin = UINT32_MAX;  // no range yet
      group->count += count;
    });
    ForEachStretch(table.heads[first],
                   [&](char16_t second, const SequenceEntry* entry, uint32_t count) {
      SequenceGroup* group = FindSlot(index_, GroupKey(first, second));
      if (group->begin == UINT32_MAX) {
        group->begin = next_;
        next_ += group->count;
        group->count = 0;
      }
      Fill(group, entry, count);
    });
  }

 private:
  void Fill(SequenceGroup* group, const SequenceEntry* entry, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, entry = entry->next) {
      index_.candidates[group->begin + group->count++] = {UnitsAfterSecond(*entry),
                                                          numbers_.Of(entry)};
    }
  }

  SequenceIndex& index_;
  EntryNumbers& numbers_;
  uint32_t next_ = 0;
};

// Sorts every long group; for one sorted already that is a check.
void SortLongGroups(SequenceIndex* index) {
  for (uint32_t slot = 0; slot <= index->slotMask; ++slot) {
    const SequenceGroup& group = index->slots[slot];
    if (group.count > kScannedGroupLength) SortGroup(index->candidates + group.begin, group.count);
  }
}

// Builds the index of the long chains among those of `firsts`. Without
// memory for it the table stays without one.
void IndexLongChains(SequenceTable* table, const FirstUnitSet& firsts,
                     const FileServices& files) {
  SequenceIndex& index = table->index;
  const LongChains chains = FindLongChains(*table, firsts, &index);
  if (chains.entries == 0 || chains.entries > UINT32_MAX / 4) {
    DropChainIndex(&index, files);
    return;
  }

  // There are at most as many groups as stretches, so at most two thirds
  // of the slots are taken and a probe ends soon.
  uint32_t slotCount = 16;
  uint32_t slotShift = 28;
  while (slotCount < chains.stretches + chains.stretches / 2) {
    slotCount *= 2;
    --slotShift;
  }
  index.slots = static_cast<SequenceGroup*>(files.allocate(slotCount * sizeof(SequenceGroup)));
  index.candidates = static_cast<SequenceCandidate*>(
      files.allocate(chains.entries * sizeof(SequenceCandidate)));
  EntryNumbers numbers;
  if (index.slots == nullptr || index.candidates == nullptr || !numbers.Make(table, files)) {
    DropChainIndex(&index, files);
    return;
  }
  index.blockList = numbers.TakeList();
  std::memset(index.slots, 0, slotCount * sizeof(SequenceGroup));
  index.slotMask = slotCount - 1;
  index.slotShift = slotShift;

  GroupFiller filler(&index, &numbers);
  bool groupsLeftToSort = false;
  ForEachFirst(index.indexedChains, [&](char16_t first) {
    if ((chains.stretchesAreGroups[first / 64] >> (first % 64) & 1) != 0) {
      filler.FillByStretches(*table, first);
    } else {
      filler.FillByCounting(*table, first);
      groupsLeftToSort = true;
    }
  });
  if (groupsLeftToSort) SortLongGroups(&index);
}

// Whether `entry`'s tail matches the start of `rest`. Stops at the first
// unit that differs, so never reads past the end of `rest`: its terminator
// differs from every tail unit.
bool TailMatches(const SequenceEntry& entry, const char16_t* rest, int* matched) {
  int n = 0;
  while (n < kTailUnits && entry.tail[n] != 0 && rest[n] == entry.tail[n]) ++n;
  if (n == kTailUnits || entry.tail[n] == 0) {
    *matched = n + 1;
    return true;
  }
  return false;
}

// The units a candidate matches against: the text's third unit << 16 | its
// fourth, the fourth only when the third is no terminator.
uint32_t WantedAfterSecond(const char16_t* rest) {
  if (rest[1] == 0) return 0;
  return static_cast<uint32_t>(rest[1]) << 16 | rest[2];
}

// The run length (2 to 4) a candidate covers when it matches `wanted`,
// else 0.
int CandidateMatch(uint32_t after, uint32_t wanted) {
  if (after == 0) return 2;
  if ((after >> 16) != (wanted >> 16)) return 0;
  if ((after & 0xFFFF) == 0) return 3;
  return after == wanted ? 4 : 0;
}

// In a sorted group: the candidate with `after` that comes first in the
// chain, or nullptr.
const SequenceCandidate* FirstWithAfter(const SequenceCandidate* begin, uint32_t count,
                                        uint32_t after) {
  const SequenceCandidate* found = std::lower_bound(
      begin, begin + count, after,
      [](const SequenceCandidate& candidate, uint32_t value) { return candidate.after < value; });
  return found != begin + count && found->after == after ? found : nullptr;
}

// The group's first match in chain order. The text can match three kinds of
// candidate only: the run that ends after the second unit, the one that ends
// after the third and the one that ends after the fourth; in a sorted group
// each kind's first is looked up, and the earliest of them wins.
const char16_t* FindInGroup(const SequenceIndex& index, const SequenceGroup& group,
                            const char16_t* rest, int* matched) {
  const uint32_t wanted = WantedAfterSecond(rest);
  const SequenceCandidate* begin = index.candidates + group.begin;
  if (group.count <= kScannedGroupLength) {
    for (uint32_t i = 0; i < group.count; ++i) {
      const int length = CandidateMatch(begin[i].after, wanted);
      if (length != 0) {
        *matched = length;
        return NumberedEntry(index, begin[i].entry).replacement;
      }
    }
    return nullptr;
  }
  const SequenceCandidate* best = FirstWithAfter(begin, group.count, 0);
  int bestLength = 2;
  if (wanted != 0) {
    const SequenceCandidate* three = FirstWithAfter(begin, group.count, wanted & 0xFFFF0000u);
    if (three != nullptr && (best == nullptr || three->entry > best->entry)) {
      best = three;
      bestLength = 3;
    }
    if ((wanted & 0xFFFF) != 0) {
      const SequenceCandidate* four = FirstWithAfter(begin, group.count, wanted);
      if (four != nullptr && (best == nullptr || four->entry > best->entry)) {
        best = four;
        bestLength = 4;
      }
    }
  }
  if (best == nullptr) return nullptr;
  *matched = bestLength;
  return NumberedEntry(index, best->entry).replacement;
}

}  // namespace

constinit SequenceTable ProcessSequenceTable{};
std::atomic<int> SequenceTableState{-1};

namespace {

// Two positions walk the text: the scan position, and the line mark, which
// stands on the last line break seen (or on the first unit, or on the end of
// the previous entry). A key runs from just after the mark to the unit before
// "="; on the first line, where the mark is no line break, it starts at the
// mark itself.
SequenceReading ReadSequenceEntries(char16_t* text, SequenceTable* table, FirstUnitSet& firsts,
                                    const EntryObserver* observer, const FileServices& files) {
  size_t entries = 0;
  size_t scan = 0;
  size_t mark = 0;
  // Entries taken of the newest block; a full one makes the first entry
  // allocate a block.
  size_t blockUsed = kSequenceBlockEntries;
  for (;;) {
    if (text[scan] == 0) return Stopped(entries, scan, SequenceStop::EndOfText);

    while (text[scan + 1] != u'=') {
      if (IsLineEnd(text[scan])) mark = scan;
      ++scan;
      if (text[scan] == 0) return Stopped(entries, scan, SequenceStop::EndOfText);
    }

    // The line mark on the terminator written after the entry before: the
    // line break that followed it was the only one.
    const bool markLost = text[mark] == 0;
    if (markLost || scan - mark < kSequenceKeyMinUnits) {
      const SequenceStop stop = IsLineEnd(text[scan]) ? SequenceStop::KeyMissing
                                : markLost            ? SequenceStop::LoneLineBreak
                                                      : SequenceStop::KeyTooShort;
      return Stopped(entries, scan, stop);
    }
    if (IsLineEnd(text[mark])) ++mark;

    if (blockUsed == kSequenceBlockEntries) {
      auto* block = static_cast<SequenceBlock*>(files.allocate(sizeof(SequenceBlock)));
      if (block == nullptr) return Stopped(entries, scan, SequenceStop::OutOfMemory);
      block->previous = table->blocks;
      table->blocks = block;
      blockUsed = 0;
    }
    SequenceEntry* entry = &table->blocks->entries[blockUsed++];
    *entry = SequenceEntry{};
    // Units of a longer key beyond the fourth are not part of the run.
    int tailLength = 0;
    for (size_t i = mark + 1; i <= scan && tailLength < kTailUnits; ++i) {
      entry->tail[tailLength++] = text[i];
    }
    entry->tail[tailLength] = 0;
    entry->next = table->heads[text[mark]];
    table->heads[text[mark]] = entry;
    firsts[text[mark] / 64] |= uint64_t{1} << (text[mark] % 64);
    const PairBits pair = PairBitsOf(text[mark], entry->tail[0]);
    table->index.pairs[pair.word] |= uint64_t{1} << pair.bit;
    if (text[mark] < 0x80 && entry->tail[0] < 0x80) table->index.asciiPair = true;
    ++entries;
    if (observer != nullptr) observer->taken(observer->context, {mark, scan - mark + 1, scan + 2});

    const char16_t* replacement = text + scan + 2;
    // The line ends at the key's last unit when that is a line break, else
    // after the "=".
    if (!IsLineEnd(text[scan])) scan += 2;
    while (!EndsLine(text[scan])) ++scan;
    mark = scan;
    const char16_t ended = text[scan];
    text[scan] = 0;
    CopyLimitedW(entry->replacement, replacement, static_cast<int>(kSequenceReplacementUnits));
    if (ended == 0) return Stopped(entries, scan, SequenceStop::EndOfText);
    ++scan;
  }
}

}  // namespace

SequenceReading ParseSequenceTable(char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer, const FileServices& files) {
  FirstUnitSet& firsts = table->index.chainedFirsts;
  const SequenceReading reading = ReadSequenceEntries(text, table, firsts, observer, files);
  table->index.summarized = true;
  IndexLongChains(table, firsts, files);
  return reading;
}

void DropChainIndex(SequenceIndex* index, const FileServices& files) {
  if (index->slots != nullptr) files.release(index->slots);
  if (index->candidates != nullptr) files.release(index->candidates);
  if (index->blockList != nullptr) files.release(index->blockList);
  index->slots = nullptr;
  index->candidates = nullptr;
  index->blockList = nullptr;
  index->slotMask = 0;
  index->slotShift = 0;
  for (auto& word : index->indexedChains) word = 0;
}

void FreeSequenceTable(SequenceTable* table, const FileServices& files) {
  DropChainIndex(&table->index, files);
  // Only the heads of the chains the reader made need clearing: the others
  // stay untouched, as a fresh table's.
  if (table->index.summarized) {
    ForEachFirst(table->index.chainedFirsts, [&](char16_t first) { table->heads[first] = nullptr; });
  } else {
    for (auto& head : table->heads) head = nullptr;
  }
  table->index = SequenceIndex{};
  while (table->blocks != nullptr) {
    SequenceBlock* previous = table->blocks->previous;
    files.release(table->blocks);
    table->blocks = previous;
  }
}

const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched) {
  if (!HasChain(table, first)) return nullptr;
  const SequenceIndex& index = table.index;
  if (index.slots != nullptr && IsIndexed(index, first)) {
    // Every tail of an indexed chain has a second unit; a terminator matches
    // none of them.
    if (rest[0] == 0) return nullptr;
    const SequenceGroup* group = FindSlot(index, GroupKey(first, rest[0]));
    if (group->count == 0) return nullptr;
    return FindInGroup(index, *group, rest, matched);
  }
  for (const SequenceEntry* entry = table.heads[first]; entry != nullptr; entry = entry->next) {
    if (TailMatches(*entry, rest, matched)) return entry->replacement;
  }
  return nullptr;
}

int LoadSequenceTable() {
  // Every request asks: once loaded, an acquiring load answers.
  return LoadOnce(SequenceTableState, ReadProcessSequenceTable) ? 1 : 0;
}

const char16_t* FindSequence(char16_t first, const char16_t* rest, int* matched) {
  return FindSequence(ProcessSequenceTable, first, rest, matched);
}

}  // namespace veloma
