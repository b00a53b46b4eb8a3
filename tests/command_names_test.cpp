// The command's own pure parts: which values can be names, the numbered
// names of a clash, and the display width of table cells.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "command/file_names.h"
#include "command/text.h"

namespace veloma::command {
namespace {

// NameProblem gives an empty text for a name it accepts; its second argument adds the Windows
// rules, so CON passes without it and fails with it. COM0 and CONSOLE mark where the reserved
// names end, and a surrogate is refused only when unpaired.
TEST(NameProblem, RefusesWhatNoSystemTakesAndWhatWindowsReserves) {
  struct Case {
    std::u16string name;
    bool refusedEverywhere;
    bool refusedOnWindows;
  };
  // clang-format off
  const Case cases[] = {
      {u"kya.txt", false, false},
      {u"Moskva (1).txt", false, false},
      {u".hidden", false, false},
      {u"", true, true},
      {u".", true, true},
      {u"..", true, true},
      {u"a/b", true, true},
      {u"a\\b", true, true},
      {u"a:b", true, true},
      {u"a*b", true, true},
      {u"a?b", true, true},
      {u"a\"b", true, true},
      {u"a<b>", true, true},
      {u"a|b", true, true},
      {u"a\tb", true, true},
      {u"a\x1F", true, true},
      {u"a\x7F", true, true},
      {u"a\x80", true, true},
      {u"\x9F", true, true},
      {u"a\xD83D", true, true},
      {u"\xDE00" u"b", true, true},
      {u"\xD83D\xDE00", false, false},
      {u"a\xA0", false, false},
      {u"CON", false, true},
      {u"con.txt", false, true},
      {u"Nul", false, true},
      {u"COM1", false, true},
      {u"lpt9.log", false, true},
      {u"COM0", false, false},
      {u"CONSOLE", false, false},
      {u"name.", false, true},
      {u"name ", false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.name));
    EXPECT_EQ(!NameProblem(c.name, false).empty(), c.refusedEverywhere);
    EXPECT_EQ(!NameProblem(c.name, true).empty(), c.refusedOnWindows);
  }
}

// The number goes before the last dot: a.tar.gz with 2 gives a.tar (2).gz. A leading dot starts no
// extension, so .bashrc gets it at the end, as does v1.2 when the last argument says folder.
TEST(NumberedName, PutsTheNumberBeforeTheExtensionOfAFileOnly) {
  EXPECT_EQ(NumberedName(u"pir.txt", 1, false), u"pir (1).txt");
  EXPECT_EQ(NumberedName(u"a.tar.gz", 2, false), u"a.tar (2).gz");
  EXPECT_EQ(NumberedName(u"README", 3, false), u"README (3)");
  EXPECT_EQ(NumberedName(u".bashrc", 1, false), u".bashrc (1)");
  EXPECT_EQ(NumberedName(u"v1.2", 1, true), u"v1.2 (1)");
}

// Ten thousand entries that want one name: each number is tried about
// once, not once for every entry after it.
TEST(NameNumbers, NumbersManyEntriesOfOneNameInOnePass) {
  NameNumbers numbers;
  std::set<std::u16string> given{u"x.txt"};  // on the disk before the run
  size_t tried = 0;
  const auto taken = [&](const std::u16string& name) {
    ++tried;
    return given.count(name) != 0;
  };
  constexpr int kEntries = 10000;
  for (int entry = 0; entry < kEntries; ++entry) {
    int number = 0;
    const std::u16string name =
        numbers.Give("/folder", u"x.txt", u"x.txt", false, false, 20000, &number, taken);
    EXPECT_EQ(number, entry + 1);
    given.insert(name);
  }
  EXPECT_LT(tried, 3u * kEntries);
  // Another folder, or the same name for a folder, starts again.
  const auto free = [](const std::u16string&) { return false; };
  for (const bool isFolder : {false, true}) {
    int number = 0;
    EXPECT_EQ(numbers.Give(isFolder ? "/folder" : "/other", u"x.txt", u"x.txt", isFolder, false,
                           20000, &number, free),
              u"x.txt");
    EXPECT_EQ(number, 0);
  }
  int number = 0;
  // The last number is the limit: past it, none is free.
  number = 0;
  numbers.Give("/folder", u"x.txt", u"x.txt", false, false, kEntries, &number, taken);
  EXPECT_EQ(number, kEntries);
}

TEST(DisplayWidth, CountsWideCharactersTwiceAndMarksNotAtAll) {
  EXPECT_EQ(DisplayWidth("abc"), 3u);
  EXPECT_EQ(DisplayWidth("Москва"), 6u);
  EXPECT_EQ(DisplayWidth("きゃ"), 4u);
  EXPECT_EQ(DisplayWidth("한국"), 4u);
  EXPECT_EQ(DisplayWidth("北京"), 4u);
  EXPECT_EQ(DisplayWidth("ＡＢ"), 4u);
  EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1u);         // e and a combining acute
  EXPECT_EQ(DisplayWidth("\xF0\xA0\x80\x80"), 2u);  // U+20000
}

TEST(Utf8, ReplacesWhatIsNotUtf8AndComesBackWhole) {
  EXPECT_EQ(Utf16FromUtf8("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf16FromUtf8("\xE3\x81"), u"\uFFFD\uFFFD");
  EXPECT_EQ(Utf8FromUtf16(u"x\xD800y"), "x\xEF\xBF\xBDy");
  const std::string text = "Κόσμε 世界 \xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(text)), text);
}

}  // namespace
}  // namespace veloma::command
