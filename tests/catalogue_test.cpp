// The field catalogue and the calls a host makes before asking for values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "module_fixture.h"

namespace veloma::testing {
namespace {

// Each test works on a module copy of its own, created in SetUp and owned by the fixture. The
// fatal assertion there keeps a test's body from running after a failed creation, so the tests use
// module_ without a null check.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ModuleCopy::Create();
    ASSERT_NE(module_, nullptr);
  }
  std::unique_ptr<ModuleCopy> module_;
};

TEST_F(Catalogue, ListsTheFiveFieldsWithTheirTypesAndNoUnits) {
  struct Row {
    int index;
    const char* name;
    int type;
  };
  const Row rows[] = {{0, "HasUnicode", 6},
                      {1, "NameNoUnicode", 8},
                      {2, "NameReplaceNoEnglish", 8},
                      {3, "NameReplaceUserUnicode", 8},
                      {4, "NameReplaceUserAll", 8}};
  for (const Row& row : rows) {
    char name[64];
    char units[64];
    // Filled with a letter and left without a terminator, so the empty string expected below can
    // only come from the call writing a zero, even though no field has units.
    std::memset(units, 'u', sizeof units);
    EXPECT_EQ(module_->getSupportedField(row.index, name, units, sizeof name), row.type);
    EXPECT_STREQ(name, row.name);
    EXPECT_STREQ(units, "");
  }
}

TEST_F(Catalogue, EndsAtIndexFiveAndTreatsNegativeIndicesAsTooLarge) {
  // 5 is the first index past the catalogue. The last value is the smallest int, written as a
  // subtraction because 2147483648 does not fit an int. For each of them both buffers must keep
  // their old text.
  for (int index : {5, 6, 1000, -1, -2147483647 - 1}) {
    char name[16] = "untouched";
    char units[16] = "untouched";
    EXPECT_EQ(module_->getSupportedField(index, name, units, sizeof name), kNoMoreFields) << index;
    EXPECT_STREQ(name, "untouched");
    EXPECT_STREQ(units, "untouched");
  }
}

TEST_F(Catalogue, CutsANameToTheBufferSize) {
  char name[16];
  char units[16] = "x";
  // The size counts the terminator: of 10 characters nine go to the name, so
  // NameReplaceUserUnicode ends after NameRepla. The cut does not change the type returned.
  EXPECT_EQ(module_->getSupportedField(3, name, units, 10), kTypeString);
  EXPECT_STREQ(name, "NameRepla");
  EXPECT_STREQ(units, "");

  char tiny[2] = {'a', 'b'};
  char tinyUnits[2] = {'a', 'b'};
  // With room for one character only the terminator is written; the second one stays 'b', so
  // nothing goes past the size given.
  EXPECT_EQ(module_->getSupportedField(0, tiny, tinyUnits, 1), kTypeBoolean);
  EXPECT_EQ(tiny[0], 0);
  EXPECT_EQ(tiny[1], 'b');
}

TEST_F(Catalogue, WritesNothingIntoABufferOfNoBytes) {
  char name[4] = "abc";
  char units[4] = "abc";
  EXPECT_EQ(module_->getSupportedField(1, name, units, 0), kTypeString);
  // A negative size means no room, just as zero does, and the type is still answered.
  EXPECT_EQ(module_->getSupportedField(1, name, units, -5), kTypeString);
  EXPECT_STREQ(name, "abc");
  EXPECT_STREQ(units, "abc");

  char detect[4] = "abc";
  EXPECT_EQ(module_->getDetectString(detect, 0), 0);
  EXPECT_EQ(module_->getDetectString(detect, -1), 0);
  EXPECT_STREQ(detect, "abc");
}

TEST_F(Catalogue, SetsNoDetectCondition) {
  char detect[8] = "abcdefg";
  EXPECT_EQ(module_->getDetectString(detect, sizeof detect), 0);
  EXPECT_EQ(detect[0], 0);
  // Only the terminator is written; the rest of the buffer is neither cleared nor padded.
  EXPECT_EQ(detect[1], 'b');
}

TEST_F(Catalogue, SortsEveryFieldAscendingAndAnswersOneOutsideTheCatalogue) {
  for (int index : {0, 1, 2, 3, 4, 5, 7, -3, -1}) {
    EXPECT_EQ(module_->getDefaultSortOrder(index), 1) << index;
  }
}

TEST_F(Catalogue, IgnoresTheHostsDefaultParameters) {
  struct {
    int size;
    unsigned long versionLow;
    unsigned long versionHigh;
    char settingsFile[260];
  } params{static_cast<int>(sizeof params), 10, 2, "C:\\host\\settings.ini"};
  module_->setDefaultParams(&params);
  module_->setDefaultParams(nullptr);
  EXPECT_EQ(params.versionLow, 10u);
  char name[32];
  char units[32];
  EXPECT_EQ(module_->getSupportedField(0, name, units, sizeof name), kTypeBoolean);
}

// What a real host does on start: defaults first, then the catalogue from 0
// until it answers 0, then values.
TEST_F(Catalogue, AnswersAHostsStartUpSequence) {
  module_->setDefaultParams(nullptr);
  // The count doubles as the next index to ask for. It grows only when a field was answered, so it
  // is the number of fields once the loop ends.
  int count = 0;
  char name[256];
  char units[256];
  while (module_->getSupportedField(count, name, units, sizeof name) != kNoMoreFields) ++count;
  EXPECT_EQ(count, kFieldCount);
  // Every entry of a folder, the way up included.
  EXPECT_EQ(module_->TextW(u"C:" + Sep() + u"a.txt", kNameReplaceUserUnicode), u"a.txt");
  EXPECT_EQ(module_->TextW(u"C:" + Sep() + u"Docs" + Sep() + u"..", kNameReplaceUserAll), u"..");
  EXPECT_EQ(module_->HasUnicode(u"C:" + Sep() + u"Docs" + Sep() + u".."), 0);
}

}  // namespace
}  // namespace veloma::testing
