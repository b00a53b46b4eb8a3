// ContentGetValue: the value path for 8-bit paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace veloma::testing {
namespace {

// Sends 8-bit paths to the module's getValue and checks both the code it returns and the bytes it
// leaves behind. SetUp makes a module copy and a narrow separator for each test, and the tests
// build their paths from that separator and call through Get. Field 0 answers with a boolean and
// field 1 with a string. Where a call must be refused, the buffer holds a marker beforehand, so
// that a stray write shows.
class EightBitValues : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ModuleCopy::Create();
    ASSERT_NE(module_, nullptr);
    for (char16_t unit : Sep()) sep_ += static_cast<char>(unit);
  }

  // Takes the path by value because getValue wants a non-const pointer; the module works on this
  // copy, not on the caller's string.
  int Get(std::string path, int field, void* buffer, int maxlen) {
    return module_->getValue(path.data(), field, 0, buffer, maxlen, 0);
  }

  std::unique_ptr<ModuleCopy> module_;
  std::string sep_;
};

TEST_F(EightBitValues, RefusesPathsOfThreeCharactersOrFewer) {
  for (std::string path :
       {std::string(), std::string("C:") + sep_, std::string("ab"), std::string("C")}) {
    // The length check has to come first: -1 and 5 give kFileError here, but kNoSuchField once the
    // path is long enough.
    for (int field : {-1, 0, 1, 2, 3, 4, 5}) {
      char buffer[8] = "keep";
      EXPECT_EQ(Get(path, field, buffer, sizeof buffer), kFileError) << path << " field " << field;
      EXPECT_STREQ(buffer, "keep");
    }
  }
}

// The name is what follows the last separator: nothing after a trailing one, still reported as a
// string, and the whole path when there is none.
TEST_F(EightBitValues, GivesTheNamePartAsField1) {
  struct Case {
    std::string path;
    const char* name;
  };
  // clang-format off
  const Case cases[] = {
      {"C:" + sep_ + "a", "a"},
      {"C:" + sep_ + "Docs" + sep_ + "report.txt", "report.txt"},
      {"C:" + sep_ + "Docs" + sep_, ""},
      {"no-separator.txt", "no-separator.txt"},
  };
  // clang-format on
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_EQ(Get(c.path, kNameNoUnicode, buffer, sizeof buffer), kTypeString) << c.path;
    EXPECT_STREQ(buffer, c.name) << c.path;
  }
}

// Paths are in the ANSI code page. Under 932 the second byte of ソ (83 5C)
// and of 表 (95 5C) has the value of Windows' separator and is none.
TEST_F(EightBitValues, StepsOverDoubleByteCharactersLookingForTheSeparator) {
  const std::string so = "\x83\x5C";
  const std::string table = "\x95\x5C";
  struct Case {
    std::string path;
    std::string name;
  };
  std::vector<Case> cases;
  // Under 932 a lead byte takes the next byte with it, except at the end of the path; elsewhere
  // the separator after 83 still counts.
  if (ExpectedAnsiCodePage() == 932) {
    // clang-format off
    cases = {
        {"C:" + sep_ + "Docs" + sep_ + so + ".txt", so + ".txt"},
        {"C:" + sep_ + "Docs" + sep_ + "a" + table + so, "a" + table + so},
        {"C:" + sep_ + table + sep_ + "a.txt", "a.txt"},
        {"C:" + sep_ + "Docs" + sep_ + "ab\x83", "ab\x83"},  // a lead byte at the end
    };
    // clang-format on
  } else {
    // A single-byte code page: every byte is a character of its own.
    // clang-format off
    cases = {
        {"C:" + sep_ + "Docs" + sep_ + "\x83" + sep_ + "x.txt", "x.txt"},
        {"C:" + sep_ + "\x95" + sep_ + "\x83" + sep_, ""},
    };
    // clang-format on
  }
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_EQ(Get(c.path, kNameNoUnicode, buffer, sizeof buffer), kTypeString) << c.path;
    EXPECT_EQ(std::string(buffer), c.name) << c.path;
  }
}

TEST_F(EightBitValues, CutsTheNameToTheBuffer) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // Five bytes hold "abcd" and the terminator, so buffer[5] lies just past what the module may
  // touch.
  EXPECT_EQ(Get("C:" + sep_ + "abcdefgh.txt", kNameNoUnicode, buffer, 5), kTypeString);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(buffer[5], 'x');
}

TEST_F(EightBitValues, AnswersField0WithFalseForEveryPath) {
  for (std::string path : {"C:" + sep_ + "a", std::string("C:") + sep_ + "\xE9t\xE9.txt"}) {
    // Starts as neither 0 nor 1, so a 0 afterwards was written by the module.
    int32_t value = 7;
    EXPECT_EQ(Get(path, kHasUnicode, &value, sizeof value), kTypeBoolean);
    EXPECT_EQ(value, 0);
  }
}

TEST_F(EightBitValues, HasNoTransliteratingFields) {
  // Fields 2 to 4 exist for wide paths only.
  for (int field : {2, 3, 4, 5, -1}) {
    char buffer[8] = "keep";
    EXPECT_EQ(Get("C:" + sep_ + "a.txt", field, buffer, sizeof buffer), kNoSuchField) << field;
    EXPECT_STREQ(buffer, "keep");
  }
}

TEST_F(EightBitValues, WritesNothingWhenTheBufferCannotHoldTheAnswer) {
  struct Case {
    int field;
    int maxlen;
  };
  // Field 0 needs four bytes for its int32_t, so three are too few; text needs at least one for
  // the terminator.
  for (Case c : {Case{0, 3}, Case{0, 0}, Case{1, 0}, Case{1, -1}}) {
    unsigned char buffer[8];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_EQ(Get("C:" + sep_ + "a.txt", c.field, buffer, c.maxlen), kFileError)
        << "field " << c.field << " maxlen " << c.maxlen;
    for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xA5);
  }
}

}  // namespace
}  // namespace veloma::testing
