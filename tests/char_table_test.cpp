#include "tables/char_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veloma {
namespace {

struct CharCase {
  const char* description;
  std::u16string file;
  size_t entries;
  std::vector<std::pair<char16_t, std::u16string>> replacements;  // of every unit with an entry
};

const std::vector<CharCase>& CharCases() {
  // clang-format off
  static const std::vector<CharCase> cases = {
      {"entries on lines ending in CR LF", u"a=x\r\nb=yy\r\n", 2, {{u'a', u"x"}, {u'b', u"yy"}}},
      {"a leading byte-order mark does no harm", u"\uFEFFa=x\r\nb=yy\r\n", 2,
       {{u'a', u"x"}, {u'b', u"yy"}}},
      {"lines ending in LF alone", u"a=x\nb=yy\n", 2, {{u'a', u"x"}, {u'b', u"yy"}}},
      {"lines ending in CR alone", u"a=x\rb=yy\r", 2, {{u'a', u"x"}, {u'b', u"yy"}}},
      {"a last line without a line break", u"a=x\r\nb=yy", 2, {{u'a', u"x"}, {u'b', u"yy"}}},
      {"only the unit right before \"=\" is the key", u"ab=z", 1, {{u'b', u"z"}}},
      {"nothing is trimmed", u"a = x", 1, {{u' ', u" x"}}},
      {"a replacement may hold \"=\"", u"a=p=q", 1, {{u'a', u"p=q"}}},
      {"an empty replacement before a line break", u"a=\r\nb=y", 2, {{u'a', u""}, {u'b', u"y"}}},
      {"an empty replacement at the end of the text", u"a=", 1, {{u'a', u""}}},
      {"a later entry for a key replaces the earlier one", u"a=1\r\na=2\r\n", 2, {{u'a', u"2"}}},
      {"lines without \"=\" add nothing", u"no entry here\r\na=x\r\nnor here\r\n", 1,
       {{u'a', u"x"}}},
      {"a line starting with \"=\" makes its line feed a key that ends its own line",
       u"a=x\r\n=y\r\n", 2, {{u'a', u"x"}, {u'\n', u"y\r\n"}}},
      {"each half of a surrogate pair is a unit of its own", u"\U0001F600=smile", 1,
       {{u'\xDE00', u"smile"}}},
      {"replacements of seven and eight units", u"a=1234567\r\nb=12345678\r\n", 2,
       {{u'a', u"1234567"}, {u'b', u"12345678"}}},
      {"text without \"=\" loads with no entries", u"nothing to read", 0, {}},
      {"a 0 unit ends the text", std::u16string(u"a=xy\0b=z\r\n", 10), 1, {{u'a', u"xy"}}},
      {"a 0 unit ends a long replacement", std::u16string(u"\r\na=123456789\0\r\nb=z", 18), 1,
       {{u'a', u"123456789"}}},
      {"control units other than line breaks are part of a replacement",
       u"\r\n\t=\t\x0B\x0C\r\nb=\x0E\x01\r\n", 2, {{u'\t', u"\t\x0B\x0C"}, {u'b', u"\x0E\x01"}}},
      {"an empty text", u"", 0, {}},
  };
  // clang-format on
  return cases;
}

// The keys' bits mark exactly the units with an entry, and an entry in
// place is padded with zeros.
void ExpectKeysMarkTheEntries(const CharTable& table) {
  for (size_t unit = 0; unit < kUnitCount; ++unit) {
    const PackedReplacement& entry = table.packed[unit];
    const bool keyed = (table.keys[unit / 64] >> (unit % 64) & 1) != 0;
    EXPECT_EQ(keyed, entry.present == 1) << unit;
    if (entry.present == 0 || entry.length == kLongReplacement) continue;
    for (int i = entry.length; i < kPackedUnits; ++i) EXPECT_EQ(entry.units[i], 0) << unit;
  }
}

TEST(ParseCharTable, ReadsEveryEntryOfTheFile) {
  for (const CharCase& c : CharCases()) {
    SCOPED_TRACE(c.description);
    auto table = std::make_unique<CharTable>();
    std::vector<char16_t> text(c.file.begin(), c.file.end());
    text.push_back(0);
    EXPECT_EQ(ParseCharTable(text.data(), c.file.size(), table.get()), c.entries);

    for (const auto& [key, replacement] : c.replacements) {
      SCOPED_TRACE(static_cast<int>(key));
      std::u16string_view found;
      ASSERT_TRUE(FindReplacement(*table, key, &found));
      EXPECT_EQ(std::u16string(found), replacement);
      const PackedReplacement& entry = table->packed[key];
      if (replacement.size() > static_cast<size_t>(kPackedUnits)) {
        // A long replacement is the file's own text, not a copy.
        ASSERT_EQ(entry.length, kLongReplacement);
        EXPECT_GE(LongReplacementText(entry), text.data());
        EXPECT_LT(LongReplacementText(entry), text.data() + text.size());
      } else {
        EXPECT_EQ(entry.length, replacement.size());
      }
    }
    size_t set = 0;
    for (const PackedReplacement& entry : table->packed) set += entry.present;
    EXPECT_EQ(set, c.replacements.size());
    ExpectKeysMarkTheEntries(*table);
  }
}

void* NoMemory(size_t) { return nullptr; }

TEST(CopyLongReplacements, LetsTheTextGoAndKeepsEveryEntry) {
  for (const CharCase& c : CharCases()) {
    SCOPED_TRACE(c.description);
    auto table = std::make_unique<CharTable>();
    std::vector<char16_t> text(c.file.begin(), c.file.end());
    text.push_back(0);
    ParseCharTable(text.data(), table.get());
    bool failed = true;
    char16_t* block = CopyLongReplacements(table.get(), kSystemFiles, &failed);
    EXPECT_FALSE(failed);
    std::fill(text.begin(), text.end(), u'#');
    for (const auto& [key, replacement] : c.replacements) {
      std::u16string_view found;
      ASSERT_TRUE(FindReplacement(*table, key, &found));
      EXPECT_EQ(std::u16string(found), replacement);
    }
    kSystemFiles.release(block);
  }
}

TEST(CopyLongReplacements, LeavesTheEntriesInTheTextWithoutMemory) {
  FileServices noMemory = kSystemFiles;
  noMemory.allocate = NoMemory;
  auto table = std::make_unique<CharTable>();
  std::u16string text = u"a=12345678\r\nb=x";
  ParseCharTable(text.data(), table.get());
  bool failed = false;
  EXPECT_EQ(CopyLongReplacements(table.get(), noMemory, &failed), nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(LongReplacementText(table->packed[u'a']), text.data() + 2);
}

TEST(SetReplacement, SetsAndClearsEntriesShortAndLong) {
  auto table = std::make_unique<CharTable>();
  const char16_t* const kLong = u"0123456789";
  SetReplacement(table.get(), u'a', u"xy");
  SetReplacement(table.get(), u'b', kLong);
  SetReplacement(table.get(), u'c', u"");
  ExpectKeysMarkTheEntries(*table);
  std::u16string_view found;
  ASSERT_TRUE(FindReplacement(*table, u'a', &found));
  EXPECT_EQ(found, u"xy");
  ASSERT_TRUE(FindReplacement(*table, u'b', &found));
  EXPECT_EQ(found.data(), kLong) << "a long replacement is not copied";
  ASSERT_TRUE(FindReplacement(*table, u'c', &found));
  EXPECT_TRUE(found.empty());

  SetReplacement(table.get(), u'a', nullptr);
  EXPECT_FALSE(FindReplacement(*table, u'a', &found));
  ExpectKeysMarkTheEntries(*table);

  ClearCharTable(table.get());
  const auto empty = std::make_unique<CharTable>();
  EXPECT_EQ(std::memcmp(table.get(), empty.get(), sizeof(CharTable)), 0)
      << "a cleared table is as a new one";
}

}  // namespace
}  // namespace veloma
