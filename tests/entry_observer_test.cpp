// The readers tell an observer where each entry they take lies, in the
// file's order, for the tools that explain a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tables/char_table.h"
#include "tables/sequence_table.h"

namespace veloma {
namespace {

// Positions and length count UTF-16 units from the first unit of the text, a byte-order mark
// included.
struct Seen {
  size_t keyStart;
  size_t keyLength;
  size_t replacementStart;
  bool operator==(const Seen&) const = default;
};

// The cast is unchecked: context has to be the address of a std::vector<Seen>, as both observers
// below pass it.
void Collect(void* context, const EntrySpan& span) {
  static_cast<std::vector<Seen>*>(context)->push_back(
      {span.keyStart, span.keyLength, span.replacementStart});
}

TEST(EntryObserver, SeesEveryCharacterEntryAtItsKeyEvenWhenALaterOneWins) {
  std::u16string text = u"\uFEFFa=x\r\nbc=yy\r\na=z";
  auto table = std::make_unique<CharTable>();
  std::vector<Seen> seen;
  const EntryObserver observer{Collect, &seen};
  EXPECT_EQ(ParseCharTable(text.data(), table.get(), &observer), 3u);
  FreeCharTable(table.get());
  // In "bc=yy" only c, the unit right before '=', is the key: b lies at 6, c at 7, the replacement
  // at 9. The later a=z is reported beside the first a, not in its place.
  EXPECT_EQ(seen, (std::vector<Seen>{{1, 1, 3}, {7, 1, 9}, {13, 1, 15}}));
}

TEST(EntryObserver, SeesSequenceKeysWholeUpToTheStop) {
  std::u16string text = u"\r\nab=x\r\ncdefg=y\r\nh=z\r\nij=w";
  auto table = std::make_unique<SequenceTable>();
  std::vector<Seen> seen;
  const EntryObserver observer{Collect, &seen};
  const SequenceReading reading = ParseSequenceTable(text.data(), table.get(), &observer);
  FreeSequenceTable(table.get());
  EXPECT_EQ(reading.entries, 2u);
  EXPECT_EQ(reading.stop, SequenceStop::KeyTooShort);
  // The one-unit key h stops the reading, so neither it nor ij=w after it is reported.
  EXPECT_EQ(seen, (std::vector<Seen>{{2, 2, 5}, {8, 5, 14}}));
}

}  // namespace
}  // namespace veloma
