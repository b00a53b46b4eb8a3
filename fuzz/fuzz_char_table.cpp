// The character table's reader on any text: it stays inside the text, and
// every entry it keeps is the replacement that follows the key's last "=",
// in place when it is long.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "tables/char_table.h"
#include "tests/reference/tables.h"

using namespace veloma;
using namespace veloma::fuzzing;

namespace {

// Where the last entry taken for each key begins its replacement.
struct LastStarts {
  std::vector<size_t> start = std::vector<size_t>(kUnitCount, SIZE_MAX);
  const std::vector<char16_t>* text = nullptr;
};

void NoteStart(void* context, const EntrySpan& entry) {
  auto* starts = static_cast<LastStarts*>(context);
  starts->start[(*starts->text)[entry.keyStart]] = entry.replacementStart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Starts empty, and each run empties what it filled.
  static CharTable* table = new CharTable();
  std::vector<char16_t> text = TerminatedUnits(data, size);
  const std::vector<char16_t> original = text;
  const std::vector<char16_t> keys = DistinctUnits(original);

  LastStarts starts;
  starts.text = &original;
  const EntryObserver observer{NoteStart, &starts};
  const size_t entries = ParseCharTable(text.data(), table, &observer);

  size_t filled = 0;
  for (char16_t key : keys) {
    std::u16string_view replacement;
    const bool found = FindReplacement(*table, key, &replacement);
    const size_t at = starts.start[key];
    Check(found == (at != SIZE_MAX), "an entry was kept that the reader never took, or lost");
    if (!found) continue;
    ++filled;
    Check(at >= 2 && at < text.size() && original[at - 1] == u'=' && original[at - 2] == key,
          "a replacement does not follow its key and '='");
    // As the file has it, up to the line end (or, for a line-break key, to
    // the next line end the reader took), in the table's own text.
    Check(replacement.data() >= table->text &&
              replacement.data() + replacement.size() <= table->text + original.size(),
          "a replacement is not the table's own text");
  }
  Check(filled <= entries, "more keys filled than entries read");
  Check(reference::CharEntriesOf(*table) ==
            reference::ReadCharTable(std::u16string_view(original.data(), original.size() - 1)),
        "the table differs from the plain reader's");
  Check(text == original, "the reader changed the text it was given");
  FreeCharTable(table);
  return 0;
}
