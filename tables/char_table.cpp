#include "tables/char_table.h"

#include "platform/run_once.h"
#include "tables/file_reading.h"

namespace veloma {

namespace {

bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// A line end or the terminator; one comparison for the units of a line.
bool EndsLine(char16_t unit) { return unit <= u'\r' && (unit == 0 || IsLineEnd(unit)); }

platform::OnceFlag charTableOnce{0};
// The file's text, which the slots point into; kept for the process.
char16_t* charTableText = nullptr;

void AttemptCharTable() {
  int expected = -1;
  if (!CharTableState.compare_exchange_strong(expected, 0)) return;
  // The table is static storage, empty until this one attempt: clearing it
  // would only fault in all of its 512 KiB.

  char16_t* path = TablePath(u"1.tbl");
  if (path == nullptr) return;
  charTableText = ReadWholeFile(path);
  kSystemFiles.release(path);
  if (charTableText == nullptr) return;

  ParseCharTable(charTableText, &ProcessCharTable);
  CharTableState.store(1);
}

}  // namespace

constinit CharTable ProcessCharTable{};
std::atomic<int> CharTableState{-1};

size_t ParseCharTable(char16_t* text, CharTable* table, const EntryObserver* observer) {
  size_t entries = 0;
  size_t position = 0;
  while (text[position] != 0) {
    // The key is the unit right before "=".
    size_t key = position;
    while (text[key + 1] != u'=') {
      ++key;
      if (text[key] == 0) return entries;
    }
    table->slots[text[key]] = text + key + 2;
    ++entries;
    if (observer != nullptr) observer->taken(observer->context, {key, 1, key + 2});

    // The line end is looked for from the key itself, so a key that is a
    // line break ends its own line; else it is after the "=".
    size_t end = IsLineEnd(text[key]) ? key : key + 2;
    while (!EndsLine(text[end])) ++end;
    if (text[end] == 0) return entries;
    text[end] = 0;
    position = end + 1;
  }
  return entries;
}

int LoadCharTable() {
  platform::RunOnce(charTableOnce, AttemptCharTable);
  return CharTableState.load(std::memory_order_acquire) == 1 ? 1 : 0;
}

}  // namespace veloma
