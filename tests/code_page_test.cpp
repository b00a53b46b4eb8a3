#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/locale_code_page.h"
#include "platform/platform.h"

namespace veloma::platform {
namespace {

constexpr unsigned kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258};
// The list above without the double-byte pages 932, 936, 949 and 950. The round trip over single
// bytes relies on this, as a lead byte alone is not a whole character.
constexpr unsigned kSingleByteCodePages[] = {874,  1250, 1251, 1252, 1253,
                                             1254, 1255, 1256, 1257, 1258};

struct LocaleCase {
  const char* locale;
  unsigned codePage;
};

// N is deduced from the array, so rows can be added without keeping a count. The locale is printed
// in quotes to make the empty name visible in a failure.
template <size_t N>
void ExpectCodePages(const LocaleCase (&cases)[N]) {
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(AnsiCodePageForLocale(c.locale), c.codePage) << '"' << c.locale << '"';
  }
}

TEST(AnsiCodePageForLocale, GivesTheCodePageOfTheLanguagesScript) {
  // clang-format off
  const LocaleCase cases[] = {
      {"th_TH.UTF-8", 874},
      {"ja_JP.UTF-8", 932},
      {"ja_JP.eucJP", 932},
      {"ja", 932},
      {"zh_CN.UTF-8", 936},
      {"zh_CN.GB18030", 936},
      {"zh_SG", 936},
      {"zh", 936},
      {"zh.UTF-8", 936},
      {"zh_TW.UTF-8", 950},
      {"zh_TW.Big5", 950},
      {"zh_HK.UTF-8", 950},
      {"zh_MO", 950},
      {"ko_KR.UTF-8", 949},
      {"ko_KR.EUC-KR", 949},
      {"cs_CZ.UTF-8", 1250},
      {"hu_HU", 1250},
      {"pl_PL.ISO-8859-2", 1250},
      {"ro_RO", 1250},
      {"sk_SK", 1250},
      {"sl_SI", 1250},
      {"hr_HR", 1250},
      {"bs_BA", 1250},
      {"sq_AL", 1250},
      {"ru_RU.UTF-8", 1251},
      {"ru_RU.KOI8-R", 1251},
      {"ru", 1251},
      {"uk_UA", 1251},
      {"be_BY", 1251},
      {"bg_BG", 1251},
      {"mk_MK", 1251},
      {"kk_KZ", 1251},
      {"ky_KG", 1251},
      {"tt_RU", 1251},
      {"mn_MN", 1251},
      {"ba_RU", 1251},
      {"tg_TJ", 1251},
      {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254},
      {"az_AZ", 1254},
      {"uz_UZ", 1254},
      {"he_IL.UTF-8", 1255},
      {"yi_US", 1255},
      {"ar_SA.UTF-8", 1256},
      {"ar_EG", 1256},
      {"fa_IR", 1256},
      {"ur_PK", 1256},
      {"ps_AF", 1256},
      {"et_EE", 1257},
      {"lv_LV.UTF-8", 1257},
      {"lt_LT", 1257},
      {"vi_VN.UTF-8", 1258},
      {"en_US.UTF-8", 1252},
      {"de_DE.UTF-8@euro", 1252},
      {"fr_FR.ISO-8859-1", 1252},
  };
  // clang-format on
  ExpectCodePages(cases);
}

TEST(AnsiCodePageForLocale, FollowsTheScriptModifierWhereTheLanguageHasTwo) {
  // clang-format off
  const LocaleCase cases[] = {
      {"sr_RS", 1251},
      {"sr_RS.UTF-8", 1251},
      {"sr_ME", 1251},
      {"sr_RS@latin", 1250},
      {"sr_RS.UTF-8@latin", 1250},
      {"sr@latin", 1250},
      {"uz_UZ@cyrillic", 1251},
      {"uz_UZ.UTF-8@cyrillic", 1251},
      {"ca_ES@valencia", 1252},
      {"ru_RU@latin", 1251},
  };
  // clang-format on
  ExpectCodePages(cases);
}

TEST(AnsiCodePageForLocale, GivesWesternForNoOrAnUnknownLocale) {
  // clang-format off
  const LocaleCase cases[] = {
      {"", 1252},       {"C", 1252},      {"C.UTF-8", 1252}, {"POSIX", 1252}, {"xx_YY", 1252},
      {"eo", 1252},     {"csb_PL", 1252}, {"rue_UA", 1252},  {"hne_IN", 1252}, {"_RU", 1252},
      {".UTF-8", 1252}, {"@latin", 1252},
  };
  // clang-format on
  ExpectCodePages(cases);
  EXPECT_EQ(AnsiCodePageForLocale(nullptr), 1252u);
}

TEST(AnsiCodePage, IsTheOneTheTestRunSetsUp) {
  const char* expected = std::getenv("VELOMA_TEST_ACP");
  // The expected page depends on the environment of the run, so without the variable there is
  // nothing to compare and the test counts as skipped, not as passed.
  if (expected == nullptr || *expected == '\0') GTEST_SKIP() << "VELOMA_TEST_ACP is not set";
  EXPECT_EQ(AnsiCodePage(), std::strtoul(expected, nullptr, 10));
}

// Passes the text's own length, so embedded zeros are converted and no terminator is added. A
// result of 0 becomes an empty string, which is therefore also what a failed conversion looks like
// here, including one that needs more than the 64 bytes of the buffer.
std::string ToCodePage(unsigned codePage, std::u16string_view text) {
  char buffer[64];
  const int length =
      WideToCodePage(codePage, text.data(), static_cast<int>(text.size()), buffer, sizeof buffer);
  return std::string(buffer, length > 0 ? length : 0);
}

std::u16string FromCodePage(unsigned codePage, std::string_view bytes) {
  char16_t buffer[64];
  const int length = CodePageToWide(codePage, bytes.data(), static_cast<int>(bytes.size()), buffer,
                                    std::size(buffer));
  return std::u16string(buffer, length > 0 ? length : 0);
}

std::string Hex(std::string_view bytes) {
  std::string text;
  // Taken as unsigned, since a negative char would make byte >> 4 a negative index. The byte 0xB9
  // becomes "B9" and a space.
  for (unsigned char byte : bytes) {
    text += "0123456789ABCDEF"[byte >> 4];
    text += "0123456789ABCDEF"[byte & 0xF];
    text += ' ';
  }
  return text;
}

std::string Hex(std::u16string_view units) {
  std::string text;
  for (char16_t unit : units) {
    // Writes four digits from the highest down: き, U+304B, is shifted by 12, 8, 4 and 0 to give
    // 304B.
    for (int shift = 12; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[unit >> shift & 0xF];
    text += ' ';
  }
  return text;
}

struct Conversion {
  unsigned codePage;
  std::u16string_view text;
  std::string_view bytes;
};

TEST(CodePageConversion, CharactersOfTheCodePageRoundTripThroughTheirBytes) {
  // clang-format off
  const Conversion cases[] = {
      {1250, u"ą", "\xB9"},
      {1250, u"Ł", "\xA3"},
      {1250, u"č", "\xE8"},
      {1250, u"ő", "\xF5"},
      {1251, u"Ж", "\xC6"},
      {1251, u"я", "\xFF"},
      {1251, u"Ё", "\xA8"},
      {1251, u"€", "\x88"},
      {1251, u"aЖb", "a\xC6" "b"},
      {1252, u"é", "\xE9"},
      {1252, u"€", "\x80"},
      {1252, u"œ", "\x9C"},
      {1252, u"ÿ", "\xFF"},
      // A byte without a character stands for its Latin-1 namesake.
      {1252, u"\x81", "\x81"},
      // Bytes without a character of their own give private-use ones.
      {1253, u"\xF8F9", "\xAA"},
      {874, u"\xF8C1", "\xDB"},
      {932, u"\xF8F0", "\xA0"},
      {1255, u"\x05BA", "\xCA"},
      {1253, u"α", "\xE1"},
      {1253, u"Ω", "\xD9"},
      {1253, u"ς", "\xF2"},
      {1254, u"ş", "\xFE"},
      {1254, u"ğ", "\xF0"},
      {1254, u"İ", "\xDD"},
      {1254, u"ı", "\xFD"},
      {1255, u"א", "\xE0"},
      {1255, u"ת", "\xFA"},
      {1255, u"₪", "\xA4"},
      {1256, u"ب", "\xC8"},
      {1256, u"ا", "\xC7"},
      {1256, u"پ", "\x81"},
      {1257, u"ā", "\xE2"},
      {1257, u"Ą", "\xC0"},
      {1257, u"ų", "\xF8"},
      {1258, u"ă", "\xE3"},
      {1258, u"đ", "\xF0"},
      {1258, u"ư", "\xFD"},
      {1258, u"₫", "\xFE"},
      {874, u"ก", "\xA1"},
      {874, u"฿", "\xDF"},
      {874, u"๙", "\xF9"},
      {932, u"き", "\x82\xAB"},
      {932, u"ア", "\x83\x41"},
      {932, u"日本", "\x93\xFA\x96\x7B"},
      {932, u"ｱ", "\xB1"},
      {932, u"Ж", "\x84\x47"},
      {932, u"aきb", "a\x82\xAB" "b"},
      {936, u"中", "\xD6\xD0"},
      {936, u"文", "\xCE\xC4"},
      {936, u"€", "\x80"},
      {949, u"한", "\xC7\xD1"},
      {949, u"글", "\xB1\xDB"},
      {949, u"갂", "\x81\x41"},
      {950, u"中", "\xA4\xA4"},
      {950, u"文", "\xA4\xE5"},
  };
  // clang-format on
  for (const Conversion& c : cases) {
    // Each row is checked in both directions, so it must hold a text whose bytes lead back to the
    // very same units. Characters that fall back to an underscore belong in the next test.
    EXPECT_EQ(Hex(ToCodePage(c.codePage, c.text)), Hex(c.bytes)) << c.codePage;
    EXPECT_EQ(Hex(FromCodePage(c.codePage, c.bytes)), Hex(c.text)) << c.codePage;
  }
}

TEST(CodePageConversion, UnitsTheCodePageLacksBecomeUnderscores) {
  // clang-format off
  const Conversion cases[] = {
      {1252, u"き", "_"},  {1252, u"中", "_"},       {1252, u"한", "_"},  {1252, u"א", "_"},
      {1252, u"aきb", "a_b"}, {1251, u"き", "_"},    {1251, u"中", "_"},  {1251, u"א", "_"},
      {1250, u"中", "_"},  {1250, u"한", "_"},       {1253, u"中", "_"},  {1253, u"Ж", "_"},
      {1254, u"中", "_"},  {1255, u"ก", "_"},        {1255, u"中", "_"},  {1256, u"한", "_"},
      {1257, u"中", "_"},  {1258, u"한", "_"},       {874, u"א", "_"},    {874, u"中", "_"},
      {932, u"ก", "_"},    {932, u"א", "_"},         {932, u"한", "_"},   {936, u"ก", "_"},
      {936, u"한", "_"},   {949, u"ก", "_"},         {949, u"א", "_"},    {950, u"ก", "_"},
      {950, u"한", "_"},   {950, u"き", "_"},        {950, u"aき中", "a_\xA4\xA4"},
      {1253, u"ª", "_"},
      // Characters whose bytes stand for another one.
      {932, u"\x301C", "_"}, {1258, u"\x0341", "_"},
  };
  // clang-format on
  for (const Conversion& c : cases) {
    // Only this direction is checked, as an underscore does not convert back to the character it
    // stands for.
    EXPECT_EQ(Hex(ToCodePage(c.codePage, c.text)), Hex(c.bytes)) << c.codePage;
  }
}

TEST(CodePageConversion, EachSurrogateHalfBecomesAnUnderscoreOfItsOwn) {
  for (unsigned codePage : kCodePages) {
    EXPECT_EQ(ToCodePage(codePage,
                         u"a\xD800"
                         "b"),
              "a_b")
        << codePage;
    EXPECT_EQ(ToCodePage(codePage, u"\xDC00"), "_") << codePage;
    EXPECT_EQ(ToCodePage(codePage, u"\U0001F600"), "__") << codePage;
  }
}

TEST(CodePageConversion, AsciiIsItselfInEveryCodePage) {
  for (unsigned codePage : kCodePages) {
    std::u16string text;
    std::string bytes;
    // Starts at 1 because both calls below pass length -1, and a zero would end the text early.
    // The 127 characters and the terminator make 0x80, exactly the capacity of either buffer.
    for (char16_t unit = 1; unit < 0x80; ++unit) {
      text += unit;
      bytes += static_cast<char>(unit);
    }
    char encoded[0x80];
    char16_t decoded[0x80];
    ASSERT_EQ(WideToCodePage(codePage, text.c_str(), -1, encoded, sizeof encoded), 0x80);
    EXPECT_EQ(std::string(encoded), bytes) << codePage;
    ASSERT_EQ(CodePageToWide(codePage, bytes.c_str(), -1, decoded, std::size(decoded)), 0x80);
    EXPECT_EQ(std::u16string(decoded), text) << codePage;
  }
}

TEST(CodePageConversion, EveryByteOfASingleByteCodePageComesBackFromARoundTrip) {
  for (unsigned codePage : kSingleByteCodePages) {
    for (unsigned byte = 1; byte < 256; ++byte) {
      const std::string bytes(1, static_cast<char>(byte));
      const std::u16string text = FromCodePage(codePage, bytes);
      // This also catches a byte that fails to convert, since FromCodePage then gives an empty
      // text. A byte without a character needs a unit of its own to come back, as 0xAA in 1253 has
      // with U+F8F9.
      ASSERT_EQ(text.size(), 1u) << codePage << " byte " << byte;
      EXPECT_EQ(Hex(ToCodePage(codePage, text)), Hex(bytes)) << codePage << " U+" << Hex(text);
    }
  }
}

TEST(CodePageConversion, AnEmbeddedNulConvertsLikeAnyCharacter) {
  // The lengths are spelled out because a view built from the pointer alone would end at the zero.
  EXPECT_EQ(ToCodePage(1251, std::u16string_view(u"Ж\0b", 3)), std::string_view("\xC6\0b", 3));
  EXPECT_EQ(FromCodePage(1251, std::string_view("\xC6\0b", 3)), std::u16string_view(u"Ж\0b", 3));
  EXPECT_EQ(ToCodePage(932, std::u16string_view(u"き\0", 2)), std::string_view("\x82\xAB\0", 3));
  EXPECT_EQ(FromCodePage(932, std::string_view("\x82\xAB\0", 3)), std::u16string_view(u"き\0", 2));
}

TEST(CodePageConversion, WithLengthMinusOneTheTerminatorIsConvertedAndCounted) {
  char bytes[8];
  std::memset(bytes, 'x', sizeof bytes);
  // One byte for a, two for き and one for the terminator make 4. The way back below gives 3, as き
  // is a single unit there.
  ASSERT_EQ(WideToCodePage(932, u"aき", -1, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string_view(bytes, 4), std::string_view("a\x82\xAB\0", 4));

  char16_t units[8];
  std::fill(std::begin(units), std::end(units), u'x');
  ASSERT_EQ(CodePageToWide(932, "a\x82\xAB", -1, units, std::size(units)), 3);
  EXPECT_EQ(std::u16string_view(units, 3), std::u16string_view(u"aき\0", 3));
}

TEST(CodePageConversion, WithAnExplicitLengthExactlyThatMuchIsConvertedAndNoTerminatorAdded) {
  char bytes[8];
  std::memset(bytes, 'x', sizeof bytes);
  // Two of the three units are converted. The x still in the third byte shows that neither the
  // third unit nor a terminator was written.
  ASSERT_EQ(WideToCodePage(1251, u"ЖЖЖ", 2, bytes, sizeof bytes), 2);
  EXPECT_EQ(std::string_view(bytes, 3), "\xC6\xC6x");

  char16_t units[8];
  std::fill(std::begin(units), std::end(units), u'x');
  ASSERT_EQ(CodePageToWide(1251, "\xC6\xC6\xC6", 2, units, std::size(units)), 2);
  EXPECT_EQ(std::u16string_view(units, 3), u"ЖЖx");
}

TEST(CodePageConversion, ALeadByteCutOffByTheLengthDoesNotTakeTheNextByte) {
  char16_t units[8];
  std::fill(std::begin(units), std::end(units), u'x');
  // Length 2 ends between the lead byte 0x82 and its second byte 0xAB. The lone lead byte still
  // yields one unit, whose value is left open except that it must not be き, which would mean the
  // byte past the length was read.
  ASSERT_EQ(CodePageToWide(932, "a\x82\xAB", 2, units, std::size(units)), 2);
  EXPECT_EQ(units[0], u'a');
  EXPECT_NE(units[1], u'き');
  EXPECT_EQ(units[2], u'x');
}

TEST(CodePageConversion, CapacityZeroGivesTheSizeNeeded) {
  // The size is in bytes in this direction and in units in the other: aき with its terminator needs
  // 4 bytes in 932 but 3 units. In 1252 き turns into one underscore, so the two units without a
  // terminator need only 2 bytes.
  EXPECT_EQ(WideToCodePage(932, u"aき", -1, nullptr, 0), 4);
  EXPECT_EQ(WideToCodePage(932, u"aき", 2, nullptr, 0), 3);
  EXPECT_EQ(WideToCodePage(1252, u"aき", 2, nullptr, 0), 2);
  EXPECT_EQ(CodePageToWide(932, "a\x82\xAB", -1, nullptr, 0), 3);
  EXPECT_EQ(CodePageToWide(932, "a\x82\xAB", 3, nullptr, 0), 2);
}

TEST(CodePageConversion, AResultThatDoesNotFitGivesZero) {
  char bytes[8];
  // The terminator counts towards the room needed: 4 bytes in all, so 3 give 0 and 4 are just
  // enough. A result that is short of room reports 0 and not the part that fitted; what the buffer
  // then holds is not checked.
  EXPECT_EQ(WideToCodePage(932, u"aき", -1, bytes, 3), 0);
  EXPECT_EQ(WideToCodePage(932, u"aき", -1, bytes, 4), 4);
  // A double-byte character does not go in half.
  EXPECT_EQ(WideToCodePage(932, u"き", 1, bytes, 1), 0);
  EXPECT_EQ(WideToCodePage(1252, u"abc", -1, bytes, 3), 0);

  char16_t units[8];
  EXPECT_EQ(CodePageToWide(932, "a\x82\xAB", -1, units, 2), 0);
  EXPECT_EQ(CodePageToWide(932, "a\x82\xAB", -1, units, 3), 3);
  EXPECT_EQ(CodePageToWide(1251, "\xC6\xC6", 2, units, 1), 0);
}

TEST(CodePageConversion, CodePageZeroIsTheAnsiCodePage) {
  // Mixes several scripts so that different code pages give different bytes. Units the page lacks
  // become underscores, so the result is not empty whichever page the run uses.
  const std::u16string_view text = u"aЖéき中한αאب";
  const std::string bytes = ToCodePage(AnsiCodePage(), text);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(Hex(ToCodePage(0, text)), Hex(bytes));
  EXPECT_EQ(Hex(FromCodePage(0, bytes)), Hex(FromCodePage(AnsiCodePage(), bytes)));
}

TEST(CodePageConversion, AnUnsupportedCodePageConvertsNothing) {
  char bytes[8];
  char16_t units[8];
  // 1259 comes right after 1258, the highest page tested here. Asking for the size gives 0 as
  // well, so a caller learns from that first call that the page cannot be used.
  for (unsigned codePage : {12345u, 1259u}) {
    EXPECT_EQ(WideToCodePage(codePage, u"a", -1, bytes, sizeof bytes), 0) << codePage;
    EXPECT_EQ(WideToCodePage(codePage, u"a", -1, nullptr, 0), 0) << codePage;
    EXPECT_EQ(CodePageToWide(codePage, "a", -1, units, std::size(units)), 0) << codePage;
    EXPECT_EQ(CodePageToWide(codePage, "a", -1, nullptr, 0), 0) << codePage;
  }
}

TEST(LeadBytes, AreTheFirstBytesOfTheDoubleByteCodePagesOnly) {
  struct Range {
    unsigned codePage;
    unsigned first;
    unsigned last;
  };
  // Windows' lead byte ranges of the four double-byte ANSI code pages.
  const Range leads[] = {{932, 0x81, 0x9F},
                         {932, 0xE0, 0xFC},
                         {936, 0x81, 0xFE},
                         {949, 0x81, 0xFE},
                         {950, 0x81, 0xFE}};
  for (unsigned codePage : kCodePages) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      bool expected = false;
      for (const Range& range : leads) {
        if (range.codePage == codePage && byte >= range.first && byte <= range.last) {
          expected = true;
        }
      }
      EXPECT_EQ(IsLeadByte(codePage, static_cast<unsigned char>(byte)), expected)
          << codePage << " byte " << byte;
    }
  }
  for (unsigned byte : {0x41u, 0x5Cu, 0x81u, 0xE0u}) {
    EXPECT_EQ(IsLeadByte(0, static_cast<unsigned char>(byte)),
              IsLeadByte(AnsiCodePage(), static_cast<unsigned char>(byte)));
  }
}

}  // namespace
}  // namespace veloma::platform
