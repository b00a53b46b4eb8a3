#include "tables/sequence_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/reference/tables.h"

namespace veloma {
namespace {

using namespace std::string_literals;

// How many more allocations of the rationed memory may succeed (-1: any
// number), how many it has made, and how many of its blocks are still held.
int allocationsLeft = -1;
int allocationsMade = 0;
int blocksHeld = 0;

void* AllocateRationed(size_t bytes) {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  void* block = kSystemFiles.allocate(bytes);
  if (block != nullptr) {
    ++allocationsMade;
    ++blocksHeld;
  }
  return block;
}

void ReleaseRationed(void* block) {
  --blocksHeld;
  kSystemFiles.release(block);
}

// The heap, running out after `allocationsLeft` blocks: a reader runs out of
// memory on purpose, and must give back every block it took.
const FileServices kRationedMemory = {
    kSystemFiles.open,  kSystemFiles.size, kSystemFiles.read,
    kSystemFiles.close, AllocateRationed,  ReleaseRationed,
};

void Ration(int allocations) {
  allocationsLeft = allocations;
  allocationsMade = 0;
  blocksHeld = 0;
}

bool IsAllZero(const SequenceTable& table) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&table);
  return std::all_of(bytes, bytes + sizeof table, [](unsigned char b) { return b == 0; });
}

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Every run the table keeps, as key (first unit and tail) and replacement,
// in the order of their keys. Each is listed once, as a run of two to four
// units whose match covers its key, with at most the most units of a
// replacement.
Entries Contents(const SequenceTable& table) {
  Entries entries;
  for (const reference::ListedRun& run : reference::ListedRunsOf(table)) {
    EXPECT_GE(run.key.size(), kSequenceKeyMinUnits);
    EXPECT_LE(run.key.size(), kSequenceKeyUnits);
    EXPECT_EQ(run.matched, static_cast<int>(run.key.size()));
    EXPECT_LE(run.replacement.size(), kSequenceReplacementUnits);
    entries.emplace_back(run.key, run.replacement);
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_TRUE(std::adjacent_find(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }) ==
              entries.end())
      << "a run is listed twice";
  return entries;
}

// The runs the plain reader's chain walk finds, as Contents lists them.
Entries PlainContents(const std::u16string& file) {
  const reference::Runs runs = reference::RunsOf(reference::ReadSequenceTable(file).chains);
  return Entries(runs.begin(), runs.end());
}

class SequenceTableTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeSequenceTable(table_.get()); }

  SequenceReading Parse(const std::u16string& file, const FileServices& files = kSystemFiles) {
    text_.assign(file.begin(), file.end());
    text_.push_back(0);
    return ParseSequenceTable(text_.data(), table_.get(), nullptr, files);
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
  size_t shadowed = 0;  // entries read whose run a later entry took
};

const std::vector<ParseCase>& ParseCases() {
  using enum SequenceStop;
  // clang-format off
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
       KeyMissing, 7},
      {"so does one after a blank line", u"\r\nAB=x\r\n\r\n=y\r\nCD=z", {{u"AB", u"x"}},
       KeyMissing, 9},
      {"a later entry of a run takes the place of an earlier one", u"\r\nAB=1\r\nAB=2\r\nABC=3",
       {{u"AB", u"2"}, {u"ABC", u"3"}}, EndOfText, 19, 1},
      {"the same lines in the opposite order", u"\r\nABC=3\r\nAB=2\r\nAB=1",
       {{u"AB", u"1"}, {u"ABC", u"3"}}, EndOfText, 19, 1},
      {"long keys of one run are one run, the last one's",
       u"\r\nABCDE=1\r\nABCDF=2\r\nABCDEG=3", {{u"ABCD", u"3"}}, EndOfText, 28, 2},
      {"a four-unit key and a long key of its run are one run",
       u"\r\nABCD=1\r\nABCDE=2\r\nABCD=3\r\nABCDE=4\r\nABCD=5", {{u"ABCD", u"5"}}, EndOfText,
       42, 4},
      {"a long key's replacement follows its whole key", u"\r\nABCDEFGH=12\r\nXYZ=3",
       {{u"ABCD", u"12"}, {u"XYZ", u"3"}}, EndOfText, 20},
      {"lines parted by CR CR hold an entry each", u"\r\nAB=x\r\rCD=y\r\rEF=z",
       {{u"AB", u"x"}, {u"CD", u"y"}, {u"EF", u"z"}}, EndOfText, 18},
      {"a replacement may hold \"=\"", u"\r\nAB=c=d", {{u"AB", u"c=d"}}, EndOfText, 8},
      {"an empty replacement", u"\r\nAB=\r\nCD=y", {{u"AB", u""}, {u"CD", u"y"}}, EndOfText, 11},
      {"blank lines and lines without \"=\" are passed over",
       u"\r\nAB=x\r\n\r\nnothing here\r\n\r\nCD=y\r\n", {{u"AB", u"x"}, {u"CD", u"y"}}, EndOfText,
       32},
      {"a first line without \"=\" is passed over", u"header\r\nAB=x",
       {{u"AB", u"x"}}, EndOfText, 12},
      {"lines ending in LF alone end the reading after the first entry", u"\nAB=x\nCD=y\n",
       {{u"AB", u"x"}}, LoneLineBreak, 7},
      {"lines ending in CR alone end the reading after the first entry", u"\rAB=x\rCD=y\r",
       {{u"AB", u"x"}}, LoneLineBreak, 7},
      {"after a line ending in LF alone, a line starting with \"=\" has no key",
       u"\nAB=x\nCD\n=y", {{u"AB", u"x"}}, KeyMissing, 8},
      {"a last line without a line break is read", u"\r\nAB=x\r\nCD=y",
       {{u"AB", u"x"}, {u"CD", u"y"}}, EndOfText, 12},
      {"text without \"=\" after the last line break adds nothing", u"\r\nAB=x\r\ntrailing",
       {{u"AB", u"x"}}, EndOfText, 16},
      {"nothing is trimmed", u"\r\n A B= x ", {{u" A B", u" x "}}, EndOfText, 10},
      {"each half of a surrogate pair is a unit of its own", u"\r\n\U0001F600X=s",
       {{u"\U0001F600X", u"s"}}, EndOfText, 7},
      {"an empty text", u"", {}, EndOfText, 0},
      // Lines with room after them, which the reader takes a word at a time.
      {"replacements of seven units and of eight, cut to seven",
       u"\r\nAB=1234567\r\nCD=12345678\r\nEF=x\r\nGH=yyyyyyy",
       {{u"AB", u"1234567"}, {u"CD", u"1234567"}, {u"EF", u"x"}, {u"GH", u"yyyyyyy"}}, EndOfText,
       43},
      {"a four-unit key and a seven-unit replacement", u"\r\nABCD=1234567\r\nEF=x\r\nGH=yyyyyyy",
       {{u"ABCD", u"1234567"}, {u"EF", u"x"}, {u"GH", u"yyyyyyy"}}, EndOfText, 32},
      {"a tab and other controls in a replacement are kept",
       u"\r\nAB=x\ty\r\nCD=\x01\x0C\r\nEF=zzzzzzz\r\nGH=zzzzzzz",
       {{u"AB", u"x\ty"}, {u"CD", u"\x01\x0C"}, {u"EF", u"zzzzzzz"}, {u"GH", u"zzzzzzz"}},
       EndOfText, 39},
      {"a line break inside a key starts the key after it",
       u"\r\nAB=x\r\nC\nDE=y\r\nFG=zzzzzzz\r\nHI=zzzzzzz",
       {{u"AB", u"x"}, {u"DE", u"y"}, {u"FG", u"zzzzzzz"}, {u"HI", u"zzzzzzz"}}, EndOfText, 38},
      {"two line breaks after an entry, then another", u"\r\nAB=x\n\nCD=y\r\nEF=zzzzzzz\r\nGH=zzzzzzz",
       {{u"AB", u"x"}, {u"CD", u"y"}, {u"EF", u"zzzzzzz"}, {u"GH", u"zzzzzzz"}}, EndOfText, 36},
  };
  // clang-format on
  return cases;
}

TEST_F(SequenceTableTest, ReadsEntriesUntilALineBreaksTheRules) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.description);
    FreeSequenceTable(table_.get());
    const SequenceReading reading = Parse(c.file);
    EXPECT_EQ(Contents(*table_), c.entries);
    EXPECT_EQ(reading.entries, c.entries.size() + c.shadowed);
    EXPECT_EQ(reading.stop, c.stop);
    EXPECT_EQ(reading.stopOffset, c.stopOffset);
  }
}

// Units "A", "B", ... `count` of them.
std::u16string Letters(size_t count) {
  std::u16string letters;
  for (size_t i = 0; i < count; ++i) letters += static_cast<char16_t>(u'A' + i % 26);
  return letters;
}

TEST_F(SequenceTableTest, KeepsKeysAndReplacementsUpToTheFormatsLimits) {
  struct LimitCase {
    const char* description;
    size_t keyUnits;
    size_t replacementUnits;
  };
  // clang-format off
  const LimitCase cases[] = {
      {"a key and a replacement of exactly the most units", kSequenceKeyUnits,
       kSequenceReplacementUnits},
      {"a key and a replacement of one unit more", kSequenceKeyUnits + 1,
       kSequenceReplacementUnits + 1},
      {"a key of the fewest units", kSequenceKeyMinUnits, 1},
  };
  // clang-format on
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.description);
    FreeSequenceTable(table_.get());
    const std::u16string key = Letters(c.keyUnits);
    const std::u16string replacement = u"0123456789abcdefgh"s.substr(0, c.replacementUnits);
    Parse(u"\r\n" + key + u"=" + replacement + u"\r\n");
    const Entries expected{
        {key.substr(0, kSequenceKeyUnits), replacement.substr(0, kSequenceReplacementUnits)}};
    EXPECT_EQ(Contents(*table_), expected);
    const SequenceMatch match = FindSequence(*table_, key[0], key.c_str() + 1);
    ASSERT_NE(match.replacement, nullptr);
    EXPECT_EQ(std::u16string(match.replacement, match.units), expected[0].second);
    EXPECT_EQ(match.matched, static_cast<int>(expected[0].first.size()));
  }
}

struct FindCase {
  const char* description;
  char16_t first;
  const char16_t* rest;
  const char16_t* replacement;  // nullptr: no match
  int matched;
};

// Each case's lookup gives its replacement and run length.
template <size_t N>
void ExpectFinds(const SequenceTable& table, const FindCase (&cases)[N]) {
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.description);
    const SequenceMatch match = FindSequence(table, c.first, c.rest);
    if (c.replacement == nullptr) {
      EXPECT_EQ(match.replacement, nullptr);
      continue;
    }
    ASSERT_NE(match.replacement, nullptr);
    EXPECT_EQ(std::u16string(match.replacement, match.units), c.replacement);
    EXPECT_EQ(match.matched, c.matched);
  }
}

TEST_F(SequenceTableTest, FindsTheMatchingRunOfTheLatestEntry) {
  Parse(u"\r\nAB=1\r\nAB=2\r\nABC=3\r\nABCD=4\r\nXY=\r\nXYZ=1234567\r\n");
  // clang-format off
  const FindCase cases[] = {
      {"the latest of the entries that match wins", u'A', u"BC", u"3", 3},
      {"a shorter run where the longer one does not match", u'A', u"BX", u"2", 2},
      {"a four-unit run", u'A', u"BCD", u"4", 4},
      {"a run at the end of the text", u'A', u"B", u"2", 2},
      {"a terminator before the tail's end is a mismatch", u'A', u"", nullptr, 0},
      {"a unit that begins no run", u'B', u"C", nullptr, 0},
      {"a tail that no run has", u'A', u"C", nullptr, 0},
      {"an empty replacement is a match", u'X', u"Y", u"", 2},
      {"a replacement of the most units, cut from the next line", u'X', u"YZ", u"1234567", 3},
  };
  // clang-format on
  ExpectFinds(*table_, cases);
}

TEST_F(SequenceTableTest, LetsTheLatestEntryWinWhateverItsLength) {
  struct ShadowCase {
    const char* description;
    std::u16string file;
    const char16_t* probe;
    const char16_t* replacement;
    int matched;
  };
  // clang-format off
  const ShadowCase cases[] = {
      {"a newer shorter entry shadows an older longer one", u"\r\nABCD=4\r\nAB=1", u"ABCD", u"1", 2},
      {"a newer longer entry wins over an older shorter one", u"\r\nAB=1\r\nABCD=4", u"ABCD", u"4", 4},
      {"the older shorter one still matches where the longer does not", u"\r\nAB=1\r\nABCD=4",
       u"ABCX", u"1", 2},
      {"a run of three between two of two and four units", u"\r\nABC=3\r\nAB=2\r\nABCD=4", u"ABCE",
       u"2", 2},
      {"the newest of three lengths", u"\r\nABC=3\r\nAB=2\r\nABCD=4", u"ABCD", u"4", 4},
      {"a duplicate of the shorter run after the longer one", u"\r\nAB=1\r\nABC=3\r\nAB=2",
       u"ABC", u"2", 2},
      {"a long key matches as its first four units", u"\r\nAB=1\r\nABCDEF=5", u"ABCDZ", u"5", 4},
      {"a long key is shadowed like a four-unit one", u"\r\nABCDEF=5\r\nAB=1", u"ABCDEF", u"1", 2},
      {"a long key after a four-unit key of its run", u"\r\nABCD=4\r\nABCDXY=6", u"ABCD", u"6", 4},
      {"a four-unit key after a long key of its run", u"\r\nABCDE=5\r\nABCD=4", u"ABCDE", u"4", 4},
      {"a long key after a four-unit key that followed a long key",
       u"\r\nABCDE=5\r\nABCD=4\r\nABCDXY=6", u"ABCD", u"6", 4},
  };
  // clang-format on
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.description);
    FreeSequenceTable(table_.get());
    Parse(c.file);
    const SequenceMatch match = FindSequence(*table_, c.probe[0], c.probe + 1);
    ASSERT_NE(match.replacement, nullptr);
    EXPECT_EQ(std::u16string(match.replacement, match.units), c.replacement);
    EXPECT_EQ(match.matched, c.matched);
    EXPECT_EQ(Contents(*table_), PlainContents(c.file));
  }
}

TEST_F(SequenceTableTest, DoesNotMatchALongerRunAgainstTheTextsEnd) {
  Parse(u"\r\nABCD=4");
  EXPECT_EQ(FindSequence(*table_, u'A', u"BC").replacement, nullptr);
}

// `count` entries of distinct keys of two and three units, each line
// `lineBreak` + key + "=" + a replacement of one to seven units, every
// `longEvery`th key (when not 0) long.
std::u16string DistinctEntries(size_t count, const std::u16string& lineBreak = u"\r\n",
                               size_t longEvery = 0) {
  std::u16string file = u"\r\n";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) file += lineBreak;
    file += static_cast<char16_t>(u'A' + i % 26);
    file += static_cast<char16_t>(0x4E00 + i / 26);
    if (i % 3 == 0) file += u'x';
    if (longEvery != 0 && i % longEvery == 0) file += u"yz";
    file += u'=';
    file += u"abcdefg"s.substr(0, 1 + i % 7);
  }
  return file;
}

// Reads `file` with the rationed memory and checks the reading failed
// whole: no run, an empty table, every block given back.
void ExpectOutOfMemory(const std::u16string& file, SequenceTable* table) {
  const SequenceReading reading =
      ParseSequenceTable(file.c_str(), file.size(), table, nullptr, kRationedMemory);
  EXPECT_EQ(reading.stop, SequenceStop::OutOfMemory);
  EXPECT_EQ(reading.entries, 0u);
  EXPECT_EQ(reading.stopOffset, 0u);
  EXPECT_TRUE(IsAllZero(*table)) << "the table is not left empty";
  EXPECT_EQ(blocksHeld, 0) << "a block is not given back";
  EXPECT_EQ(FindSequence(*table, u'A', u"\u4E00").replacement, nullptr);
  FreeSequenceTable(table, kRationedMemory);
}

TEST_F(SequenceTableTest, KeepsNoRunWhenMemoryRunsOutAtAnyAllocation) {
  // Lines parted by CR CR hold no line feed, by which the slots are counted:
  // the slots grow, several times. Long keys take blocks of their own.
  const std::u16string file = DistinctEntries(400, u"\r\r", 9);
  Ration(-1);
  EXPECT_EQ(
      ParseSequenceTable(file.c_str(), file.size(), table_.get(), nullptr, kRationedMemory).entries,
      400u);
  const int needed = allocationsMade;
  EXPECT_EQ(Contents(*table_), PlainContents(file));
  FreeSequenceTable(table_.get(), kRationedMemory);
  EXPECT_EQ(blocksHeld, 0);
  // The text's copy, the slots, at least one growth of them and two blocks
  // of long keys.
  EXPECT_GE(needed, 5);
  for (int allocations = 0; allocations < needed; ++allocations) {
    SCOPED_TRACE("allocations that succeed: " + std::to_string(allocations));
    Ration(allocations);
    ExpectOutOfMemory(file, table_.get());
  }
}

TEST_F(SequenceTableTest, GivesBackAnAdoptedTextItCannotKeep) {
  const std::u16string file = DistinctEntries(50);
  const std::u16string noRuns = u"\r\nno entry here\r\n";
  for (const std::u16string* text : {&file, &noRuns}) {
    for (int allocations : {0, -1}) {
      SCOPED_TRACE(allocations == 0 ? "no memory for the slots" : "memory enough");
      Ration(-1);
      auto* block = static_cast<char16_t*>(
          AllocateRationed((text->size() + kTextPaddingUnits) * sizeof(char16_t)));
      ASSERT_NE(block, nullptr);
      std::copy(text->begin(), text->end(), block);
      std::fill(block + text->size(), block + text->size() + kTextPaddingUnits, u'\0');
      allocationsLeft = allocations;
      const SequenceReading reading =
          AdoptSequenceText(block, text->size(), table_.get(), nullptr, kRationedMemory);
      if (allocations == 0) {
        EXPECT_EQ(reading.stop, SequenceStop::OutOfMemory);
        EXPECT_TRUE(IsAllZero(*table_));
      } else {
        EXPECT_EQ(reading.stop, SequenceStop::EndOfText);
        EXPECT_EQ(Contents(*table_), PlainContents(*text));
      }
      // A table without runs needs nothing of its text.
      if (text == &noRuns || allocations == 0) {
        EXPECT_EQ(blocksHeld, 0);
      }
      FreeSequenceTable(table_.get(), kRationedMemory);
      EXPECT_EQ(blocksHeld, 0);
    }
  }
}

TEST_F(SequenceTableTest, RefusesATextTooLongForItsSlots) {
  // The length alone is refused, before a unit of the text is read.
  const char16_t text[] = u"\r\nAB=x";
  Ration(-1);
  const SequenceReading reading =
      ParseSequenceTable(text, kSequenceTextMostUnits + 1, table_.get(), nullptr, kRationedMemory);
  EXPECT_EQ(reading.stop, SequenceStop::OutOfMemory);
  EXPECT_EQ(reading.entries, 0u);
  EXPECT_EQ(allocationsMade, 0);
  EXPECT_TRUE(IsAllZero(*table_));

  auto* block =
      static_cast<char16_t*>(AllocateRationed(sizeof text + kTextPaddingUnits * sizeof(char16_t)));
  ASSERT_NE(block, nullptr);
  std::copy(std::begin(text), std::end(text), block);
  EXPECT_EQ(
      AdoptSequenceText(block, kSequenceTextMostUnits + 1, table_.get(), nullptr, kRationedMemory)
          .stop,
      SequenceStop::OutOfMemory);
  EXPECT_TRUE(IsAllZero(*table_));
  EXPECT_EQ(blocksHeld, 0) << "the adopted text is not given back";
}

// A large block of zeros whose pages are taken only as they are touched:
// memory straight from the system, or, where a build's memory checker keeps
// to the heap, calloc's. Smaller blocks come from the heap.
void* zeroedPages = nullptr;
size_t zeroedPageBytes = 0;

void* AllocateZeroed(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && zeroedPages == nullptr) {
    zeroedPages = platform::AllocatePages(bytes);
    if (zeroedPages != nullptr) {
      zeroedPageBytes = bytes;
      return zeroedPages;
    }
  }
  return std::calloc(1, bytes);
}

void ReleaseZeroed(void* block) {
  if (block != nullptr && block == zeroedPages) {
    platform::ReleasePages(block, zeroedPageBytes);
    zeroedPages = nullptr;
    return;
  }
  std::free(block);
}

const FileServices kZeroedMemory = {
    kSystemFiles.open,  kSystemFiles.size, kSystemFiles.read,
    kSystemFiles.close, AllocateZeroed,    ReleaseZeroed,
};

TEST_F(SequenceTableTest, FindsTheRunsOfATextOfTheMostUnits) {
  // A table file of that length whose first lines are entries and whose
  // other units are zeros, as ReadWholeFile leaves it.
  auto* text = static_cast<char16_t*>(
      kZeroedMemory.allocate((kSequenceTextMostUnits + kTextPaddingUnits) * sizeof(char16_t)));
  if (text == nullptr) GTEST_SKIP() << "no room for a text of the most units";
  const std::u16string lines = u"\r\nABCD=4\r\nXYZ=3\r\nPQRST=5";
  std::copy(lines.begin(), lines.end(), text);
  const SequenceReading reading =
      AdoptSequenceText(text, kSequenceTextMostUnits, table_.get(), nullptr, kZeroedMemory);
  EXPECT_EQ(reading.entries, 3u);
  EXPECT_EQ(reading.stop, SequenceStop::EndOfText);
  EXPECT_EQ(reading.stopOffset, lines.size());
  // clang-format off
  const FindCase cases[] = {
      {"a four-unit run", u'A', u"BCD", u"4", 4},
      {"a three-unit run", u'X', u"YZ", u"3", 3},
      {"a long key's run", u'P', u"QRSX", u"5", 4},
      {"no run", u'A', u"BC", nullptr, 0},
  };
  // clang-format on
  ExpectFinds(*table_, cases);
  EXPECT_EQ(Contents(*table_), (Entries{{u"ABCD", u"4"}, {u"PQRS", u"5"}, {u"XYZ", u"3"}}));
  FreeSequenceTable(table_.get(), kZeroedMemory);
}

// Texts to look up for a table's runs: every key with each of its prefixes
// and with a unit after it, so that shorter and longer entries compete.
std::vector<std::u16string> Probes(const Entries& runs) {
  std::vector<std::u16string> probes;
  for (const auto& [key, replacement] : runs) {
    (void)replacement;
    for (size_t length = 1; length <= key.size(); ++length) {
      probes.push_back(key.substr(0, length));
    }
    probes.push_back(key + u"Z");
    probes.push_back(key + key);
  }
  return probes;
}

// Looks every probe up in the table and by the plain reader's chain walk,
// which defines which entry wins; returns how many disagree, reporting the
// first few.
int Disagreements(const SequenceTable& table, const reference::Chains& chains,
                  const std::vector<std::u16string>& probes) {
  int disagreements = 0;
  for (const std::u16string& probe : probes) {
    const SequenceMatch match = FindSequence(table, probe[0], probe.c_str() + 1);
    const reference::Run* walked =
        reference::FindRun(chains, probe[0], std::u16string_view(probe).substr(1));
    // The pass asks the filter of first pairs before it searches: it must
    // never turn away a text that has a run.
    const bool mayHaveRun = MayHaveRun(table, probe[0], probe[1]);
    const bool same = (match.replacement == nullptr) == (walked == nullptr) &&
                      (walked == nullptr ||
                       (std::u16string(match.replacement, match.units) == walked->replacement &&
                        match.matched == static_cast<int>(walked->tail.size()) + 1));
    if (!same || (walked != nullptr && !mayHaveRun)) {
      if (++disagreements <= 5) {
        ADD_FAILURE() << "lookups disagree for a text of " << probe.size() << " units, first U+"
                      << std::hex << static_cast<unsigned>(probe[0])
                      << (mayHaveRun ? "" : " (the pair filter turns it away)");
      }
    }
  }
  return disagreements;
}

// Reads `file` and holds the table against the plain reader: the same
// reading, the runs its chain walk finds, and what a search of the text's
// `extraProbes` and of every key's prefixes and extensions finds.
void ExpectAsThePlainReader(SequenceTable* table, const std::u16string& file,
                            const std::vector<std::u16string>& extraProbes = {}) {
  FreeSequenceTable(table);
  const SequenceReading reading = ParseSequenceTable(file.c_str(), file.size(), table);
  const reference::SequenceReading plain = reference::ReadSequenceTable(file);
  EXPECT_EQ(reading.entries, plain.entries);
  EXPECT_EQ(reading.stop, plain.stop);
  EXPECT_EQ(reading.stopOffset, plain.stopOffset);
  const Entries runs = Contents(*table);
  const reference::Runs plainRuns = reference::RunsOf(plain.chains);
  EXPECT_TRUE(runs == Entries(plainRuns.begin(), plainRuns.end())) << "the runs differ";
  std::vector<std::u16string> probes = Probes(runs);
  probes.insert(probes.end(), extraProbes.begin(), extraProbes.end());
  EXPECT_EQ(Disagreements(*table, plain.chains, probes), 0);
}

// Entry lines under a few first units, many of them sharing a second unit,
// keys of two to five units, duplicates included.
std::u16string ManyRunsOfFewFirstsFile(unsigned seed, int lines) {
  std::mt19937 random(seed);
  const char16_t firsts[] = {u'A', u'\xD83D', u'\xD835'};
  std::u16string file = u"\r\n";
  for (int line = 0; line < lines; ++line) {
    std::u16string key(1, firsts[random() % 3]);
    const size_t tailLength = 1 + random() % 4;
    for (size_t i = 0; i < tailLength; ++i) key += static_cast<char16_t>(u'a' + random() % 4);
    file += key + u"=" + std::u16string(1, static_cast<char16_t>(u'0' + line % 10)) + u"\r\n";
  }
  return file;
}

// The lines of `file` sorted, rising or falling: what a generated table's
// sorted file gives.
std::u16string SortedLines(const std::u16string& file, bool rising) {
  std::vector<std::u16string> lines;
  for (size_t start = 2; start < file.size();) {
    const size_t end = file.find(u"\r\n", start);
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  std::stable_sort(lines.begin(), lines.end(), [rising](const auto& a, const auto& b) {
    // By key only, so that duplicate keys keep their file order.
    const std::u16string keyA = a.substr(0, a.find(u'='));
    const std::u16string keyB = b.substr(0, b.find(u'='));
    return rising ? keyA < keyB : keyB < keyA;
  });
  std::u16string sorted = u"\r\n";
  for (const std::u16string& line : lines) sorted += line + u"\r\n";
  return sorted;
}

TEST_F(SequenceTableTest, FindsWhatTheChainWalkFindsAmongManyRunsOfFewFirstUnits) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(order == 0 ? "as made" : order == 1 ? "sorted, rising" : "sorted, falling");
      const std::u16string file = ManyRunsOfFewFirstsFile(seed, 400);
      ExpectAsThePlainReader(table_.get(), order == 0 ? file : SortedLines(file, order == 1));
    }
  }
}

TEST_F(SequenceTableTest, FindsWhatTheChainWalkFindsAmongManyRunsOfOneSecondUnit) {
  // As the Greek ευ before any letter: a run for each third unit, some with
  // a fourth, beside the run of two units and its duplicate, which come
  // before or after the longer runs in the file.
  std::u16string longer;
  for (int i = 0; i < 120; ++i) {
    const std::u16string third(1, static_cast<char16_t>(0x03B1 + i));
    longer +=
        u"AB" + third + u"=" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n";
    if (i % 3 == 0) longer += u"AB" + third + u"Z=z\r\n";
  }
  const std::u16string pair = u"AB=p\r\nAB=q\r\nAC=c\r\n";
  for (const std::u16string& file : {u"\r\n" + pair + longer, u"\r\n" + longer + pair}) {
    ExpectAsThePlainReader(table_.get(), file, {u"AB\x03B1Y", u"AB\x0400"});
  }
  // As a kana before the long vowel mark: many first units before one
  // second, some with a third, and duplicates.
  std::u16string kana = u"\r\n";
  for (int i = 0; i < 300; ++i) {
    const std::u16string first(1, static_cast<char16_t>(0x3041 + i % 150));
    kana += first + u"\u30FC=" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n";
    if (i % 4 == 0) kana += first + u"\u30FC\u30FC=" + first + u"\r\n";
  }
  ExpectAsThePlainReader(table_.get(), kana, {u"\u3041\u30FC\u30FC\u30FC", u"\u3041\u30FD"});
}

TEST_F(SequenceTableTest, GrowsItsSlotsForMoreRunsThanLineFeeds) {
  // A short text, whose line feeds are all counted: none.
  ExpectAsThePlainReader(table_.get(), DistinctEntries(3000, u"\r\r", 7));
  // A long text, whose line feeds are counted in stretches of it: 64 blocks
  // of 4,096 units, in each of which the lines of the first 1,200 or so
  // units end in CR CR and those after in CR LF.
  constexpr size_t kBlockUnits = 4096;
  std::u16string file;
  size_t entry = 0;
  for (int block = 0; block < 64; ++block) {
    std::u16string part = block == 0 ? u"\r\n" : u"";
    while (part.size() < kBlockUnits - 24) {
      const std::u16string lineBreak = part.size() < 1200 ? u"\r\r" : u"\r\n";
      // Many first units, so that the plain reader's chains stay short.
      part += static_cast<char16_t>(0x0410 + entry % 256);
      part += static_cast<char16_t>(0x4E00 + entry / 256);
      if (entry % 5 == 0) part += u"\u3042";
      if (entry % 11 == 0) part += u"\u3044\u3046";
      part += u'=';
      part += u"abcdefg"s.substr(0, 1 + entry % 7);
      part += lineBreak;
      ++entry;
    }
    // A line without "=" fills the block.
    part += std::u16string(kBlockUnits - 2 - part.size(), u'-') + u"\r\n";
    file += part;
  }
  ASSERT_EQ(file.size(), 64 * kBlockUnits);
  ExpectAsThePlainReader(table_.get(), file);
  EXPECT_EQ(Contents(*table_).size(), entry);
}

// The table files of the repository, read as the module reads them.
std::optional<std::u16string> TableFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return text;
}

// The repository's sequence tables: the default's, and every set's that
// data/sets/sets.tsv lists.
std::vector<std::string> RepositorySequenceTables() {
  const std::string data = std::string(VELOMA_SOURCE_DIR) + "/data/";
  std::vector<std::string> paths{data + "veloma2.tbl"};
  std::ifstream listing(data + "sets/sets.tsv");
  std::string line;
  while (std::getline(listing, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string code = line.substr(0, line.find('\t'));
    if (code != "default") paths.push_back(data + "sets/" + code + "/veloma2.tbl");
  }
  return paths;
}

TEST_F(SequenceTableTest, FindsWhatTheChainWalkFindsInTheRepositorysTables) {
  int filesRead = 0;
  for (const std::string& path : RepositorySequenceTables()) {
    const std::optional<std::u16string> text = TableFileText(path);
    if (!text) continue;
    SCOPED_TRACE(path);
    ++filesRead;
    ExpectAsThePlainReader(table_.get(), *text);
  }
  if (filesRead == 0) GTEST_SKIP() << "no table files under " << VELOMA_SOURCE_DIR << "/data";
}

}  // namespace
}  // namespace veloma
