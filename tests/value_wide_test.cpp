// ContentGetValueW with no table files: the name part, the code-page round
// trips, field 0 over the whole path, and the host's buffer sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "module_fixture.h"

namespace veloma::testing {
namespace {

// Text that each test run's ANSI code page holds, and text it lacks.
struct CodePageSample {
  // Compared with ExpectedAnsiCodePage() to pick the sample for the run.
  unsigned codePage;
  std::u16string native;
};
// clang-format off
const CodePageSample kSamples[] = {
    {1252, u"café"}, {1251, u"пир"}, {1250, u"łódź"}, {1253, u"αβγ"},
    {1255, u"שלום"}, {1256, u"سلام"}, {932, u"きゃ"},
};
// clang-format on
// Hangul is in none of them, and has no lookalike a code page could fall
// back to.
const std::u16string kForeignEverywhere = u"한국";

// Returns nullptr when the run's code page has no sample, and callers then skip their test. The
// pointer leads into kSamples, so it stays valid throughout.
const CodePageSample* SampleForThisRun() {
  for (const CodePageSample& sample : kSamples) {
    if (sample.codePage == ExpectedAnsiCodePage()) return &sample;
  }
  return nullptr;
}

// Gives each test its own module copy. TextW is used in two forms: with a string to fill it
// returns the code, without one it returns the text itself.
class WideValues : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ModuleCopy::Create();
    ASSERT_NE(module_, nullptr);
  }
  std::u16string Path(std::u16string_view name) const {
    return u"C:" + Sep() + u"Docs" + Sep() + std::u16string(name);
  }
  std::unique_ptr<ModuleCopy> module_;
};

TEST_F(WideValues, RefusesPathsOfThreeUnitsOrFewerForEveryIndex) {
  for (std::u16string path : {u"C:" + Sep(), std::u16string(u"ab"), std::u16string()}) {
    // Indexes outside the catalogue are included because the path's length is judged before the
    // index; -1 and 5 would otherwise give kNoSuchField.
    for (int field : {-1, 0, 1, 2, 3, 4, 5}) {
      std::u16string text;
      EXPECT_EQ(module_->TextW(path, field, &text), kFileError) << Show(path) << " field " << field;
    }
  }
  // Four units are the shortest path accepted, here with a name of one unit.
  EXPECT_EQ(module_->TextW(u"C:" + Sep() + u"a", kNameReplaceUserUnicode), u"a");
}

TEST_F(WideValues, AnswersNoSuchFieldOutsideTheCatalogueAndWritesNothing) {
  for (int field : {5, 6, -1, -100}) {
    std::u16string text;
    EXPECT_EQ(module_->TextW(Path(u"a.txt"), field, &text), kNoSuchField) << field;
  }
}

TEST_F(WideValues, GivesTheNamePartUnchangedInFields3And4WithoutTables) {
  for (std::u16string name : {std::u16string(u"report.txt"), std::u16string(u"きゃ.txt"),
                              std::u16string(u"пир.txt"), kForeignEverywhere}) {
    // Fields 3 and 4 do not go through the ANSI code page, so names it lacks come back whole in
    // every run.
    EXPECT_EQ(module_->TextW(Path(name), kNameReplaceUserUnicode), name) << Show(name);
    EXPECT_EQ(module_->TextW(Path(name), kNameReplaceUserAll), name) << Show(name);
  }
  EXPECT_EQ(module_->TextW(Path(u""), kNameReplaceUserUnicode), u"");
  EXPECT_EQ(module_->TextW(u"no-separator", kNameReplaceUserAll), u"no-separator");
}

TEST_F(WideValues, PassesField1ThroughTheAnsiCodePage) {
  const CodePageSample* sample = SampleForThisRun();
  if (sample == nullptr) GTEST_SKIP() << "VELOMA_TEST_ACP names no known code page";
  EXPECT_EQ(module_->TextW(Path(u"report.txt"), kNameNoUnicode), u"report.txt");
  EXPECT_EQ(module_->TextW(Path(sample->native + u".txt"), kNameNoUnicode),
            sample->native + u".txt");
  // Each unit the code page lacks becomes one "_": two Hangul syllables give two, and the
  // extension stays.
  EXPECT_EQ(module_->TextW(Path(kForeignEverywhere + u".txt"), kNameNoUnicode), u"__.txt");
}

TEST_F(WideValues, PassesField2ThroughTheAnsiAndTheSecondCodePage) {
  const unsigned codePage = ExpectedAnsiCodePage();
  if (codePage == 0) GTEST_SKIP() << "VELOMA_TEST_ACP is not set";
  // The second code page is 1250 under 1251 and 1251 under every other.
  if (codePage == 1251) {
    // Cyrillic survives 1251 but is lost in the second conversion, through 1250.
    EXPECT_EQ(module_->TextW(Path(u"пир.txt"), kNameReplaceNoEnglish), u"___.txt");
  } else {
    // 932 holds Cyrillic as well, so these letters pass both conversions there. Under the other
    // code pages sampled they are already lost in the first, and 1251 cannot bring them back.
    EXPECT_EQ(module_->TextW(Path(u"АБВ.txt"), kNameReplaceNoEnglish),
              codePage == 932 ? u"АБВ.txt" : u"___.txt");
  }
  EXPECT_EQ(module_->TextW(Path(u"report.txt"), kNameReplaceNoEnglish), u"report.txt");
  EXPECT_EQ(module_->TextW(Path(kForeignEverywhere + u".txt"), kNameReplaceNoEnglish), u"__.txt");
}

TEST_F(WideValues, ReportsWhetherTheWholePathSurvivesTheAnsiCodePage) {
  const CodePageSample* sample = SampleForThisRun();
  if (sample == nullptr) GTEST_SKIP() << "VELOMA_TEST_ACP names no known code page";
  struct Case {
    // The whole path counts, not just the name: Hangul in a folder gives 1 even when the file is
    // report.txt.
    std::u16string path;
    int expected;
  };
  // clang-format off
  const Case cases[] = {
      {u"C:" + Sep() + u"Docs" + Sep() + u"report.txt", 0},
      {u"C:" + Sep() + sample->native + Sep() + sample->native + u".txt", 0},
      {u"C:" + Sep() + kForeignEverywhere + Sep() + u"report.txt", 1},
      {u"C:" + Sep() + u"Docs" + Sep() + kForeignEverywhere, 1},
      {u"C:" + Sep() + u"a\U0001F600b", 1},                    // a surrogate pair
      {u"C:" + Sep() + u"a" + std::u16string(1, u'\xD800') + u"b", 1},  // a lone half
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(module_->HasUnicode(c.path), c.expected) << Show(c.path);
}

TEST_F(WideValues, JudgesPathsOfAnyLengthWindowsAllows) {
  const std::u16string plain = u"C:" + Sep() + std::u16string(32000, u'a');
  EXPECT_EQ(module_->HasUnicode(plain), 0);
  std::u16string late = plain;
  // Puts the only foreign unit near the end, so a check that stopped after a first stretch of the
  // path would still answer 0.
  late[30000] = kForeignEverywhere[0];
  EXPECT_EQ(module_->HasUnicode(late), 1);
  // The prefix is three units long, so each pair begins at an odd index and a cut at any even
  // index would split one. The loop ends at 5,001 units.
  std::u16string pairs = u"C:" + Sep();
  while (pairs.size() < 5000) pairs += u"\U0001F600";
  EXPECT_EQ(module_->HasUnicode(pairs), 1);
}

TEST_F(WideValues, DeliversWhatTheHostsBufferHolds) {
  const std::u16string path = Path(u"abcdefghijklmnopqrstuvwxyz");
  struct Case {
    int field;
    // Counted in bytes, with an odd last byte unused. Fields 3 and 4 give at most maxlen / 2 - 1
    // units, fields 1 and 2 at most maxlen / 2 - 2 and never below zero: 20 bytes are ten units,
    // so nine letters or eight.
    int maxlen;
    std::u16string expected;
  };
  // clang-format off
  const Case cases[] = {
      // Fields 3 and 4 fill the buffer; fields 1 and 2 leave one unit more.
      {3, 20, u"abcdefghi"}, {4, 21, u"abcdefghi"}, {1, 20, u"abcdefgh"}, {2, 20, u"abcdefgh"},
      {3, 2, u""},           {1, 2, u""},           {2, 3, u""},          {1, 4, u""},
      {3, 4, u"a"},          {1, 6, u"a"},          {3, 2049, u"abcdefghijklmnopqrstuvwxyz"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_EQ(module_->TextW(path, c.field, &text, c.maxlen), kTypeWideString)
        << "field " << c.field << " maxlen " << c.maxlen;
    EXPECT_EQ(text, c.expected) << "field " << c.field << " maxlen " << c.maxlen;
  }
}

TEST_F(WideValues, WritesNothingWhenTheBufferCannotHoldTheAnswer) {
  for (int field : {1, 2, 3, 4}) {
    // A terminator takes two bytes, so one byte is already too few; from two on, the call succeeds
    // with an empty text.
    for (int maxlen : {1, 0, -1, -2049}) {
      std::u16string text;
      EXPECT_EQ(module_->TextW(Path(u"a.txt"), field, &text, maxlen), kFileError)
          << "field " << field << " maxlen " << maxlen;
    }
  }
  std::u16string path = Path(u"a.txt");
  // Calls getValueW directly to see the raw bytes: the flag needs four, and with three offered not
  // even a part of it may be written.
  unsigned char buffer[4] = {0xA5, 0xA5, 0xA5, 0xA5};
  EXPECT_EQ(module_->getValueW(reinterpret_cast<HostWideChar*>(path.data()), kHasUnicode, 0, buffer,
                               3, 0),
            kFileError);
  for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xA5);
}

TEST_F(WideValues, CutsLongNamesTo1024Units) {
  const std::u16string name(3000, u'n');
  // 8,192 bytes have room for 4,095 units and a terminator, so the cut at 1,024 comes from the
  // module's own limit and not from the host's buffer.
  EXPECT_EQ(module_->TextW(Path(name), kNameReplaceUserUnicode, 8192), std::u16string(1024, u'n'));
  EXPECT_EQ(module_->TextW(Path(name), kNameNoUnicode, 8192), std::u16string(1024, u'n'));
  // Field 2 comes back into the working text with room for 1,022 characters.
  EXPECT_EQ(module_->TextW(Path(name), kNameReplaceNoEnglish, 8192), std::u16string(1022, u'n'));
}

// A name the byte buffer cannot hold whole still gives its longest prefix.
TEST_F(WideValues, GivesTheLongestPrefixWhenAConversionOverflows) {
  const unsigned codePage = ExpectedAnsiCodePage();
  if (codePage == 0) GTEST_SKIP() << "VELOMA_TEST_ACP is not set";
  // One character too many for 932: 1,024 of them take 2,048 bytes before the terminator. As "_"
  // they take 1,024 and all fit.
  const std::u16string name(1024, u'き');
  // Two bytes a character under 932: 1,023 of them and the terminator fill
  // the 2,047 bytes. Elsewhere each becomes one "_".
  const std::u16string expected =
      codePage == 932 ? std::u16string(1023, u'き') : std::u16string(1024, u'_');
  EXPECT_EQ(module_->TextW(Path(name), kNameNoUnicode, 8192), expected);
  // Now the host's buffer is the tighter limit: 2,049 bytes are 1,024 units, of which field 1
  // leaves two, so 1,022 remain under every code page.
  EXPECT_EQ(module_->TextW(Path(name), kNameNoUnicode, 2049), expected.substr(0, 1022));
}

}  // namespace
}  // namespace veloma::testing
