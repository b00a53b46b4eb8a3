// Once the tables are loaded, no request touches the heap: a file manager
// asks for every field of every file it shows, from several threads.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "module_fixture.h"

namespace veloma::testing {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A sequence table with a chain long enough to be indexed, and the entries
// of a few others.
std::u16string LongChainTable() {
  std::u16string text = u"\r\nしゃ=sha\r\nab=x\r\n";
  for (char16_t low = 0xDC00; low < 0xDC40; ++low) {
    text += std::u16string{u'\xD835', low} + u"=m\r\n";
  }
  return text;
}

struct TableSet {
  const char* description;
  ModuleFiles files;
};

std::vector<TableSet> TableSets() {
  // clang-format off
  std::vector<TableSet> sets = {
      {"no tables", {}},
      {"crafted tables with a long chain",
       {.charTable = TableFileBytes(u"\r\nп=p\r\nи=i\r\nし=shi\r\na=A\r\n"),
        .sequenceTable = TableFileBytes(LongChainTable())}},
  };
  // clang-format on
  for (const char* folder : {"/data/"}) {
    const std::string base = std::string(VELOMA_SOURCE_DIR) + folder;
    std::string charTable = FileBytes(base + "veloma1.tbl");
    std::string sequenceTable = FileBytes(base + "veloma2.tbl");
    if (charTable.empty() || sequenceTable.empty()) continue;
    sets.push_back({folder, {.charTable = charTable, .sequenceTable = sequenceTable}});
  }
  return sets;
}

std::vector<std::u16string> Paths() {
  const std::u16string folder = u"C:" + Sep() + u"Пример" + Sep();
  return {
      folder + u"пир.txt",
      folder + u"しゃしん.jpg",
      folder + u"\U0001D400\U0001D401 \U0001F600.png",
      folder + u"plain-ascii.txt",
      folder + u"한국.txt",
      folder + std::u16string(3000, u'п'),       // cut to 1,024 units
      folder + std::u16string(1500, u'\xD835'),  // lone surrogates, long
      u"noseparator.txt",
      u"abc",  // too short
  };
}

TEST(Allocations, AreSeenInTheModuleWhenItLoadsItsTables) {
  auto module = ModuleCopy::Create(TableSets()[1].files);
  ASSERT_NE(module, nullptr);
  std::u16string path = Paths()[0];
  char buffer[2048];
  StartCountingAllocations();
  module->getValueW(reinterpret_cast<HostWideChar*>(path.data()), kNameReplaceUserAll, 0, buffer,
                    sizeof buffer, 0);
  EXPECT_GT(StopCountingAllocations(), 0) << "the counter does not see the module's allocations";
}

TEST(Allocations, NoneDuringRequestsOnceTheTablesAreLoaded) {
  const int bufferSizes[] = {2048, 64, 5, 2, 1, 0};
  for (const TableSet& set : TableSets()) {
    SCOPED_TRACE(set.description);
    auto module = ModuleCopy::Create(set.files);
    ASSERT_NE(module, nullptr);
    std::vector<std::u16string> paths = Paths();
    std::string narrow = "C:" + std::string(1, static_cast<char>(Sep()[0])) + "name.txt";
    alignas(4) char buffer[2048];
    // The first request of a transliterating field loads the tables; on
    // Linux the first use of a code page also builds its conversion tables.
    for (int field = 0; field < 5; ++field) {
      module->getValueW(reinterpret_cast<HostWideChar*>(paths[0].data()), field, 0, buffer,
                        sizeof buffer, 0);
    }
    for (std::u16string& path : paths) {
      for (int field = -1; field <= 5; ++field) {
        for (int maxlen : bufferSizes) {
          StartCountingAllocations();
          module->getValueW(reinterpret_cast<HostWideChar*>(path.data()), field, 0, buffer, maxlen,
                            0);
          module->getValue(narrow.data(), field, 0, buffer, maxlen, 0);
          const long allocations = StopCountingAllocations();
          EXPECT_EQ(allocations, 0) << "field " << field << ", maxlen " << maxlen << ", path of "
                                    << path.size() << " units";
        }
      }
    }
  }
}

}  // namespace
}  // namespace veloma::testing
