/*
 * Checks that a table's path is derived from the module's path within a given capacity, and that a
 * file is read whole into a zero-padded buffer with no handle or block left over. The tests with
 * fakes put a FakeScript into the global world and pass kFakeFiles to the function under test; the
 * fakes act out the script and record in world what was opened, closed, allocated or misused. As
 * world is shared, it must be reset before each run. The RealFile and SystemFiles tests go through
 * the system's own files and memory instead.
 */
#include "tables/file_reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "platform/platform.h"

namespace veloma {
namespace {

// Test paths are written with '\\' and take the platform's separator here.
std::u16string WithSeparators(std::u16string path) {
  for (char16_t& unit : path) {
    if (unit == u'\\') unit = platform::PathSeparator();
  }
  return path;
}

struct PathCase {
  const char* description;
  const char16_t* modulePath;
  const char16_t* suffix;
  // Counted in units, the terminator included: C:\a\v1.tbl has 11 units, so 12 is just enough and
  // 11 is refused.
  size_t capacity;
  const char16_t* expected;  // nullptr: no path
};

// clang-format off
const PathCase kPathCases[] = {
    {"the extension is replaced by the suffix", u"C:\\plugins\\veloma.wdx64", u"1.tbl", 64,
     u"C:\\plugins\\veloma1.tbl"},
    {"the sequence table's suffix", u"C:\\plugins\\veloma.wdx64", u"2.tbl", 64,
     u"C:\\plugins\\veloma2.tbl"},
    {"only the last dot of the name is cut", u"C:\\p\\a.b.wdx64", u"1.tbl", 64,
     u"C:\\p\\a.b1.tbl"},
    {"a name without a dot keeps all of it", u"C:\\p\\veloma", u"1.tbl", 64,
     u"C:\\p\\veloma1.tbl"},
    {"a dot in a folder name is not an extension", u"C:\\plug.ins\\veloma", u"1.tbl", 64,
     u"C:\\plug.ins\\veloma1.tbl"},
    {"the last separator starts the name", u"\\a.b\\c.d\\veloma.so", u"2.tbl", 64,
     u"\\a.b\\c.d\\veloma2.tbl"},
    {"a path without a separator has no table", u"veloma.wdx64", u"1.tbl", 64, nullptr},
    {"an empty path has no table", u"", u"1.tbl", 64, nullptr},
    {"a result that just fits", u"C:\\a\\v.x", u"1.tbl", 12, u"C:\\a\\v1.tbl"},
    {"a result one unit too long", u"C:\\a\\v.x", u"1.tbl", 11, nullptr},
    {"no room at all", u"C:\\a\\v.x", u"1.tbl", 0, nullptr},
};
// clang-format on

TEST(TablePathFrom, DerivesTheTablePathBesideTheModule) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.description);
    const std::u16string modulePath = WithSeparators(c.modulePath);
    // Longer than the largest capacity of 64 and filled with a mark, so that a unit written past
    // the capacity shows even when no path results.
    std::u16string path(80, u'#');
    const bool derived = TablePathFrom(modulePath.c_str(), c.suffix, path.data(), c.capacity);
    if (c.expected == nullptr) {
      EXPECT_FALSE(derived);
    } else {
      ASSERT_TRUE(derived);
      EXPECT_EQ(std::u16string(path.c_str()), WithSeparators(c.expected));
    }
    // Nothing is written beyond the capacity.
    for (size_t i = c.capacity; i < path.size(); ++i) ASSERT_EQ(path[i], u'#') << i;
  }
}

// A scripted file and heap behind FileServices, counting what is opened and
// allocated so that leaks show.
struct FakeScript {
  bool openFails = false;
  bool sizeFails = false;
  // What FakeSize reports. It is set apart from the length of content so that a file can seem to
  // grow or shrink between the size call and the reads.
  uint64_t size = 0;
  bool allocationFails = false;
  std::string content;   // the bytes the file really holds
  size_t chunk = 0;      // the most one read delivers; 0: no limit
  int failingRead = -1;  // index of the read that fails; -1: none
};

struct FakeWorld {
  FakeScript script;
  size_t position = 0;
  int reads = 0;
  int opens = 0;
  int closes = 0;
  bool badHandle = false;
  bool readOutsideBlock = false;
  bool endlessReads = false;
  std::map<unsigned char*, size_t> blocks;  // live allocations and their sizes
};

// Global because the fakes receive no context of their own; a test that does not assign a new
// FakeWorld starts with the script and counters of the one before.
FakeWorld world;
char fakeFile;

platform::FileHandle FakeOpen(const char16_t*) {
  // A failed open is not counted, so the later check of closes against opens also catches a close
  // without an open file.
  if (world.script.openFails) return nullptr;
  ++world.opens;
  return &fakeFile;
}

bool FakeSize(platform::FileHandle file, uint64_t* size) {
  if (file != &fakeFile) world.badHandle = true;
  if (world.script.sizeFails) return false;
  *size = world.script.size;
  return true;
}

bool FakeRead(platform::FileHandle file, void* buffer, size_t count, size_t* bytesRead) {
  if (file != &fakeFile) world.badHandle = true;
  auto* target = static_cast<unsigned char*>(buffer);
  bool inside = false;
  for (const auto& [block, size] : world.blocks) {
    // The whole requested range has to lie in one live block, even if the file has fewer bytes
    // left to deliver.
    if (target >= block && target + count <= block + size) inside = true;
  }
  if (!inside) world.readOutsideBlock = true;
  // A reader that never gives up would hang the test instead of failing it.
  if (world.reads == 1000) world.endlessReads = true;
  // The post-increment numbers the reads from 0 and counts the failing one too; a failingRead of
  // -1 matches none. Once endlessReads is set, later reads fail as well, which lets the reader's
  // loop end.
  if (world.reads++ == world.script.failingRead || world.endlessReads) return false;
  // At the end of the content this is 0, and the read then succeeds with no bytes, as at the end
  // of a real file.
  size_t n = world.script.content.size() - world.position;
  if (n > count) n = count;
  if (world.script.chunk != 0 && n > world.script.chunk) n = world.script.chunk;
  // Skipped for a stray target, so the test reports the mistake instead of overwriting memory.
  if (inside) std::memcpy(target, world.script.content.data() + world.position, n);
  world.position += n;
  *bytesRead = n;
  return true;
}

void FakeClose(platform::FileHandle file) {
  if (file != &fakeFile) world.badHandle = true;
  ++world.closes;
}

void* FakeAllocate(size_t bytes) {
  if (world.script.allocationFails) return nullptr;
  // The block from malloc is not cleared, so the zeros behind the text have to be written by the
  // reader.
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  world.blocks[block] = bytes;
  return block;
}

void FakeRelease(void* block) {
  world.blocks.erase(static_cast<unsigned char*>(block));
  std::free(block);
}

const FileServices kFakeFiles = {FakeOpen,  FakeSize,     FakeRead,
                                 FakeClose, FakeAllocate, FakeRelease};

// UTF-16LE bytes of `text`.
std::string Bytes(std::u16string_view text) { return Utf16LeBytes(text); }

struct ReadCase {
  const char* description;
  FakeScript script;
  const char16_t* expected;  // nullptr: the read fails
};

std::vector<ReadCase> ReadCases() {
  const std::string abcd = Bytes(u"abcd");
  auto script = [](std::string content, uint64_t size) {
    FakeScript s;
    s.content = std::move(content);
    s.size = size;
    return s;
  };
  std::vector<ReadCase> cases;
  cases.push_back({"a file read at once", script(abcd, 8), u"abcd"});
  {
    FakeScript s = script(abcd, 8);
    // Three bytes end in the middle of a unit: abcd arrives as 3, 3 and 2 bytes, so each read has
    // to go on at the exact byte.
    s.chunk = 3;
    cases.push_back({"short reads are continued until the size is reached", s, u"abcd"});
  }
  cases.push_back({"an odd last byte is dropped", script(Bytes(u"ab") + "c", 5), u"ab"});
  // One byte makes no whole unit, yet the result is an empty text, not the nullptr that a file of
  // size 0 gives.
  cases.push_back({"a single byte gives the empty text", script("a", 1), u""});
  cases.push_back({"a file shorter than its size gives what it holds", script(abcd, 12), u"abcd"});
  cases.push_back({"a file that shrank to an odd length", script(Bytes(u"ab") + "c", 8), u"ab"});
  cases.push_back({"a file longer than its size is read up to its size", script(abcd, 4), u"ab"});
  {
    FakeScript s = script(abcd, 8);
    s.openFails = true;
    cases.push_back({"a file that cannot be opened", s, nullptr});
  }
  {
    FakeScript s = script(abcd, 8);
    s.sizeFails = true;
    cases.push_back({"a file whose size cannot be had", s, nullptr});
  }
  cases.push_back({"an empty file", script("", 0), nullptr});
  {
    FakeScript s = script(abcd, 8);
    s.allocationFails = true;
    cases.push_back({"a buffer that cannot be allocated", s, nullptr});
  }
  {
    FakeScript s = script(abcd, 8);
    s.failingRead = 0;
    cases.push_back({"a failing first read", s, nullptr});
  }
  {
    FakeScript s = script(abcd, 8);
    // The first read delivers 2 bytes and the second fails; the unit already read must not be
    // returned as a text.
    s.chunk = 2;
    s.failingRead = 1;
    cases.push_back({"a read failing after a partial read", s, nullptr});
  }
  return cases;
}

TEST(ReadWholeFile, ReadsWhatTheFileHoldsAndCleansUpOnEveryFailure) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.description);
    world = FakeWorld{};
    world.script = c.script;
    size_t units = 12345;
    char16_t* text = ReadWholeFile(u"table.tbl", kFakeFiles, &units);

    EXPECT_EQ(world.closes, world.opens) << "the file is closed exactly once";
    EXPECT_FALSE(world.badHandle);
    EXPECT_FALSE(world.readOutsideBlock) << "reads stay inside the buffer";
    EXPECT_FALSE(world.endlessReads);
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr);
      EXPECT_TRUE(world.blocks.empty()) << "the buffer is freed";
      continue;
    }
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(world.blocks.size(), 1u);
    const auto& [block, blockSize] = *world.blocks.begin();
    EXPECT_EQ(static_cast<void*>(block), static_cast<void*>(text));
    // The block follows the reported size, not what was read: where 12 bytes are announced and 8
    // come, it is still 12 bytes plus the padding.
    EXPECT_EQ(blockSize, c.script.size + kTextPaddingUnits * sizeof(char16_t));
    const std::u16string expected = c.expected;
    EXPECT_EQ(units, expected.size());
    // Stops the test before the comparisons below would read past the end of a block that is too
    // small.
    ASSERT_LE((expected.size() + kTextPaddingUnits) * sizeof(char16_t), blockSize)
        << "padding inside";
    EXPECT_EQ(std::u16string(text, expected.size()), expected);
    // The terminator and the zeros after it, which a reader loads in words.
    EXPECT_EQ(std::u16string(text + expected.size(), kTextPaddingUnits),
              std::u16string(kTextPaddingUnits, u'\0'));
    kFakeFiles.release(text);
  }
}

// A file of the system's, in a folder of its own under the temporary folder.
class RealFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number and the clock tick together keep test runs at the same time out of each
    // other's folders.
    std::random_device random;
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = std::filesystem::temp_directory_path() /
              ("veloma-file-reading-" + std::to_string(random()) + "-" + std::to_string(tick));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path Write(const std::u16string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / std::filesystem::path(name);
    // Binary mode keeps CR LF and the UTF-16 bytes as they are. The stream closes on return, so
    // the bytes are handed to the file before the test reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static std::u16string Utf16(const std::filesystem::path& path) { return path.u16string(); }

  std::filesystem::path folder_;
};

TEST_F(RealFile, IsReadWholeAndTerminated) {
  const std::u16string content = u"\uFEFFa=x\r\nb=\u0439\r\n";
  const std::filesystem::path path = Write(u"veloma1.tbl", Bytes(content));
  size_t units = 0;
  char16_t* text = ReadWholeFile(Utf16(path).c_str(), kSystemFiles, &units);
  ASSERT_NE(text, nullptr);
  // The byte-order mark counts and stays in the text: reading does not strip it.
  EXPECT_EQ(units, content.size());
  EXPECT_EQ(std::u16string(text), content);
  kSystemFiles.release(text);
}

TEST_F(RealFile, LargerThanTheHeapTakesIsReadWholeAndTerminated) {
  // Units of all kinds, so that a page lost or misplaced shows.
  std::u16string content(700 * 1024, u'a');
  // The values run from 1 to 0xFFFF and repeat only after 65535 units, so no unit is 0 and pages
  // that changed places differ; i = 1 gives 7920.
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char16_t>(i * 7919 % 0xFFFF + 1);
  const std::filesystem::path path = Write(u"veloma2.tbl", Bytes(content));
  size_t units = 0;
  char16_t* text = ReadWholeFile(Utf16(path).c_str(), kSystemFiles, &units);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(units, content.size());
  EXPECT_TRUE(std::u16string_view(text, units) == content);
  EXPECT_EQ(text[units], 0);
  kSystemFiles.release(text);
}

TEST(SystemFiles, GiveBlocksOfEverySizeAlignedAndWritableWholeAndTakeThemBack) {
  for (const size_t bytes :
       {size_t{1}, size_t{4096}, size_t{256 * 1024 - 17}, size_t{256 * 1024 - 16},
        size_t{256 * 1024}, size_t{3 * 1024 * 1024 + 1}}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(kSystemFiles.allocate(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(uint64_t), 0u);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    kSystemFiles.release(block);
  }
  // A null block has to be accepted too, with nothing to give back.
  kSystemFiles.release(nullptr);
}

TEST(SystemFiles, GiveMoreLargeBlocksAtOnceThanTheyMapFromTheHeap) {
  std::vector<unsigned char*> blocks;
  // All 40 blocks are held at once, 10 MiB together. Each is filled with its own number, so that
  // two sharing memory would show in the check after this loop.
  for (int i = 0; i < 40; ++i) {
    auto* block = static_cast<unsigned char*>(kSystemFiles.allocate(256 * 1024));
    ASSERT_NE(block, nullptr) << i;
    std::memset(block, i, 256 * 1024);
    blocks.push_back(block);
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(blocks[i][256 * 1024 - 1], i);
    kSystemFiles.release(blocks[i]);
  }
}

TEST_F(RealFile, IsFoundByANameOutsideAscii) {
  const std::filesystem::path path =
      Write(u"\u0442\u0430\u0431\u043B\u0438\u0446\u04301.tbl", Bytes(u"a=b"));
  // Services and unit count are left to their defaults here; the text still goes back through
  // kSystemFiles.
  char16_t* text = ReadWholeFile(Utf16(path).c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"a=b");
  kSystemFiles.release(text);
}

TEST_F(RealFile, ThatIsEmptyOrMissingIsNotRead) {
  const std::filesystem::path empty = Write(u"empty.tbl", "");
  EXPECT_EQ(ReadWholeFile(Utf16(empty).c_str()), nullptr);
  EXPECT_EQ(ReadWholeFile(Utf16(folder_ / "missing.tbl").c_str()), nullptr);
}

TEST(TablePath, FreesWhatItAllocatedWhenMemoryRunsOut) {
  world = FakeWorld{};
  world.script.allocationFails = true;
  EXPECT_EQ(TablePath(u"1.tbl", kFakeFiles), nullptr);
  EXPECT_TRUE(world.blocks.empty());
}

TEST(TablePath, KeepsOnlyTheBufferItReturns) {
  world = FakeWorld{};
  char16_t* path = TablePath(u"1.tbl", kFakeFiles);
  // No path is accepted as an outcome as well, but then no block may be left.
  if (path == nullptr) {
    EXPECT_TRUE(world.blocks.empty());
    return;
  }
  ASSERT_EQ(world.blocks.size(), 1u);
  const std::u16string text = path;
  // Only the five units of the suffix are compared, as what comes before them depends on where the
  // test runs.
  EXPECT_EQ(text.substr(text.size() - 5), u"1.tbl");
  kFakeFiles.release(path);
}

}  // namespace
}  // namespace veloma
