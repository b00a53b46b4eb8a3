// The sequence table's reader on any text, held against the plain reader
// of tests/reference: the same entries in the same chain order, the same
// stop, and every entry a terminated tail of one to three units and a
// terminated replacement of at most seven. The search of every chain gives
// what the chain walk gives.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "tables/sequence_table.h"
#include "tests/reference/tables.h"

using namespace veloma;
using namespace veloma::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SequenceTable* table = new SequenceTable();
  std::vector<char16_t> text = TerminatedUnits(data, size);
  const std::vector<char16_t> original = text;

  const SequenceReading reading = ParseSequenceTable(text.data(), text.size() - 1, table);
  Check(reading.stopOffset < text.size(), "stopped outside the text");
  Check(text == original, "the reader changed its text");

  const reference::SequenceReading plain =
      reference::ReadSequenceTable(std::u16string_view(original.data(), original.size() - 1));
  Check(reading.entries == plain.entries, "the entries differ in number from the plain reader's");
  Check(reading.stop == plain.stop && reading.stopOffset == plain.stopOffset,
        "the reading stops elsewhere than the plain reader's");
  const reference::Chains chains = reference::ChainsOf(*table);
  Check(chains == plain.chains, "the chains differ from the plain reader's");

  for (const auto& [first, runs] : chains) {
    for (const reference::Run& run : runs) {
      Check(run.tail.size() >= 1 && run.tail.size() <= kSequenceKeyUnits - 1,
            "a tail is not one to three units");
      Check(run.replacement.size() <= kSequenceReplacementUnits, "a replacement is too long");
      // The run itself, and the run with one unit less and one more.
      for (const std::u16string& rest :
           {run.tail, run.tail.substr(0, run.tail.size() - 1), run.tail + run.tail}) {
        int matched = -1;
        const char16_t* found = FindSequence(*table, first, rest.c_str(), &matched);
        const reference::Run* walked = reference::FindRun(plain.chains, first, rest);
        Check((found == nullptr) == (walked == nullptr) &&
                  (walked == nullptr || (found == walked->replacement &&
                                         matched == static_cast<int>(walked->tail.size()) + 1)),
              "the search differs from the chain walk");
      }
    }
  }
  FreeSequenceTable(table);
  return 0;
}
