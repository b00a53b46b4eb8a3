// The table files beside the module: found by the module's own path, read
// once on the first request, and applied to the four transliterating fields.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "all_at_once.h"
#include "module_fixture.h"

namespace veloma::testing {
namespace {

namespace fs = std::filesystem;

// Each line is key=replacement, ended by CR LF, after an empty first line. し is listed beside ゃ so
// that しゃ can also go through this table unit by unit, which the tests compare with a sequence
// entry for the pair.
const std::u16string kKana = u"\r\nき=ki\r\nゃ=ya\r\nし=shi\r\n";
const std::u16string kCyrillic = u"\r\nп=p\r\nи=i\r\nр=r\r\n";

// Only builds text: nothing creates C:\Docs or the file, so the answers rest on the path string
// alone. Sep() supplies the separator on both sides of the folder.
std::u16string Path(std::u16string_view name) {
  return u"C:" + Sep() + u"Docs" + Sep() + std::u16string(name);
}

// Binary mode keeps the CR LF pairs and UTF-16 bytes from newline translation on Windows. The file
// is created if it is missing, which the failed-load tests need, and a failed write goes
// unreported here.
void Overwrite(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// き gives "ki", but a small ゃ follows, so only "k" of it is kept before "ya": "kya". Fields 1 and
// 3 leave both kana as they are where the code page is 932.
TEST(TableLoading, TransliteratesTheWorkedExample) {
  auto module = ModuleCopy::Create({.charTable = TableFileBytes(kKana)});
  ASSERT_NE(module, nullptr);
  const std::u16string path = Path(u"きゃ.txt");
  // Kana are native to 932 only; field 4 replaces them under every code page.
  const bool kanaNative = ExpectedAnsiCodePage() == 932;
  EXPECT_EQ(module->TextW(path, kNameReplaceUserUnicode), kanaNative ? u"きゃ.txt" : u"kya.txt");
  EXPECT_EQ(module->TextW(path, kNameReplaceUserAll), u"kya.txt");
  EXPECT_EQ(module->TextW(path, kNameNoUnicode), kanaNative ? u"きゃ.txt" : u"kya.txt");
  EXPECT_EQ(module->TextW(path, kNameReplaceNoEnglish), u"kya.txt");
}

TEST(TableLoading, FollowsTheAnsiCodePageInFields1And3Only) {
  auto module = ModuleCopy::Create({.charTable = TableFileBytes(kCyrillic)});
  ASSERT_NE(module, nullptr);
  const std::u16string path = Path(u"пир.txt");
  // Cyrillic is native to 1251 alone among the code pages with native ranges.
  const bool cyrillicNative = ExpectedAnsiCodePage() == 1251;
  EXPECT_EQ(module->TextW(path, kNameReplaceUserUnicode), cyrillicNative ? u"пир.txt" : u"pir.txt");
  EXPECT_EQ(module->TextW(path, kNameReplaceUserAll), u"pir.txt");
}

// With the pair しゃ taken first, the result is "sha" plus "shi". Unit by unit it would be "s" plus
// "ya" plus "shi", "syashi", so the expected text tells the two orders apart.
TEST(TableLoading, AppliesTheSequenceTableBeforeTheCharacterTable) {
  auto module = ModuleCopy::Create(
      {.charTable = TableFileBytes(kKana), .sequenceTable = TableFileBytes(u"\r\nしゃ=sha\r\n")});
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->TextW(Path(u"しゃし.txt"), kNameReplaceUserAll), u"shashi.txt");
}

TEST(TableLoading, CutsThePassResultTo1023Units) {
  auto module = ModuleCopy::Create({.charTable = TableFileBytes(kKana)});
  ASSERT_NE(module, nullptr);
  // No key matches n, so this shows that the cut also applies to text in which nothing is
  // replaced.
  EXPECT_EQ(module->TextW(Path(std::u16string(3000, u'n')), kNameReplaceUserUnicode, 8192),
            std::u16string(1023, u'n'));
  std::u16string grown;
  for (int i = 0; i < 600; ++i) grown += u"ki";
  // 600 き grow to 1200 units. The first 1023 are 511 whole "ki" and a lone "k", so the cut may
  // fall inside a replacement.
  grown.resize(1023);
  EXPECT_EQ(module->TextW(Path(std::u16string(600, u'き')), kNameReplaceUserAll, 8192), grown);
}

TEST(TableLoading, ReadsFilesWithAByteOrderMark) {
  auto module = ModuleCopy::Create({.charTable = TableFileBytes(u"き=ki\r\nゃ=ya\r\n", true)});
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->TextW(Path(u"きゃ"), kNameReplaceUserAll), u"kya");
}

TEST(TableLoading, RunsNoPassWithoutAUsableCharacterTable) {
  struct Case {
    const char* what;
    ModuleFiles files;
  };
  // clang-format off
  const Case cases[] = {
      {"no files", {}},
      {"an empty character table", {.charTable = std::string()}},
      {"a sequence table alone", {.sequenceTable = TableFileBytes(u"\r\nしゃ=sha\r\n")}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh copy for each case, since a copy keeps the outcome of its first load and would carry
    // it into the next case.
    auto module = ModuleCopy::Create(c.files);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->TextW(Path(u"しゃし.txt"), kNameReplaceUserAll), u"しゃし.txt") << c.what;
    EXPECT_EQ(module->TextW(Path(u"しゃし.txt"), kNameReplaceUserUnicode), u"しゃし.txt") << c.what;
  }
}

TEST(TableLoading, WorksWithTheCharacterTableAloneWhenTheSequenceTableIsMissingOrEmpty) {
  // The first value means no file at all, the second a file of zero bytes. Both must leave the
  // character table working.
  for (std::optional<std::string> sequences :
       {std::optional<std::string>(), std::optional<std::string>(std::string())}) {
    auto module =
        ModuleCopy::Create({.charTable = TableFileBytes(kKana), .sequenceTable = sequences});
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->TextW(Path(u"しゃし.txt"), kNameReplaceUserAll), u"syashi.txt");
  }
}

TEST(TableLoading, ReadsTheTablesOnceAndKeepsThemWhenTheFilesChange) {
  auto module = ModuleCopy::Create(
      {.charTable = TableFileBytes(kKana), .sequenceTable = TableFileBytes(u"\r\nしゃ=sha\r\n")});
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->TextW(Path(u"しゃき"), kNameReplaceUserAll), u"shaki");
  // A second read would show up as "SHAKI", since both new tables answer in capitals.
  Overwrite(module->tablePath(1), TableFileBytes(u"\r\nき=KI\r\n"));
  Overwrite(module->tablePath(2), TableFileBytes(u"\r\nしゃ=SHA\r\n"));
  EXPECT_EQ(module->TextW(Path(u"しゃき"), kNameReplaceUserAll), u"shaki");
  // Removal may fail without harm: the expected answer is the same whether or not the files are
  // still there.
  std::error_code ignored;
  fs::remove(module->tablePath(1), ignored);
  fs::remove(module->tablePath(2), ignored);
  // Asks through a field that had no request before the files changed, so the kept tables must
  // serve it too. Under 932 the kana are native, and a run that starts with a native unit is not
  // looked up.
  EXPECT_EQ(module->TextW(Path(u"しゃき"), kNameReplaceUserUnicode),
            ExpectedAnsiCodePage() == 932 ? u"しゃき" : u"shaki");
}

TEST(TableLoading, RemembersAFailedLoadForTheLifeOfTheProcess) {
  auto module = ModuleCopy::Create();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->TextW(Path(u"きゃ"), kNameReplaceUserAll), u"きゃ");
  // The table is valid and in the right place, but it arrives after the first request has already
  // found nothing.
  Overwrite(module->tablePath(1), TableFileBytes(kKana));
  EXPECT_EQ(module->TextW(Path(u"きゃ"), kNameReplaceUserAll), u"きゃ");
}

// Works by the rule of the test above: had either early call tried to load, the failure would be
// kept and the last request would return きゃ unchanged. The table must therefore stay absent until
// both calls are done.
TEST(TableLoading, LeavesTheTablesAloneForField0AndThe8BitPath) {
  auto module = ModuleCopy::Create();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->HasUnicode(Path(u"a.txt")), 0);
  std::string path = "C:" + std::string(1, static_cast<char>(Sep()[0])) + "a.txt";
  char buffer[32];
  EXPECT_EQ(module->getValue(path.data(), kNameNoUnicode, 0, buffer, sizeof buffer, 0),
            kTypeString);
  // Only now is the first attempt made, and it finds the file.
  Overwrite(module->tablePath(1), TableFileBytes(kKana));
  EXPECT_EQ(module->TextW(Path(u"きゃ"), kNameReplaceUserAll), u"kya");
}

TEST(TableLoading, NamesTheTablesAfterTheModuleUpToTheLastDot) {
  auto module = ModuleCopy::Create(
      {.charTable = TableFileBytes(kKana), .moduleName = u"a.b" + BuiltModuleExtension()});
  ASSERT_NE(module, nullptr);
  // Cutting at the first dot would give "a1.tbl". This line checks the fixture's name; the request
  // below shows that the module looks for the same one.
  EXPECT_EQ(module->tablePath(1).filename().u16string(), u"a.b1.tbl");
  EXPECT_EQ(module->TextW(Path(u"きゃ"), kNameReplaceUserAll), u"kya");
}

// A user profile in Cyrillic on a system whose code page lacks it, and deeper
// than the 8-bit module path could reach.
TEST(TableLoading, FindsTheTablesUnderALongFolderNameInAnotherScript) {
  std::u16string folder;
  for (int level = 0; level < 3; ++level) {
    if (level > 0) folder += Sep();
    // Each level has 13 + 70 = 83 units, so three levels and two separators make 251 before any
    // parent folder is counted. Nesting keeps every single name short enough for common file
    // systems.
    folder += u"Пользователь_" + std::u16string(70, u'ж');
  }
  auto module = ModuleCopy::Create({.charTable = TableFileBytes(kKana), .folderName = folder});
  ASSERT_NE(module, nullptr);
  // Guards the setup: with a shorter folder the test would pass without reaching the length it is
  // about.
  ASSERT_GT(module->folder().u16string().size(), 247u);
  EXPECT_EQ(module->TextW(Path(u"きゃ"), kNameReplaceUserAll), u"kya");
}

// Hosts ask from several threads at once, so the very first requests race.
TEST(TableLoading, AnswersConcurrentFirstRequestsWithTheLoadedTables) {
  // Only the first request on a copy can race with the load, so every round needs a new copy to
  // repeat the race.
  for (int round = 0; round < 4; ++round) {
    auto module = ModuleCopy::Create(
        {.charTable = TableFileBytes(kKana), .sequenceTable = TableFileBytes(u"\r\nしゃ=sha\r\n")});
    ASSERT_NE(module, nullptr);
    constexpr int kThreads = 8;
    const std::vector<std::u16string> results = AnswersAllAtOnce(kThreads, [&](int) {
      // Path and buffer belong to one call, so the threads share nothing here but the module.
      std::u16string path = Path(u"しゃきゃ");
      std::vector<char16_t> buffer(1025);
      int code = module->getValueW(reinterpret_cast<HostWideChar*>(path.data()),
                                   kNameReplaceUserAll, 0, buffer.data(), 2049, 0);
      // A wrong return code becomes a text that cannot equal "shakya", so the loop below reports
      // it like a wrong answer.
      return code == 11 ? std::u16string(buffer.data()) : std::u16string(u"error");
    });
    for (const std::u16string& result : results) EXPECT_EQ(result, u"shakya") << Show(result);
  }
}

}  // namespace
}  // namespace veloma::testing
