// The sequence table's reader on any text: it stays inside the text, and
// every entry it makes holds a terminated tail of one to three units and a
// terminated replacement of at most seven.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "tables/sequence_table.h"

using namespace veloma;
using namespace veloma::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SequenceTable* table = new SequenceTable();
  std::vector<char16_t> text = TerminatedUnits(data, size);
  const std::vector<char16_t> original = text;

  const SequenceReading reading = ParseSequenceTable(text.data(), table);
  Check(reading.stopOffset < text.size(), "stopped outside the text");

  size_t entries = 0;
  // Chains begin only with units of the text.
  for (char16_t first : DistinctUnits(original)) {
    for (const SequenceEntry* entry = table->heads[first]; entry != nullptr;
         entry = entry->next) {
      ++entries;
      size_t tail = 0;
      while (tail < 4 && entry->tail[tail] != 0) ++tail;
      Check(tail >= 1 && tail <= 3, "a tail is not one to three units and a terminator");
      size_t replacement = 0;
      while (replacement < 8 && entry->replacement[replacement] != 0) ++replacement;
      Check(replacement <= 7, "a replacement is not terminated within eight units");
    }
  }
  Check(entries == reading.entries, "the entries in the chains are not those counted");
  FreeSequenceTable(table);
  return 0;
}
