// The sequence table's reader on any text, held against the plain reader
// of tests/reference: the same entries and stop, and the same runs, each of
// the latest entry of its key. Every run is listed once, two to four units
// long with at most seven units of replacement, and the search for it, for
// it less its last unit and for it twice over gives what the chain walk
// gives.
#include <cstdint>
#include <set>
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

  const std::vector<reference::ListedRun> listed = reference::ListedRunsOf(*table);
  std::set<std::u16string> keys;
  for (const reference::ListedRun& run : listed) {
    Check(keys.insert(run.key).second, "a run is listed twice");
    Check(run.key.size() >= kSequenceKeyMinUnits && run.key.size() <= kSequenceKeyUnits,
          "a run is not two to four units");
    Check(run.matched == static_cast<int>(run.key.size()), "a run's match covers another length");
    Check(run.replacement.size() <= kSequenceReplacementUnits, "a replacement is too long");
  }
  const reference::Runs runs = reference::RunsOf(*table);
  Check(runs == reference::RunsOf(plain.chains), "the runs differ from the plain reader's");

  for (const auto& [key, replacement] : runs) {
    const std::u16string tail = key.substr(1);
    for (const std::u16string& rest : {tail, tail.substr(0, tail.size() - 1), tail + key}) {
      const SequenceMatch found = FindSequence(*table, key[0], rest.c_str());
      const reference::Run* walked = reference::FindRun(plain.chains, key[0], rest);
      Check((found.replacement == nullptr) == (walked == nullptr) &&
                (walked == nullptr ||
                 (std::u16string(found.replacement, found.units) == walked->replacement &&
                  found.matched == static_cast<int>(walked->tail.size()) + 1)),
            "the search differs from the chain walk");
      Check(walked == nullptr || MayHaveRun(*table, key[0], rest[0]),
            "the pair filter turns away a run");
    }
  }
  FreeSequenceTable(table);
  return 0;
}
