// The character table's reader on any text: it stays inside the text, every
// slot it fills points at a replacement inside the text, right after a "="
// that follows the slot's key, and the packed entries agree with the slots.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "tables/char_table.h"

using namespace veloma;
using namespace veloma::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Starts empty, and each run empties what it filled.
  static CharTable* table = new CharTable();
  std::vector<char16_t> text = TerminatedUnits(data, size);
  const std::vector<char16_t> original = text;
  const std::vector<char16_t> keys = DistinctUnits(original);

  const size_t entries = ParseCharTable(text.data(), table);

  const char16_t* begin = text.data();
  const char16_t* end = begin + text.size();
  size_t filled = 0;
  for (char16_t key : keys) {
    const char16_t* replacement = table->slots[key];
    const PackedReplacement& packed = table->packed[key];
    if (replacement == nullptr) {
      Check(packed.present == 0, "a unit without an entry has a packed one");
      continue;
    }
    ++filled;
    size_t length = 0;
    while (replacement[length] != 0) ++length;
    Check(packed.present == 1 &&
              (length > kPackedUnits ? packed.length == kLongReplacement
                                     : packed.length == length &&
                                           std::equal(replacement, replacement + length,
                                                      packed.units)),
          "the packed entry differs from the slot's");
    Check(replacement >= begin + 2 && replacement < end, "a slot points outside the text");
    const size_t at = static_cast<size_t>(replacement - begin);
    Check(original[at - 1] == u'=' && original[at - 2] == key,
          "a slot's replacement does not follow its key and '='");
  }
  Check(filled <= entries, "more slots filled than entries read");
  Check(text.back() == 0, "the terminator was overwritten");
  ClearCharTable(table);
  return 0;
}
