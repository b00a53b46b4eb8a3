// The process's tables in a program that has none beside it: both loads fail,
// and the failure stays.
#include "tables/process_tables.h"

#include <gtest/gtest.h>

namespace veloma {
namespace {

TEST(ProcessTables, MissingFilesFailBothLoadsForGood) {
  // Nothing named unit_tests1.tbl or unit_tests2.tbl lies beside this program.
  for (int call = 0; call < 3; ++call) {
    const ReplacementTables tables = LoadProcessTables();
    EXPECT_EQ(tables.chars, nullptr) << "call " << call;
    EXPECT_EQ(tables.sequences, nullptr) << "call " << call;
    EXPECT_EQ(SequenceTableState(), TableState::kFailedOrLoading) << "call " << call;
    EXPECT_EQ(CharTableState(), TableState::kFailedOrLoading) << "call " << call;
    EXPECT_EQ(LoadSequenceTable(), 0) << "call " << call;
    EXPECT_EQ(LoadCharTable(), 0) << "call " << call;
  }
  // The states as the module documents them.
  EXPECT_EQ(static_cast<int>(TableState::kNotYetAttempted), -1);
  EXPECT_EQ(static_cast<int>(TableState::kFailedOrLoading), 0);
  EXPECT_EQ(static_cast<int>(TableState::kLoaded), 1);
}

}  // namespace
}  // namespace veloma
