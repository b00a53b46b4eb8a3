#include "translit/transliterate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veloma {
namespace {

// `text` is borrowed from a literal and ends at its zero. An empty text is still an entry: it
// deletes the unit, whereas a unit without an entry stays as it is.
struct Replacement {
  char16_t unit;
  const char16_t* text;
};

// The first unit of `run` selects the chain and the rest becomes the tail to compare, so for しゃ
// the chain is that of し and the tail is ゃ.
struct SequenceRule {
  const char16_t* run;  // 2 to 4 units
  const char16_t* replacement;
};

// The character file of `replacements`, a line each.
std::u16string CharFile(const std::vector<Replacement>& replacements) {
  std::u16string file;
  for (const Replacement& r : replacements) file += std::u16string(1, r.unit) + u"=" + r.text + u"\r\n";
  return file;
}

struct FreedCharTable {
  void operator()(CharTable* table) const {
    FreeCharTable(table);
    delete table;
  }
};
using CharTablePointer = std::unique_ptr<CharTable, FreedCharTable>;

CharTablePointer MakeCharTable(const std::vector<Replacement>& replacements) {
  CharTablePointer table(new CharTable());
  ParseCharTable(CharFile(replacements).c_str(), table.get());
  return table;
}

// The sequence file of `rules`, in file order. A first line the reader
// passes over, as the delivered files begin with an empty one: it stops at a
// first line whose key has only two units.
std::u16string SequenceFile(const std::vector<SequenceRule>& rules) {
  std::u16string file = u"# runs\r\n";
  for (const SequenceRule& rule : rules) {
    file += std::u16string(rule.run) + u"=" + rule.replacement + u"\r\n";
  }
  return file;
}

// A sequence table of `rules` without the summary the reader makes: the
// pass then searches every pair, as for a table made some other way.
struct HandSequences {
  std::unique_ptr<SequenceTable> table = std::make_unique<SequenceTable>();

  explicit HandSequences(const std::vector<SequenceRule>& rules) {
    ParseSequenceTable(SequenceFile(rules).c_str(), table.get());
    table->index.summarized = false;
  }
  ~HandSequences() { FreeSequenceTable(table.get()); }
};

// The same rules as the readers make them from files: the character
// table packed by its reader, the sequence table with its filter and index.
struct ReadTables {
  CharTablePointer chars;
  std::unique_ptr<SequenceTable> sequences = std::make_unique<SequenceTable>();

  ReadTables(const std::vector<Replacement>& replacements, const std::vector<SequenceRule>& rules)
      : chars(MakeCharTable(replacements)) {
    ParseSequenceTable(SequenceFile(rules).c_str(), sequences.get());
  }
  ~ReadTables() { FreeSequenceTable(sequences.get()); }
};

// No input or replacement in these tests contains this unit, so a stray write shows up as a
// change.
constexpr char16_t kGuard = u'#';
constexpr int kGuardUnits = 16;

// Runs the pass on a copy of `input` in a buffer of exactly `limit` + 1 units
// (or the input's own size, when larger) followed by guard units, and checks
// that the guard and every unit past index `limit` are left alone.
std::u16string RunPass(const ReplacementTables& tables, unsigned codePage,
                       std::u16string_view input, int limit) {
  const size_t textUnits = std::max<size_t>(input.size() + 1, limit < 0 ? 0 : limit + 1);
  std::vector<char16_t> buffer(textUnits + kGuardUnits, kGuard);
  input.copy(buffer.data(), input.size());
  buffer[input.size()] = 0;
  const std::vector<char16_t> before = buffer;

  const int length = Transliterate(tables, codePage, buffer.data(), limit);

  const size_t untouched = limit < 0 ? 0 : limit + 1;
  const auto written =
      std::mismatch(buffer.begin() + untouched, buffer.end(), before.begin() + untouched);
  EXPECT_EQ(written.first, buffer.end())
      << "unit " << (written.first - buffer.begin()) << " was written";
  const std::u16string result(buffer.data());
  if (limit < 0) {
    EXPECT_EQ(length, -1);
    return result;
  }
  EXPECT_EQ(length, static_cast<int>(result.size()));

  // The pass into a buffer of its own gives the same text, within the
  // buffer's `limit` + 1 units, and leaves its source alone.
  const std::u16string source(input);
  std::vector<char16_t> target(untouched + kGuardUnits, kGuard);
  EXPECT_EQ(TransliterateTo(tables, {.codePage = codePage,
                                     .source = source.c_str(),
                                     .target = target.data(),
                                     .limit = limit}),
            length);
  EXPECT_EQ(source, input);
  EXPECT_EQ(std::u16string(target.data()), result);
  EXPECT_TRUE(std::all_of(target.begin() + untouched, target.end(), [](char16_t unit) {
    return unit == kGuard;
  })) << "TransliterateTo wrote beyond limit + 1 units";

  // Told the source's length, as the module tells it, the pass gives the
  // same again.
  std::vector<char16_t> told(untouched + kGuardUnits, kGuard);
  EXPECT_EQ(TransliterateTo(tables, {.codePage = codePage,
                                     .source = source.c_str(),
                                     .sourceLength = static_cast<int>(source.size()),
                                     .target = told.data(),
                                     .limit = limit}),
            length);
  EXPECT_EQ(std::u16string(told.data()), result);
  return result;
}

// `useSequences` is separate from `sequences` so that a case can supply rules and still show what
// happens when the pass gets no sequence table.
struct PassCase {
  const char* name;
  unsigned codePage;
  std::vector<Replacement> chars;
  std::vector<SequenceRule> sequences;
  bool useSequences;
  const char16_t* input;
  const char16_t* expected;
};

// clang-format off
const PassCase kPassCases[] = {
    {"Cyrillic is replaced under 1252", 1252,
     {{u'п', u"p"}, {u'и', u"i"}, {u'р', u"r"}}, {}, false, u"пир.txt", u"pir.txt"},
    {"Cyrillic is native to 1251", 1251,
     {{u'п', u"p"}, {u'и', u"i"}, {u'р', u"r"}}, {}, false, u"пир.txt", u"пир.txt"},
    {"Latin-1 letters are native to 1252", 1252, {{u'é', u"e"}}, {}, false, u"café", u"café"},
    {"code page 0 makes every unit foreign", 0, {{u'é', u"e"}}, {}, false, u"café", u"cafe"},
    {"ASCII is foreign to 1252", 1252, {{u'a', u"4"}}, {}, false, u"abc", u"4bc"},
    {"ASCII is native to 1251", 1251, {{u'a', u"4"}}, {}, false, u"abc", u"abc"},
    {"a code page without ranges replaces Latin-2 letters", 1250, {{u'ł', u"l"}}, {}, false,
     u"łza", u"lza"},
    {"a small kana keeps only the first unit before it", 1252,
     {{u'き', u"ki"}, {u'ゃ', u"ya"}}, {}, false, u"きゃ", u"kya"},
    {"a plain kana keeps the whole replacement before it", 1252,
     {{u'き', u"ki"}, {u'ゃ', u"ya"}}, {}, false, u"きき", u"kiki"},
    {"kana are native to 932 (small kana)", 932,
     {{u'き', u"ki"}, {u'ゃ', u"ya"}}, {}, false, u"きゃ", u"きゃ"},
    {"kana are native to 932 (plain kana)", 932,
     {{u'き', u"ki"}, {u'ゃ', u"ya"}}, {}, false, u"きき", u"きき"},
    {"kanji are foreign to 932", 932, {{u'漢', u"kan"}}, {}, false, u"き漢", u"きkan"},
    {"a native small kana still cuts the replacement before it", 932, {{u'漢', u"kan"}}, {},
     false, u"漢ゃ", u"kゃ"},
    {"the small kana rule looks at the unit after, not before", 932, {{u'漢', u"kan"}}, {},
     false, u"ゃ漢", u"ゃkan"},
    {"the sequence table goes before the character table", 1252,
     {{u'し', u"shi"}, {u'ゃ', u"ya"}}, {{u"しゃ", u"sha"}}, true, u"しゃし", u"shashi"},
    {"without the sequence table runs go through the character table", 1252,
     {{u'し', u"shi"}, {u'ゃ', u"ya"}}, {{u"しゃ", u"sha"}}, false, u"しゃし", u"syashi"},
    {"the small kana rule does not follow a matched run", 0, {}, {{u"AB", u"xyz"}}, true,
     u"ABゃ", u"xyzゃ"},
    {"the small kana rule does not cut a run's replacement", 0, {}, {{u"Aゃ", u"xyz"}}, true,
     u"Aゃ", u"xyz"},
    {"a run's tail is matched even when native", 932, {{u'漢', u"kan"}}, {{u"漢き", u"K"}},
     true, u"漢き漢", u"Kkan"},
    {"a run starting with a native unit is not looked up", 932, {{u'漢', u"kan"}},
     {{u"き漢", u"K"}}, true, u"き漢", u"きkan"},
    {"a run does not match past the end of the text", 0, {}, {{u"ABC", u"r"}}, true, u"xAB",
     u"xAB"},
    {"a run matches up to the text's last unit", 0, {}, {{u"ABC", u"r"}}, true, u"xABC",
     u"xr"},
    {"a run moves the pass past all its units", 0, {{u'B', u"b"}, {u'D', u"d"}},
     {{u"ABCD", u"r"}}, true, u"ABCDBD", u"rbd"},
    {"an empty run replacement deletes the run", 0, {}, {{u"AB", u""}}, true, u"xABy",
     u"xy"},
    {"an empty replacement deletes the character", 0, {{u'é', u""}}, {}, false, u"aéb",
     u"ab"},
    {"an empty replacement leaves native characters alone", 1252, {{u'é', u""}}, {}, false,
     u"aéb", u"aéb"},
    {"an empty replacement before a small kana drops only the character", 1252,
     {{u'き', u""}, {u'ゃ', u"ya"}}, {}, false, u"aきゃb", u"ayab"},
    {"an empty replacement before a native small kana keeps the rest", 932, {{u'漢', u""}}, {},
     false, u"漢ゃx", u"ゃx"},
    {"1251 ends its native range at U+04FF", 1251, {{u'\u04FF', u"Y"}, {u'\u0500', u"X"}}, {},
     false, u"\u04FF\u0500", u"\u04FFX"},
    {"surrogate halves are replaced unit by unit", 0, {{u'\xD83D', u"h"}}, {}, false,
     u"a\U0001F600", u"ah\xDE00"},
    {"an empty text stays empty", 0, {{u'a', u"x"}}, {}, false, u"", u""},
    // Runs of a digit and a unit beyond ASCII, at every place in a step of
    // four ASCII units, and at the text's end.
    {"a run begins at a digit before a unit sign", 0, {{u'Ω', u"O"}}, {{u"5Ω", u"5Ohm"}}, true,
     u"5Ω 15Ω 125Ω 1255Ω 12555Ω Ω x5Ω", u"5Ohm 15Ohm 125Ohm 1255Ohm 12555Ohm O x5Ohm"},
    {"a digit before another unit is no run", 0, {{u'Ω', u"O"}}, {{u"5Ω", u"5Ohm"}}, true,
     u"6Ω 55 5", u"6O 55 5"},
    {"a run of two ASCII units is found too", 0, {}, {{u"ab", u"X"}, {u"5Ω", u"5Ohm"}}, true,
     u"xabab 5Ω", u"xXX 5Ohm"},
};
// clang-format on

TEST(Transliterate, ReplacesForeignUnitsFromBothTables) {
  for (const PassCase& c : kPassCases) {
    SCOPED_TRACE(c.name);
    auto chars = MakeCharTable(c.chars);
    HandSequences sequences(c.sequences);
    const ReplacementTables tables{chars.get(), c.useSequences ? sequences.table.get() : nullptr};
    EXPECT_EQ(RunPass(tables, c.codePage, c.input, 1023), c.expected);

    SCOPED_TRACE("tables as read from files");
    const ReadTables read(c.chars, c.sequences);
    const ReplacementTables readTables{read.chars.get(),
                                       c.useSequences ? read.sequences.get() : nullptr};
    EXPECT_EQ(RunPass(readTables, c.codePage, c.input, 1023), c.expected);
  }
}

TEST(Transliterate, GivesTheFirstUnitsOfTheWholeResultAtEveryLimit) {
  // Replacements of every length a record holds and longer ones, runs,
  // small kana and units without an entry, so that the limit falls at every
  // kind of step and at every distance from the end of the text.
  // clang-format off
  const std::vector<Replacement> kChars = {
      {u'a', u""},        {u'b', u"B"},         {u'c', u"CC"},         {u'd', u"DDD"},
      {u'e', u"EEEE"},    {u'f', u"FFFFFFF"},   {u'g', u"GGGGGGGG"},   {u'h', u"0123456789AB"},
      {u'き', u"ki"},     {u'ゃ', u"ya"},       {u'漢', u"kanji-long"}};
  const std::vector<SequenceRule> kRules = {{u"xy", u"1234567"}, {u"xyz", u"XYZ"}, {u"qq", u""}};
  const std::u16string kInputs[] = {
      u"abcdefgh",
      u"hgfedcba",
      u"ZZZZZZZZZZZZZZZZhZZ",
      u"きゃ漢ゃxyzxyqqxy",
      u"fffffffffffffffffffffffffffffffff",
      u"bhbhbhbhgcgcgcxyxyxyzzz",
      u"漢漢漢漢きききゃゃゃeeeee",
  };
  // clang-format on
  const ReadTables read(kChars, kRules);
  for (const unsigned codePage : {0u, 1252u, 932u}) {
    for (const std::u16string& input : kInputs) {
      SCOPED_TRACE(codePage);
      const ReplacementTables tables{read.chars.get(), read.sequences.get()};
      const std::u16string whole = RunPass(tables, codePage, input, 1023);
      for (int limit = 0; limit <= static_cast<int>(whole.size()) + 9; ++limit) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(RunPass(tables, codePage, input, limit),
                  whole.substr(0, static_cast<size_t>(limit)));
      }
    }
  }
}

TEST(Transliterate, CutsTheReplacementOnlyBeforeTheSixSmallKana) {
  struct NextUnit {
    char16_t unit;
    bool small;
  };
  // Under 932 every kana is native and stays; only the kanji before it is
  // replaced.
  // clang-format off
  const NextUnit kNext[] = {
      {0x3083, true},  {0x3085, true},  {0x3087, true},  {0x30E3, true},  {0x30E5, true},
      {0x30E7, true},  {0x3082, false}, {0x3084, false}, {0x3086, false}, {0x3088, false},
      {0x30E2, false}, {0x30E4, false}, {0x30E6, false}, {0x30E8, false}, {0x3041, false},
  };
  // clang-format on
  auto chars = MakeCharTable({{u'漢', u"kan"}});
  const ReplacementTables tables{chars.get(), nullptr};
  for (const NextUnit& next : kNext) {
    SCOPED_TRACE(static_cast<unsigned>(next.unit));
    const char16_t input[] = {u'漢', next.unit, 0};
    const std::u16string expected = std::u16string(next.small ? u"k" : u"kan") + next.unit;
    EXPECT_EQ(RunPass(tables, 932, input, 1023), expected);
  }
}

TEST(Transliterate, KeepsAtMostLimitCharacters) {
  struct LimitCase {
    int limit;
    const char16_t* expected;
  };
  // 'a' → 'abcd': four 'a's give a result of 16 characters.
  // clang-format off
  const LimitCase kLimits[] = {
      {1023, u"abcdabcdabcdabcd"},
      {16, u"abcdabcdabcdabcd"},
      {15, u"abcdabcdabcdabc"},
      {5, u"abcda"},
      {1, u"a"},
      {0, u""},
      {-1, u"aaaa"},  // no room at all: nothing is written
      {-100, u"aaaa"},
  };
  // clang-format on
  auto chars = MakeCharTable({{u'a', u"abcd"}});
  const ReplacementTables tables{chars.get(), nullptr};
  for (const LimitCase& c : kLimits) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(RunPass(tables, 0, u"aaaa", c.limit), c.expected);
  }
}

TEST(Transliterate, CutsAResultThatOutgrowsTheWorkBuffer) {
  // 1,024 units that each grow to seven: far beyond the work buffer.
  const std::u16string input(1024, u'a');
  std::u16string grown;
  for (int i = 0; i < 1024; ++i) grown += u"0123456";
  auto chars = MakeCharTable({{u'a', u"0123456"}});
  const ReplacementTables tables{chars.get(), nullptr};

  struct GrowthCase {
    int limit;
    size_t expectedLength;
  };
  // clang-format off
  const GrowthCase kCases[] = {
      {1023, 1023},                                       // as the field values call it
      {4 * kPassBufferUnits, kPassBufferUnits - 1},       // the work buffer cuts first
      {kPassBufferUnits - 1, kPassBufferUnits - 1},
  };
  // clang-format on
  for (const GrowthCase& c : kCases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(RunPass(tables, 0, input, c.limit), grown.substr(0, c.expectedLength));
  }
}

TEST(Transliterate, CutsARunReplacementThatOutgrowsTheWorkBuffer) {
  const std::u16string input(1024, u'A');
  std::u16string grown;
  for (int i = 0; i < 512; ++i) grown += u"0123456";
  auto chars = MakeCharTable({});
  HandSequences sequences(std::vector<SequenceRule>{{u"AA", u"0123456"}});
  const ReplacementTables tables{chars.get(), sequences.table.get()};
  EXPECT_EQ(RunPass(tables, 0, input, 4 * kPassBufferUnits), grown.substr(0, kPassBufferUnits - 1));
}

TEST(Transliterate, GivesARunsReplacementOfTheMostUnitsWhole) {
  const std::u16string most =
      std::u16string(u"0123456789abcdefgh").substr(0, kSequenceReplacementUnits);
  const std::u16string longer = most + u"+";
  const ReadTables read({}, {{u"AB", most.c_str()}, {u"CD", longer.c_str()}});
  const ReplacementTables tables{read.chars.get(), read.sequences.get()};
  // Between plain units, in the steps that store a replacement at once and
  // in the last ones, which store a unit at a time.
  EXPECT_EQ(RunPass(tables, 0, u"xABxCDx", 1000), u"x" + most + u"x" + most + u"x");
  EXPECT_EQ(RunPass(tables, 0, u"AB", static_cast<int>(kSequenceReplacementUnits)), most);
}

TEST(Transliterate, ConsultsTheSequenceTableOnlyWhenGivenOne) {
  const ReadTables read({{u'し', u"shi"}, {u'ゃ', u"ya"}}, {{u"しゃ", u"sha"}});
  EXPECT_EQ(RunPass({read.chars.get(), read.sequences.get()}, 1252, u"しゃし", 15), u"shashi");
  EXPECT_EQ(RunPass({read.chars.get(), nullptr}, 1252, u"しゃし", 15), u"syashi");
}

TEST(IsForeign, NativeRangesIncludeBothBoundsAndNothingBeyond) {
  struct UnitCase {
    unsigned codePage;
    char16_t unit;
    int foreign;
  };
  // clang-format off
  const UnitCase kUnits[] = {
      {932, 0x3040, 1},  {932, 0x3041, 0},  {932, 0x30FF, 0},  {932, 0x3100, 1},
      {932, 0xFEFF, 1},  {932, 0xFF00, 0},  {932, 0xFFEF, 0},  {932, 0xFFF0, 1},
      {932, u'A', 1},    {932, u'漢', 1},

      {1251, 0x0000, 0}, {1251, u'A', 0},   {1251, u'é', 0},   {1251, u'ж', 0},
      {1251, 0x04FF, 0}, {1251, 0x0500, 1}, {1251, 0xFFFF, 1},

      {1252, 0x007F, 1}, {1252, 0x0080, 0}, {1252, 0x00FF, 0}, {1252, 0x0100, 1},
      {1252, u'A', 1},   {1252, u'ж', 1},

      {1253, 0x036F, 1}, {1253, 0x0370, 0}, {1253, 0x03FF, 0}, {1253, 0x0400, 1},
      {1253, u'A', 1},

      {1255, 0x0590, 1}, {1255, 0x0591, 0}, {1255, 0x05FE, 0}, {1255, 0x05FF, 1},
      {1255, u'A', 1},

      {1256, 0x05FF, 1}, {1256, 0x0600, 0}, {1256, 0x06FF, 0}, {1256, 0x0700, 1},
      {1256, 0xFB4F, 1}, {1256, 0xFB50, 0}, {1256, 0xFDFF, 0}, {1256, 0xFE00, 1},
      {1256, 0xFE6F, 1}, {1256, 0xFE70, 0}, {1256, 0xFEFF, 0}, {1256, 0xFF00, 1},
      {1256, u'A', 1},

      {0, 0x0000, 1},    {0, u'A', 1},      {0, u'é', 1},      {0, u'ж', 1},
      {0, 0x3041, 1},    {0, 0xFFFF, 1},

      // Code pages without ranges of their own, however close to one above.
      {1250, u'A', 1},   {1250, u'é', 1},   {1250, u'ł', 1},   {1254, u'é', 1},
      {936, u'漢', 1},   {65001, u'A', 1},  {437, u'é', 1},
  };
  // clang-format on
  for (const UnitCase& c : kUnits) {
    EXPECT_EQ(IsForeign(c.codePage, c.unit), c.foreign)
        << "code page " << c.codePage << ", unit U+" << std::hex << static_cast<unsigned>(c.unit);
  }
}

}  // namespace
}  // namespace veloma
