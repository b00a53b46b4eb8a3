// The very first field requests of a fresh process, made by many threads at
// the same moment. The program is the module itself (its exports and its
// code linked in), so that it finds its tables beside itself and can count
// how often a table file is opened. CTest starts it many times, each time a
// fresh process.
//   first_request_race --write-tables   (once, before the races)
//   first_request_race                  (one race)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "all_at_once.h"
#include "base/unicode.h"
#include "plugin/host_interface.h"
#include "tables/file_reading.h"
#include "tables/process_tables.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 24;

fs::path program;

void WriteTables() {
  // Named like the tables of a module file named like this program.
  fs::path base = program;
  base.replace_extension();
  // clang-format off
  const std::pair<const char*, std::u16string> tables[] = {
      {"1.tbl", u"\r\nき=ki\r\nゃ=ya\r\nし=shi\r\nп=p\r\nи=i\r\nр=r\r\n"},
      {"2.tbl", u"\r\nしゃ=sha\r\n"},
  };
  // clang-format on
  for (const auto& [suffix, text] : tables) {
    std::ofstream out(base.string() + suffix, std::ios::binary | std::ios::trunc);
    const std::string bytes = veloma::Utf16LeBytes(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

struct Request {
  std::u16string path;
  int field;
  std::u16string expected;  // under 1252, where the races run
};

const std::u16string kSep = fs::path("/").make_preferred().u16string();

std::vector<Request> Requests() {
  const std::u16string docs = u"C:" + kSep + u"Docs" + kSep;
  // clang-format off
  return {
      {docs + u"しゃき.txt", veloma::kNameReplaceUserAll, u"shaki.txt"},
      {docs + u"しゃき.txt", veloma::kNameReplaceUserUnicode, u"shaki.txt"},
      {docs + u"きゃ.txt", veloma::kNameNoUnicode, u"kya.txt"},
      {docs + u"пир.txt", veloma::kNameReplaceNoEnglish, u"pir.txt"},
      {docs + u"пир.txt", veloma::kNameReplaceUserUnicode, u"pir.txt"},
      {docs + u"report.txt", veloma::kNameNoUnicode, u"report.txt"},
  };
  // clang-format on
}

std::u16string Ask(const Request& request) {
  std::u16string path = request.path;
  char16_t buffer[1025];
  const int code = ContentGetValueW(reinterpret_cast<HostWideChar*>(path.data()), request.field, 0,
                                    buffer, sizeof buffer, 0);
  return code == veloma::kTypeWideString ? std::u16string(buffer)
                                         : u"code " + std::u16string(1, u'0' + code);
}

TEST(FirstRequests, FromManyThreadsAtOnceReadEachTableOnceAndAgree) {
  using veloma::TableState;
  ASSERT_EQ(veloma::FilesOpenedForReading(), 0u) << "not a fresh process";
  EXPECT_EQ(veloma::SequenceTableState(), TableState::kNotYetAttempted);
  EXPECT_EQ(veloma::CharTableState(), TableState::kNotYetAttempted);
  const std::vector<Request> requests = Requests();
  const std::vector<std::u16string> answers = veloma::testing::AnswersAllAtOnce(
      kThreads, [&](int t) { return Ask(requests[static_cast<size_t>(t) % requests.size()]); });

  EXPECT_EQ(veloma::FilesOpenedForReading(), 2u) << "each table file is opened once";
  EXPECT_EQ(veloma::SequenceTableState(), TableState::kLoaded);
  EXPECT_EQ(veloma::CharTableState(), TableState::kLoaded);
  // Later loads give the first attempt's outcome and read nothing.
  EXPECT_EQ(veloma::LoadSequenceTable(), 1);
  EXPECT_EQ(veloma::LoadCharTable(), 1);
  for (int t = 0; t < kThreads; ++t) {
    const Request& request = requests[t % requests.size()];
    // The answer of a single thread, now that the tables are in.
    const std::u16string alone = Ask(request);
    EXPECT_EQ(answers[t], alone) << "thread " << t << ", field " << request.field;
    EXPECT_EQ(alone, request.expected) << "field " << request.field;
  }
  EXPECT_EQ(veloma::FilesOpenedForReading(), 2u);
  std::printf("[ race     ] %d threads made the first requests\n", kThreads);
}

}  // namespace

int main(int argc, char** argv) {
  program = fs::absolute(argv[0]);
  if (argc == 2 && std::strcmp(argv[1], "--write-tables") == 0) {
    WriteTables();
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
