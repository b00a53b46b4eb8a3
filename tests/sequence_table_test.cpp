#include "tables/sequence_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {
// How many more nothrow allocations may succeed; negative: all of them.
int nothrowAllocationsLeft = -1;
}  // namespace

// The readers allocate entries with nothrow new; this lets a test run out of
// memory on purpose.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (nothrowAllocationsLeft == 0) return nullptr;
  if (nothrowAllocationsLeft > 0) --nothrowAllocationsLeft;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace veloma {
namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Every entry as key (first unit and tail) and replacement, chain by chain
// in the order of their first units, each chain from its head.
Entries Contents(const SequenceTable& table) {
  Entries entries;
  for (size_t first = 0; first < kUnitCount; ++first) {
    for (const SequenceEntry* e = table.heads[first]; e != nullptr; e = e->next) {
      entries.emplace_back(static_cast<char16_t>(first) + std::u16string(e->tail),
                           std::u16string(e->replacement));
    }
  }
  return entries;
}

class SequenceTableTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeSequenceTable(table_.get()); }

  SequenceReading Parse(const std::u16string& file) {
    text_.assign(file.begin(), file.end());
    text_.push_back(0);
    return ParseSequenceTable(text_.data(), table_.get());
  }

  std::unique_ptr<SequenceTable> table_ = std::make_unique<SequenceTable>();
  std::vector<char16_t> text_;
};

struct ParseCase {
  const char* description;
  std::u16string file;
  Entries entries;
  SequenceStop stop;
  size_t stopOffset;
};

const std::vector<ParseCase>& ParseCases() {
  using enum SequenceStop;
  static const std::vector<ParseCase> cases = {
      {"entries on lines ending in CR LF", u"\r\nAB=x\r\nCD=yy\r\n",
       {{u"AB", u"x"}, {u"CD", u"yy"}}, EndOfText, 15},
      {"the byte-order mark is the first key's first unit", u"\uFEFFAB=x\r\nCD=yy",
       {{u"CD", u"yy"}, {u"\uFEFFAB", u"x"}}, EndOfText, 12},
      {"a two-unit key on the very first line ends the reading", u"AB=x", {}, KeyTooShort, 1},
      {"a three-unit key on the very first line is read", u"ABC=x", {{u"ABC", u"x"}}, EndOfText,
       5},
      {"a long key counts with four units and a long replacement with seven",
       u"\r\nABCDEF=0123456789", {{u"ABCD", u"0123456"}}, EndOfText, 19},
      {"a one-unit key ends the reading", u"\r\nAB=x\r\nC=y\r\nDE=z", {{u"AB", u"x"}}, KeyTooShort,
       8},
      {"a line starting with \"=\" ends the reading", u"\r\nAB=x\r\n=y\r\nCD=z", {{u"AB", u"x"}},
       LineMarkAtEnd, 7},
      {"a later entry goes to the head of its chain", u"\r\nAB=1\r\nAB=2\r\nABC=3",
       {{u"ABC", u"3"}, {u"AB", u"2"}, {u"AB", u"1"}}, EndOfText, 19},
      {"the same lines in the opposite order", u"\r\nABC=3\r\nAB=2\r\nAB=1",
       {{u"AB", u"1"}, {u"AB", u"2"}, {u"ABC", u"3"}}, EndOfText, 19},
      {"a replacement may hold \"=\"", u"\r\nAB=c=d", {{u"AB", u"c=d"}}, EndOfText, 8},
      {"an empty replacement", u"\r\nAB=\r\nCD=y", {{u"AB", u""}, {u"CD", u"y"}}, EndOfText, 11},
      {"blank lines and lines without \"=\" are passed over",
       u"\r\nAB=x\r\n\r\nnothing here\r\n\r\nCD=y\r\n", {{u"AB", u"x"}, {u"CD", u"y"}}, EndOfText,
       32},
      {"a first line without \"=\" is passed over", u"header\r\nAB=x",
       {{u"AB", u"x"}}, EndOfText, 12},
      {"lines ending in LF alone end the reading after the first entry", u"\nAB=x\nCD=y\n",
       {{u"AB", u"x"}}, LineMarkAtEnd, 7},
      {"lines ending in CR alone end the reading after the first entry", u"\rAB=x\rCD=y\r",
       {{u"AB", u"x"}}, LineMarkAtEnd, 7},
      {"a last line without a line break is read", u"\r\nAB=x\r\nCD=y",
       {{u"AB", u"x"}, {u"CD", u"y"}}, EndOfText, 12},
      {"text without \"=\" after the last line break adds nothing", u"\r\nAB=x\r\ntrailing",
       {{u"AB", u"x"}}, EndOfText, 16},
      {"nothing is trimmed", u"\r\n A B= x ", {{u" A B", u" x "}}, EndOfText, 10},
      {"each half of a surrogate pair is a unit of its own", u"\r\n\U0001F600X=s",
       {{u"\U0001F600X", u"s"}}, EndOfText, 7},
      {"an empty text", u"", {}, EndOfText, 0},
  };
  return cases;
}

TEST_F(SequenceTableTest, ReadsEntriesUntilALineBreaksTheRules) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.description);
    FreeSequenceTable(table_.get());
    const SequenceReading reading = Parse(c.file);
    EXPECT_EQ(Contents(*table_), c.entries);
    EXPECT_EQ(reading.entries, c.entries.size());
    EXPECT_EQ(reading.stop, c.stop);
    EXPECT_EQ(reading.stopOffset, c.stopOffset);
  }
}

TEST_F(SequenceTableTest, KeepsTheEntriesMadeBeforeMemoryRanOut) {
  nothrowAllocationsLeft = 1;
  const SequenceReading reading = Parse(u"\r\nAB=x\r\nCD=y\r\nEF=z");
  nothrowAllocationsLeft = -1;
  EXPECT_EQ(Contents(*table_), (Entries{{u"AB", u"x"}}));
  EXPECT_EQ(reading.entries, 1u);
  EXPECT_EQ(reading.stop, SequenceStop::OutOfMemory);
  EXPECT_EQ(reading.stopOffset, 9u);
}

struct FindCase {
  const char* description;
  char16_t first;
  const char16_t* rest;
  const char16_t* replacement;  // nullptr: no match
  int matched;
};

TEST_F(SequenceTableTest, FindsTheFirstMatchingEntryOfAChain) {
  Parse(u"\r\nAB=1\r\nAB=2\r\nABC=3\r\nABCD=4\r\nXY=\r\n");
  const FindCase cases[] = {
      {"the first entry of the chain that matches wins", u'A', u"BC", u"3", 3},
      {"an entry after a longer one that does not match", u'A', u"BX", u"2", 2},
      {"a four-unit run", u'A', u"BCD", u"4", 4},
      {"a run at the end of the text", u'A', u"B", u"2", 2},
      {"a terminator before the tail's end is a mismatch", u'A', u"", nullptr, -7},
      {"a unit without a chain", u'B', u"C", nullptr, -7},
      {"an empty replacement is a match", u'X', u"Y", u"", 2},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.description);
    int matched = -7;
    const char16_t* replacement = FindSequence(*table_, c.first, c.rest, &matched);
    if (c.replacement == nullptr) {
      EXPECT_EQ(replacement, nullptr);
    } else {
      ASSERT_NE(replacement, nullptr);
      EXPECT_EQ(std::u16string(replacement), c.replacement);
    }
    EXPECT_EQ(matched, c.matched);
  }
}

TEST_F(SequenceTableTest, LetsAnOlderEntryShadowALongerOne) {
  Parse(u"\r\nABCD=4\r\nAB=1");
  int matched = 0;
  const char16_t* replacement = FindSequence(*table_, u'A', u"BCD", &matched);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(std::u16string(replacement), u"1");
  EXPECT_EQ(matched, 2);
}

TEST_F(SequenceTableTest, DoesNotMatchALongerRunAgainstTheTextsEnd) {
  Parse(u"\r\nABCD=4");
  int matched = -7;
  EXPECT_EQ(FindSequence(*table_, u'A', u"BC", &matched), nullptr);
  EXPECT_EQ(matched, -7);
}

TEST(ProcessSequenceTable, IsWhatTheShortFindSequenceSearches) {
  SequenceEntry entry{{u'q', 0}, {u'Q', 0}, nullptr};
  SequenceEntry*& head = ProcessSequenceTable.heads[0xE000];
  SequenceEntry* const saved = head;
  head = &entry;
  int matched = 0;
  const char16_t* replacement = FindSequence(u'\xE000', u"q", &matched);
  head = saved;
  EXPECT_EQ(replacement, entry.replacement);
  EXPECT_EQ(matched, 2);
}

}  // namespace
}  // namespace veloma
