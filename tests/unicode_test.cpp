// The UTF-16 and UTF-16LE helpers of base/unicode.h, which the platform
// layer, the command and the tests share.
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace veloma {
namespace {

struct Utf16Case {
  const char* name;
  std::u16string units;
  size_t available;  // of `units`
  char32_t point;
  size_t taken;
};

TEST(DecodeUtf16, TakesAPairWholeAndAHalfAloneAsItself) {
  // clang-format off
  const Utf16Case cases[] = {
      {"a unit of the BMP", u"\u0416x", 2, 0x0416, 1},
      {"a pair", u"\U0001F600", 2, 0x1F600, 2},
      {"the first pair of the planes", u"\U00010000", 2, 0x10000, 2},
      {"the last pair of the planes", u"\U0010FFFF", 2, 0x10FFFF, 2},
      {"a high half before a unit that is no low half", u"\xD83Dx", 2, 0xD83D, 1},
      {"a high half at the end of what may be read", u"\xD83D\xDE00", 1, 0xD83D, 1},
      {"a high half before another high half", u"\xD83D\xD83D", 2, 0xD83D, 1},
      {"a low half alone", u"\xDE00\xD83D", 2, 0xDE00, 1},
      {"a high half before a terminator", std::u16string(u"\xD83D\0", 2), 2, 0xD83D, 1},
  };
  // clang-format on
  for (const Utf16Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedUnits decoded = DecodeUtf16(c.units.data(), c.available);
    EXPECT_EQ(decoded.point, c.point);
    EXPECT_EQ(decoded.units, c.taken);
  }
}

TEST(Utf16Le, BytesAndUnitsComeBackWhole) {
  const std::u16string text = u"a\u0416\U0001F600\xFFFE";
  const std::string bytes = Utf16LeBytes(text);
  EXPECT_EQ(bytes, std::string("a\0\x16\x04\x3D\xD8\x00\xDE\xFE\xFF", 10));
  EXPECT_EQ(Utf16LeUnits(bytes), text);
  // An odd last byte is no unit, as the module's readers see it.
  EXPECT_EQ(Utf16LeUnits(bytes + 'z'), text);
  EXPECT_EQ(Utf16LeUnits("z"), u"");
}

}  // namespace
}  // namespace veloma
