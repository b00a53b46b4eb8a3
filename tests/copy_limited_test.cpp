#include "base/copy_limited.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace veloma {
namespace {

struct CopyCase {
  const char* source;
  int limit;
  const char* written;  // what lands in the destination with its terminator; nullptr: nothing
};

// clang-format off
const CopyCase kCopyCases[] = {
    {"abc", 5, "abc"},     // shorter than the limit: whole, with its terminator
    {"abc", 4, "abc"},
    {"abc", 3, "abc"},     // as long as the limit: terminator at index limit
    {"abcdef", 3, "abc"},  // longer: cut
    {"abcdef", 1, "a"},
    {"", 3, ""},
    {"abc", 0, ""},        // just a terminator
    {"abc", -1, nullptr},  // no room for anything
    {"", -5, nullptr},
};
// clang-format on

constexpr int kDestinationUnits = 12;
constexpr char kGuard = '#';

// Runs `copy` into a destination full of guard characters and checks that
// exactly the expected characters and terminator were written.
template <typename Char, typename Copy>
void CheckCopies(Copy copy) {
  for (const CopyCase& c : kCopyCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.source << "\" limit " << c.limit);
    std::basic_string<Char> source(c.source, c.source + std::strlen(c.source));
    Char destination[kDestinationUnits];
    std::fill(std::begin(destination), std::end(destination), Char(kGuard));

    copy(destination, source.c_str(), c.limit);

    std::basic_string<Char> expected(kDestinationUnits, Char(kGuard));
    if (c.written != nullptr) {
      const size_t length = std::strlen(c.written);
      for (size_t i = 0; i < length; ++i) expected[i] = Char(c.written[i]);
      expected[length] = 0;
    }
    EXPECT_EQ(std::basic_string<Char>(destination, kDestinationUnits), expected);
  }
}

TEST(CopyLimited, CopiesAtMostLimitCharactersAndATerminator) { CheckCopies<char>(CopyLimited); }

TEST(CopyLimitedW, CopiesAtMostLimitUnitsAndATerminator) { CheckCopies<char16_t>(CopyLimitedW); }

TEST(CopyLimitedW, CopiesEveryUnitUpToTheTerminator) {
  // Units with a zero low byte or a high bit set are characters like any other.
  char16_t destination[8];
  CopyLimitedW(destination, u"\u0100\uFFFF\xD83D\u3000", 7);
  EXPECT_EQ(std::u16string(destination), u"\u0100\uFFFF\xD83D\u3000");
}

}  // namespace
}  // namespace veloma
