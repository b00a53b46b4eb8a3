#include "tables/sequence_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/reference/tables.h"

namespace veloma {
namespace {

using namespace std::string_literals;

// How many more allocations of the rationed memory may succeed.
int allocationsLeft = 0;

void* AllocateRationed(size_t bytes) {
  if (allocationsLeft == 0) return nullptr;
  --allocationsLeft;
  return kSystemFiles.allocate(bytes);
}

// The heap, running out after `allocationsLeft` blocks: a reader runs out of
// memory on purpose.
const FileServices kRationedMemory = {
    kSystemFiles.open,  kSystemFiles.size, kSystemFiles.read,
    kSystemFiles.close, AllocateRationed,  kSystemFiles.release,
};

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Every entry as key (first unit and tail) and replacement, chain by chain
// in the order of their first units, each chain from its head.
Entries Contents(const SequenceTable& table) {
  Entries entries;
  for (const auto& [first, runs] : reference::ChainsOf(table)) {
    for (const reference::Run& run : runs) {
      entries.emplace_back(first + run.tail, run.replacement);
    }
  }
  return entries;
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
    EXPECT_EQ(reading.entries, c.entries.size());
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
    int matched = 0;
    const char16_t* found = FindSequence(*table_, key[0], key.c_str() + 1, &matched);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::u16string(found), expected[0].second);
    EXPECT_EQ(matched, static_cast<int>(expected[0].first.size()));
  }
}

// `count` entries of distinct two-unit keys, each line "\r\nKK=x".
std::u16string DistinctEntries(size_t count) {
  std::u16string file;
  for (size_t i = 0; i < count; ++i) {
    file += u"\r\n";
    file += static_cast<char16_t>(u'A' + i % 26);
    file += static_cast<char16_t>(0x4E00 + i / 26);
    file += u"=x";
  }
  return file;
}

TEST_F(SequenceTableTest, KeepsNoEntryWhenMemoryRunsOut) {
  // One block for the entries' shapes, one for the entries.
  const std::u16string file = DistinctEntries(5000);
  for (int allocations : {0, 1}) {
    SCOPED_TRACE(allocations);
    FreeSequenceTable(table_.get());
    allocationsLeft = allocations;
    const SequenceReading reading = Parse(file, kRationedMemory);
    EXPECT_TRUE(Contents(*table_).empty());
    EXPECT_EQ(reading.entries, 0u);
    EXPECT_EQ(reading.stop, SequenceStop::OutOfMemory);
    EXPECT_FALSE(HasChain(*table_, u'A'));
  }
  // Without memory for merging a chain's runs, the chains are sorted; without
  // memory for the list of second units, the sorted chains are searched
  // whole.
  for (int allocations : {2, 3, 4, 5}) {
    SCOPED_TRACE(allocations);
    FreeSequenceTable(table_.get());
    allocationsLeft = allocations;
    EXPECT_EQ(Parse(file, kRationedMemory).entries, 5000u);
    ASSERT_TRUE(ChainOf(*table_, u'A').sorted);
    EXPECT_EQ(table_->index.seconds != nullptr, allocations == 5);
    int matched = 0;
    const char16_t* found = FindSequence(*table_, u'B', u"\u4E01", &matched);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::u16string(found), u"x");
    EXPECT_EQ(FindSequence(*table_, u'B', u"\u9FFF", &matched), nullptr);
  }
}

struct FindCase {
  const char* description;
  char16_t first;
  const char16_t* rest;
  const char16_t* replacement;  // nullptr: no match
  int matched;
};

// Each case's lookup gives its replacement and run length; without a match
// `matched` keeps the value it had.
template <size_t N>
void ExpectFinds(const SequenceTable& table, const FindCase (&cases)[N]) {
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.description);
    int matched = -7;
    const char16_t* replacement = FindSequence(table, c.first, c.rest, &matched);
    if (c.replacement == nullptr) {
      EXPECT_EQ(replacement, nullptr);
    } else {
      ASSERT_NE(replacement, nullptr);
      EXPECT_EQ(std::u16string(replacement), c.replacement);
    }
    EXPECT_EQ(matched, c.matched);
  }
}

TEST_F(SequenceTableTest, FindsTheFirstMatchingEntryOfAChain) {
  Parse(u"\r\nAB=1\r\nAB=2\r\nABC=3\r\nABCD=4\r\nXY=\r\n");
  // clang-format off
  const FindCase cases[] = {
      {"the first entry of the chain that matches wins", u'A', u"BC", u"3", 3},
      {"an entry after a longer one that does not match", u'A', u"BX", u"2", 2},
      {"a four-unit run", u'A', u"BCD", u"4", 4},
      {"a run at the end of the text", u'A', u"B", u"2", 2},
      {"a terminator before the tail's end is a mismatch", u'A', u"", nullptr, -7},
      {"a unit without a chain", u'B', u"C", nullptr, -7},
      {"an empty replacement is a match", u'X', u"Y", u"", 2},
  };
  // clang-format on
  ExpectFinds(*table_, cases);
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

// The chain walk that defines which entry wins: the first of the chain, from
// its newest entry, whose tail matches. The search must always agree with it.
const char16_t* WalkChain(const reference::Chains& chains, char16_t first, const char16_t* rest,
                          int* matched) {
  const auto chain = chains.find(first);
  if (chain == chains.end()) return nullptr;
  for (const reference::Run& run : chain->second) {
    if (std::u16string_view(rest).substr(0, run.tail.size()) == run.tail) {
      *matched = static_cast<int>(run.tail.size()) + 1;
      return run.replacement.c_str();
    }
  }
  return nullptr;
}

bool HasIndexedChain(const SequenceTable& table, char16_t first) {
  return ChainOf(table, first).sorted;
}

// Texts to look up for a table: every key with each of its prefixes and
// with a unit after it, so that shorter and longer entries compete.
std::vector<std::u16string> Probes(const SequenceTable& table) {
  std::vector<std::u16string> probes;
  for (const auto& [key, replacement] : Contents(table)) {
    (void)replacement;
    for (size_t length = 1; length <= key.size(); ++length) {
      probes.push_back(key.substr(0, length));
    }
    probes.push_back(key + u"Z");
    probes.push_back(key + key);
  }
  return probes;
}

// Looks every probe up both ways; returns how many disagree, reporting the
// first few.
int Disagreements(const SequenceTable& table, const std::vector<std::u16string>& probes) {
  int disagreements = 0;
  const reference::Chains chains = reference::ChainsOf(table);
  for (const std::u16string& probe : probes) {
    int fastMatched = -7;
    int walkMatched = -7;
    const char16_t* fast = FindSequence(table, probe[0], probe.c_str() + 1, &fastMatched);
    const char16_t* walked = WalkChain(chains, probe[0], probe.c_str() + 1, &walkMatched);
    // The pass asks the filter of first pairs before it searches: it must
    // never turn away a text that has a run.
    const bool mayHaveRun = MayHaveRun(table, probe[0], probe[1]);
    const bool same = (fast == nullptr) == (walked == nullptr) &&
                      (fast == nullptr || std::u16string(fast) == walked);
    if (!same || fastMatched != walkMatched || (walked != nullptr && !mayHaveRun)) {
      if (++disagreements <= 5) {
        ADD_FAILURE() << "lookups disagree for a text of " << probe.size() << " units, first U+"
                      << std::hex << static_cast<unsigned>(probe[0])
                      << (mayHaveRun ? "" : " (the pair filter turns it away)");
      }
    }
  }
  return disagreements;
}

// Entry lines under a few first units, many of them sharing a second unit,
// keys of two to five units, duplicates included.
std::u16string LongChainsFile(unsigned seed, int lines) {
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
// sorted file gives, whose chains the index builds a group at a time.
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

TEST_F(SequenceTableTest, KeepsTheChainOrderInALongChain) {
  // The same entries as in FindsTheFirstMatchingEntryOfAChain, with enough
  // others in the chain of 'A' that it is indexed.
  Parse(
      u"\r\nAB=1\r\nAB=2\r\nABC=3\r\nABCD=4\r\nAq=q\r\nAr=r\r\nAs=s\r\nAt=t\r\nAu=u\r\n"
      u"Av=v\r\nAw=w\r\nAx=x\r\nABCDEF=5\r\n");
  ASSERT_TRUE(HasIndexedChain(*table_, u'A'));
  // clang-format off
  const FindCase cases[] = {
      {"the first entry of the chain that matches wins", u'A', u"BC", u"3", 3},
      {"a four-unit run", u'A', u"BCDE", u"5", 4},
      {"an entry after a longer one that does not match", u'A', u"BX", u"2", 2},
      {"a run at the end of the text", u'A', u"B", u"2", 2},
      {"an entry of another second unit", u'A', u"w", u"w", 2},
      {"a second unit no entry has", u'A', u"y", nullptr, -7},
      {"a terminator where the second unit would be", u'A', u"", nullptr, -7},
  };
  // clang-format on
  ExpectFinds(*table_, cases);
}

TEST_F(SequenceTableTest, IndexesOnlyLongChains) {
  std::u16string file = u"\r\n";
  for (size_t i = 0; i < kWalkedChainLength; ++i)
    file += u"A" + std::u16string(1, u'a' + i) + u"=x\r\n";
  file += u"Bb=y\r\n";
  Parse(file);
  EXPECT_FALSE(HasIndexedChain(*table_, u'A'));
  FreeSequenceTable(table_.get());
  Parse(file + u"Az=z\r\n");
  EXPECT_TRUE(HasIndexedChain(*table_, u'A'));
  EXPECT_FALSE(HasIndexedChain(*table_, u'B'));
}

TEST_F(SequenceTableTest, FindsWhatTheChainWalkFindsInCraftedLongChains) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(order == 0 ? "as made" : order == 1 ? "sorted, rising" : "sorted, falling");
      FreeSequenceTable(table_.get());
      const std::u16string file = LongChainsFile(seed, 400);
      Parse(order == 0 ? file : SortedLines(file, order == 1));
      ASSERT_TRUE(HasIndexedChain(*table_, u'\xD83D'));
      EXPECT_EQ(Disagreements(*table_, Probes(*table_)), 0);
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
    FreeSequenceTable(table_.get());
    Parse(file);
    ASSERT_TRUE(HasIndexedChain(*table_, u'A'));
    std::vector<std::u16string> probes = Probes(*table_);
    probes.push_back(u"AB\x03B1Y");
    probes.push_back(u"AB\x0400");
    EXPECT_EQ(Disagreements(*table_, probes), 0);
  }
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
    FreeSequenceTable(table_.get());
    Parse(*text);
    EXPECT_EQ(Disagreements(*table_, Probes(*table_)), 0);
  }
  if (filesRead == 0) GTEST_SKIP() << "no table files under " << VELOMA_SOURCE_DIR << "/data";
}

}  // namespace
}  // namespace veloma
