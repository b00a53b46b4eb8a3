#include "tables/char_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/reference/tables.h"

namespace veloma {
namespace {

// The entries field is the count ParseCharTable returns and can exceed the size of replacements:
// a=1 followed by a=2 counts 2 entries but leaves one unit set.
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
      {"replacements of fourteen, fifteen and sixteen units, where a spot stops counting",
       u"a=12345678901234\r\nb=123456789012345\r\nc=1234567890123456", 3,
       {{u'a', u"12345678901234"}, {u'b', u"123456789012345"}, {u'c', u"1234567890123456"}}},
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

// The keys' bits mark exactly the units with an entry.
void ExpectKeysMarkTheEntries(const CharTable& table) {
  for (size_t unit = 0; unit < kUnitCount; ++unit) {
    std::u16string_view found;
    const bool keyed = (table.keys[unit / 64] >> (unit % 64) & 1) != 0;
    EXPECT_EQ(keyed, FindReplacement(table, static_cast<char16_t>(unit), &found)) << unit;
  }
}

size_t KeysOf(const CharTable& table) {
  size_t keys = 0;
  for (const uint64_t word : table.keys) keys += static_cast<size_t>(std::popcount(word));
  return keys;
}

bool IsEmpty(const CharTable& table) {
  const auto empty = std::make_unique<CharTable>();
  return std::memcmp(&table, empty.get(), sizeof(CharTable)) == 0;
}

TEST(ParseCharTable, ReadsEveryEntryOfTheFile) {
  for (const CharCase& c : CharCases()) {
    SCOPED_TRACE(c.description);
    auto table = std::make_unique<CharTable>();
    const std::u16string text = c.file;
    EXPECT_EQ(ParseCharTable(text.c_str(), c.file.size(), table.get()), c.entries);
    EXPECT_EQ(text, c.file) << "the reader reads a copy";

    for (const auto& [key, replacement] : c.replacements) {
      SCOPED_TRACE(static_cast<int>(key));
      std::u16string_view found;
      ASSERT_TRUE(FindReplacement(*table, key, &found));
      EXPECT_EQ(std::u16string(found), replacement);
      // The replacement is the table's own text.
      EXPECT_GE(found.data(), table->text);
      EXPECT_LE(found.data() + found.size(), table->text + c.file.size());
    }
    EXPECT_EQ(KeysOf(*table), c.replacements.size());
    ExpectKeysMarkTheEntries(*table);
    EXPECT_EQ(table->text == nullptr, c.replacements.empty())
        << "a table without entries keeps no text";
    FreeCharTable(table.get());
    EXPECT_TRUE(IsEmpty(*table)) << "a freed table is as a new one";
  }
}

// Memory that counts what is taken and given back, and may run out.
int blocksHeld = 0;
bool memoryLeft = true;
void* CountedAllocate(size_t bytes) {
  if (!memoryLeft) return nullptr;
  ++blocksHeld;
  return kSystemFiles.allocate(bytes);
}
void CountedRelease(void* block) {
  --blocksHeld;
  kSystemFiles.release(block);
}
// What the reader last said it keeps of a block; SIZE_MAX when it kept all.
size_t keptBytes = SIZE_MAX;
void NoteTrim(void*, size_t bytes) { keptBytes = bytes; }
const FileServices kCountedMemory = {
    kSystemFiles.open, kSystemFiles.size, kSystemFiles.read, kSystemFiles.close,
    CountedAllocate,   CountedRelease,    NoteTrim,
};

TEST(ParseCharTable, KeepsNoEntryWithoutMemoryForItsCopy) {
  memoryLeft = false;
  auto table = std::make_unique<CharTable>();
  EXPECT_EQ(ParseCharTable(u"a=x\r\nb=12345678", table.get(), nullptr, kCountedMemory), 0u);
  memoryLeft = true;
  EXPECT_TRUE(IsEmpty(*table));
}

TEST(ParseCharTable, KeepsLittleMoreThanTheReplacementsOfItsText) {
  // 300 lines of seven units, three of them the replacement; among them a
  // long replacement and one with a control unit, read the slow way.
  std::u16string lines = u"\uFEFF";
  for (char16_t unit = 0x4E00; unit < 0x4E00 + 300; ++unit) {
    lines += std::u16string(1, unit) + u"=" +
             (unit == 0x4E10   ? u"123456789"
              : unit == 0x4E20 ? u"\tyz"
                               : u"xyz") +
             u"\r\n";
  }
  struct Case {
    const char* description;
    std::u16string file;
    bool trimmed;
  };
  // A line-break key, whose replacement runs on over the lines after it as
  // they stand, keeps the text whole.
  for (const Case& c : {Case{"replacements moved down", lines, true},
                        Case{"a line-break key", lines + u"=run\r\n" + lines, false}}) {
    SCOPED_TRACE(c.description);
    keptBytes = SIZE_MAX;
    auto table = std::make_unique<CharTable>();
    ParseCharTable(c.file.c_str(), table.get(), nullptr, kCountedMemory);
    if (c.trimmed) {
      EXPECT_LE(keptBytes, (c.file.size() / 2 + kTextPaddingUnits) * sizeof(char16_t));
    } else {
      EXPECT_EQ(keptBytes, SIZE_MAX);
    }
    EXPECT_TRUE(reference::CharEntriesOf(*table) == reference::ReadCharTable(c.file))
        << "the table differs from the plain reader's";
    FreeCharTable(table.get(), kCountedMemory);
  }
}

TEST(AdoptCharText, KeepsTheTextWhileTheTableLivesAndReleasesItWithTheTable) {
  struct Case {
    const char* description;
    std::u16string file;
    size_t entries;
  };
  for (const Case& c : {Case{"a table with entries", u"a=x\r\nb=12345678\r\n", 2},
                        Case{"a table without any", u"no entry", 0}}) {
    SCOPED_TRACE(c.description);
    blocksHeld = 0;
    auto* text = static_cast<char16_t*>(
        CountedAllocate((c.file.size() + kTextPaddingUnits) * sizeof(char16_t)));
    std::copy(c.file.begin(), c.file.end(), text);
    std::fill(text + c.file.size(), text + c.file.size() + kTextPaddingUnits, u'\0');
    auto table = std::make_unique<CharTable>();
    EXPECT_EQ(AdoptCharText(text, c.file.size(), table.get(), nullptr, kCountedMemory), c.entries);
    EXPECT_EQ(blocksHeld, c.entries > 0 ? 1 : 0);
    FreeCharTable(table.get(), kCountedMemory);
    EXPECT_EQ(blocksHeld, 0);
  }
}

}  // namespace
}  // namespace veloma
