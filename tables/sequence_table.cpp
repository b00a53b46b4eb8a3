#include "tables/sequence_table.h"

#include <cstdint>
#include <cstring>

#include "platform/run_once.h"
#include "tables/copy_limited.h"
#include "tables/file_reading.h"

namespace veloma {

namespace {

constexpr int kTailUnits = 3;
constexpr int kReplacementUnits = 7;

bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

platform::OnceFlag sequenceTableOnce{0};

void AttemptSequenceTable() {
  int expected = -1;
  if (!SequenceTableState.compare_exchange_strong(expected, 0)) return;
  // Static storage, empty until this one attempt (see the character table).

  char16_t* path = TablePath(u"2.tbl");
  if (path == nullptr) return;
  char16_t* text = ReadWholeFile(path);
  kSystemFiles.release(path);
  if (text == nullptr) return;

  ParseSequenceTable(text, &ProcessSequenceTable);
  kSystemFiles.release(text);
  SequenceTableState.store(1);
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

uint32_t SlotOf(uint32_t key, uint32_t mask) { return (key * 0x9E3779B1u >> 7) & mask; }

bool IsIndexed(const SequenceIndex& index, char16_t first) {
  return (index.indexedChains[first / 64] >> (first % 64) & 1) != 0;
}

// The slot of `key`, or the empty slot where it would go.
SequenceGroup* FindSlot(const SequenceIndex& index, uint32_t key) {
  uint32_t slot = SlotOf(key, index.slotMask);
  while (index.slots[slot].count != 0 && index.slots[slot].key != key) {
    slot = (slot + 1) & index.slotMask;
  }
  return &index.slots[slot];
}

// A chain is worth an index when it is long; it can have one only when every
// tail has a second unit to group by (the reader never makes an empty tail).
bool DeservesIndex(const SequenceEntry* head) {
  size_t length = 0;
  for (const SequenceEntry* entry = head; entry != nullptr; entry = entry->next) {
    if (entry->tail[0] == 0) return false;
    ++length;
  }
  return length > kWalkedChainLength;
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

// Builds the index of the long chains among those of `firsts`. Without
// memory for it the table stays without one.
void IndexLongChains(SequenceTable* table, const FirstUnitSet& firsts,
                     const FileServices& memory) {
  SequenceIndex& index = table->index;
  size_t entryCount = 0;
  ForEachFirst(firsts, [&](char16_t first) {
    if (!DeservesIndex(table->heads[first])) return;
    index.indexedChains[first / 64] |= uint64_t{1} << (first % 64);
    for (const SequenceEntry* entry = table->heads[first]; entry != nullptr;
         entry = entry->next) {
      ++entryCount;
    }
  });
  if (entryCount == 0 || entryCount > UINT32_MAX / 4) {
    for (auto& word : index.indexedChains) word = 0;
    return;
  }

  // There are at most as many groups as entries, so at most half the slots
  // are taken and a probe ends soon.
  uint32_t slotCount = 16;
  while (slotCount < entryCount * 2) slotCount *= 2;
  index.slots = static_cast<SequenceGroup*>(memory.allocate(slotCount * sizeof(SequenceGroup)));
  index.entries =
      static_cast<const SequenceEntry**>(memory.allocate(entryCount * sizeof(SequenceEntry*)));
  if (index.slots == nullptr || index.entries == nullptr) {
    if (index.slots != nullptr) memory.release(index.slots);
    if (index.entries != nullptr) memory.release(index.entries);
    index.slots = nullptr;
    index.entries = nullptr;
    for (auto& word : index.indexedChains) word = 0;
    return;
  }
  std::memset(index.slots, 0, slotCount * sizeof(SequenceGroup));
  index.slotMask = slotCount - 1;

  // Count each group, give each its range, then fill the ranges walking each
  // chain from its head, which keeps chain order within a group.
  ForEachFirst(index.indexedChains, [&](char16_t first) {
    for (const SequenceEntry* entry = table->heads[first]; entry != nullptr;
         entry = entry->next) {
      const uint32_t key = GroupKey(first, entry->tail[0]);
      SequenceGroup* group = FindSlot(index, key);
      group->key = key;
      ++group->count;
    }
  });
  uint32_t next = 0;
  for (uint32_t slot = 0; slot < slotCount; ++slot) {
    index.slots[slot].begin = next;
    next += index.slots[slot].count;
  }
  ForEachFirst(index.indexedChains, [&](char16_t first) {
    for (const SequenceEntry* entry = table->heads[first]; entry != nullptr;
         entry = entry->next) {
      // `begin` runs ahead while the group fills, and is set back below.
      index.entries[FindSlot(index, GroupKey(first, entry->tail[0]))->begin++] = entry;
    }
  });
  for (uint32_t slot = 0; slot < slotCount; ++slot) {
    index.slots[slot].begin -= index.slots[slot].count;
  }
}

// Whether `entry`'s tail from unit `from` on matches `rest` from there.
// Stops at the first unit that differs, so never reads past the end of
// `rest`: its terminator differs from every tail unit.
bool TailMatches(const SequenceEntry& entry, const char16_t* rest, int from, int* matched) {
  int n = from;
  while (n < kTailUnits && entry.tail[n] != 0 && rest[n] == entry.tail[n]) ++n;
  if (n == kTailUnits || entry.tail[n] == 0) {
    *matched = n + 1;
    return true;
  }
  return false;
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
                                    const EntryObserver* observer, const FileServices& memory) {
  size_t entries = 0;
  size_t scan = 0;
  size_t mark = 0;
  for (;;) {
    if (text[scan] == 0) return Stopped(entries, scan, SequenceStop::EndOfText);

    while (text[scan + 1] != u'=') {
      if (IsLineEnd(text[scan])) mark = scan;
      ++scan;
      if (text[scan] == 0) return Stopped(entries, scan, SequenceStop::EndOfText);
    }

    if (text[mark] == 0) return Stopped(entries, scan, SequenceStop::LineMarkAtEnd);
    if (scan - mark < 2) return Stopped(entries, scan, SequenceStop::KeyTooShort);
    if (IsLineEnd(text[mark])) ++mark;

    auto* entry = static_cast<SequenceEntry*>(memory.allocate(sizeof(SequenceEntry)));
    if (entry == nullptr) return Stopped(entries, scan, SequenceStop::OutOfMemory);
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
    ++entries;
    if (observer != nullptr) observer->taken(observer->context, {mark, scan - mark + 1, scan + 2});

    const char16_t* replacement = text + scan + 2;
    while (text[scan] != 0 && !IsLineEnd(text[scan])) ++scan;
    mark = scan;
    const char16_t ended = text[scan];
    text[scan] = 0;
    CopyLimitedW(entry->replacement, replacement, kReplacementUnits);
    if (ended == 0) return Stopped(entries, scan, SequenceStop::EndOfText);
    ++scan;
  }
}

}  // namespace

SequenceReading ParseSequenceTable(char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer, const FileServices& memory) {
  FirstUnitSet& firsts = table->index.chainedFirsts;
  const SequenceReading reading = ReadSequenceEntries(text, table, firsts, observer, memory);
  table->index.summarized = true;
  IndexLongChains(table, firsts, memory);
  return reading;
}

void FreeSequenceTable(SequenceTable* table, const FileServices& memory) {
  if (table->index.slots != nullptr) memory.release(table->index.slots);
  if (table->index.entries != nullptr) memory.release(table->index.entries);
  table->index = SequenceIndex{};
  for (auto& head : table->heads) {
    while (head != nullptr) {
      SequenceEntry* next = head->next;
      memory.release(head);
      head = next;
    }
  }
}

const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched) {
  if (!HasChain(table, first)) return nullptr;
  const SequenceEntry* head = table.heads[first];
  const SequenceIndex& index = table.index;
  if (index.slots != nullptr && IsIndexed(index, first)) {
    // Every tail of an indexed chain has a second unit; a terminator matches
    // none of them.
    if (rest[0] == 0) return nullptr;
    const SequenceGroup* group = FindSlot(index, GroupKey(first, rest[0]));
    for (uint32_t i = 0; i < group->count; ++i) {
      const SequenceEntry* entry = index.entries[group->begin + i];
      if (TailMatches(*entry, rest, 1, matched)) return entry->replacement;
    }
    return nullptr;
  }
  for (const SequenceEntry* entry = head; entry != nullptr; entry = entry->next) {
    if (TailMatches(*entry, rest, 0, matched)) return entry->replacement;
  }
  return nullptr;
}

int LoadSequenceTable() {
  platform::RunOnce(sequenceTableOnce, AttemptSequenceTable);
  return SequenceTableState.load(std::memory_order_acquire) == 1 ? 1 : 0;
}

const char16_t* FindSequence(char16_t first, const char16_t* rest, int* matched) {
  return FindSequence(ProcessSequenceTable, first, rest, matched);
}

}  // namespace veloma
