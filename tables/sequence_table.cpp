#include "tables/sequence_table.h"

#include <mutex>
#include <new>

#include "tables/copy_limited.h"
#include "tables/file_reading.h"

namespace veloma {

namespace {

constexpr int kTailUnits = 3;
constexpr int kReplacementUnits = 7;

bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

std::once_flag sequenceTableOnce;

void AttemptSequenceTable() {
  int expected = -1;
  if (!SequenceTableState.compare_exchange_strong(expected, 0)) return;
  for (auto& head : ProcessSequenceTable.heads) head = nullptr;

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

}  // namespace

SequenceTable ProcessSequenceTable;
std::atomic<int> SequenceTableState{-1};

// Two positions walk the text: the scan position, and the line mark, which
// stands on the last line break seen (or on the first unit, or on the end of
// the previous entry). A key runs from just after the mark to the unit before
// "="; on the first line, where the mark is no line break, it starts at the
// mark itself.
SequenceReading ParseSequenceTable(char16_t* text, SequenceTable* table,
                                   const EntryObserver* observer) {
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

    auto* entry = new (std::nothrow) SequenceEntry{};
    if (entry == nullptr) return Stopped(entries, scan, SequenceStop::OutOfMemory);
    // Units of a longer key beyond the fourth are not part of the run.
    int tailLength = 0;
    for (size_t i = mark + 1; i <= scan && tailLength < kTailUnits; ++i) {
      entry->tail[tailLength++] = text[i];
    }
    entry->tail[tailLength] = 0;
    entry->next = table->heads[text[mark]];
    table->heads[text[mark]] = entry;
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

void FreeSequenceTable(SequenceTable* table) {
  for (auto& head : table->heads) {
    while (head != nullptr) {
      SequenceEntry* next = head->next;
      delete head;
      head = next;
    }
  }
}

const char16_t* FindSequence(const SequenceTable& table, char16_t first, const char16_t* rest,
                             int* matched) {
  for (const SequenceEntry* entry = table.heads[first]; entry != nullptr; entry = entry->next) {
    // Stops at the first unit that differs, so never reads past the end of
    // `rest`: its terminator differs from every tail unit.
    int n = 0;
    while (n < kTailUnits && entry->tail[n] != 0 && rest[n] == entry->tail[n]) ++n;
    if (n == kTailUnits || entry->tail[n] == 0) {
      *matched = n + 1;
      return entry->replacement;
    }
  }
  return nullptr;
}

int LoadSequenceTable() {
  std::call_once(sequenceTableOnce, AttemptSequenceTable);
  return SequenceTableState.load() == 1 ? 1 : 0;
}

const char16_t* FindSequence(char16_t first, const char16_t* rest, int* matched) {
  return FindSequence(ProcessSequenceTable, first, rest, matched);
}

}  // namespace veloma
