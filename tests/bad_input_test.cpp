// Bad input through the exports, each case in a fresh copy of the module:
// broken and unreadable table files, paths of every awkward length and shape,
// small and odd buffer sizes, field indices outside the catalogue. For each:
// no crash, nothing written outside the host's buffer, a terminated answer,
// and the answer docs/fields.md gives.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "module_fixture.h"
#include "platform/test_services.h"

namespace veloma::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned char kPattern = 0xA5;
constexpr size_t kGuard = 32;

// One call of ContentGetValueW or ContentGetValue into a host buffer of
// exactly `maxlen` bytes between two guard regions; the buffer starts at an
// odd address when `misaligned`.
struct Answer {
  int code = 0;
  std::vector<unsigned char> bytes;  // the host buffer after the call
  bool guardsIntact = true;
  bool untouched = true;  // the buffer still holds only the pattern
};

Answer Call(const std::function<int(void*, int)>& request, int maxlen, bool misaligned) {
  const size_t size = maxlen > 0 ? static_cast<size_t>(maxlen) : 0;
  const size_t front = kGuard + (misaligned ? 1 : 0);
  std::vector<unsigned char> memory(front + size + kGuard, kPattern);
  Answer answer;
  answer.code = request(memory.data() + front, maxlen);
  for (size_t i = 0; i < memory.size(); ++i) {
    const bool inside = i >= front && i < front + size;
    if (memory[i] != kPattern) (inside ? answer.untouched : answer.guardsIntact) = false;
  }
  answer.bytes.assign(memory.begin() + static_cast<std::ptrdiff_t>(front),
                      memory.begin() + static_cast<std::ptrdiff_t>(front + size));
  return answer;
}

// The terminated UTF-16 text at the start of the buffer; nullopt when no
// terminator lies inside it.
std::optional<std::u16string> WideText(const std::vector<unsigned char>& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) return text;
    text.push_back(unit);
  }
  return std::nullopt;
}

std::optional<std::string> NarrowText(const std::vector<unsigned char>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return std::string(bytes.begin(), bytes.begin() + static_cast<long>(i));
  }
  return std::nullopt;
}

Answer CallW(const ModuleCopy& module, std::u16string path, int field, int maxlen,
             bool misaligned = false) {
  return Call(
      [&](void* buffer, int size) {
        return module.getValueW(reinterpret_cast<HostWideChar*>(path.data()), field, 0, buffer,
                                size, 0);
      },
      maxlen, misaligned);
}

Answer Call8(const ModuleCopy& module, std::string path, int field, int maxlen,
             bool misaligned = false) {
  return Call([&](void* buffer,
                  int size) { return module.getValue(path.data(), field, 0, buffer, size, 0); },
              maxlen, misaligned);
}

// What docs/fields.md promises for one request: a code, and for a text the
// text itself (field 0's value for code 6).
struct Expected {
  int code;
  std::u16string text;
  int32_t value = 0;
};

// Checks one answer of ContentGetValueW against what was expected.
void ExpectAnswer(const Answer& answer, const Expected& expected, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(answer.guardsIntact) << "written outside the host's buffer";
  EXPECT_EQ(answer.code, expected.code);
  if (answer.code == kTypeWideString) {
    const std::optional<std::u16string> text = WideText(answer.bytes);
    ASSERT_TRUE(text.has_value()) << "no terminator inside the buffer";
    EXPECT_EQ(*text, expected.text) << Show(*text) << " instead of " << Show(expected.text);
  } else if (answer.code == kTypeBoolean) {
    ASSERT_GE(answer.bytes.size(), 4u);
    int32_t value;
    std::memcpy(&value, answer.bytes.data(), sizeof value);
    EXPECT_EQ(value, expected.value);
  } else {
    EXPECT_TRUE(answer.untouched) << "the buffer was written for code " << answer.code;
  }
}

std::u16string Path(std::u16string_view name) {
  return u"C:" + Sep() + u"Docs" + Sep() + std::u16string(name);
}

int cases = 0;  // cases run by this program, shown at the end of each group

// --- Table files --------------------------------------------------------

const std::u16string kKana = u"\r\nき=ki\r\nゃ=ya\r\nし=shi\r\n";
const std::u16string kSequences = u"\r\nしゃ=sha\r\n";

std::string Utf8(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else if (unit < 0x800) {
      bytes += static_cast<char>(0xC0 | unit >> 6);
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | unit >> 12);
      bytes += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}

std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A table of 64 MiB: blank lines, then the entries at its very end.
std::string HugeTable(std::u16string_view entries) {
  constexpr size_t kSize = 64u << 20;
  std::string bytes = TableFileBytes(entries);
  std::string huge;
  huge.reserve(kSize);
  while (huge.size() + 4 + bytes.size() <= kSize) huge += std::string("\r\0\n\0", 4);
  return huge + bytes;
}

// How a case spoils a table file after the module copy is made.
enum class Spoil {
  None,
  Folder,        // a folder in its place
  Held,          // held open without sharing by another program
  NamedPipe,     // a named pipe with no writer
  DanglingLink,  // a symbolic link to nothing
  LinkLoop,      // a symbolic link to itself
  NoPermission,  // no read permission (no obstacle for root)
};

struct TableCase {
  const char* what;
  int table;                         // the table the case is about: 1 or 2
  std::optional<std::string> bytes;  // its file; the other table is the good one
  Spoil spoil = Spoil::None;
  // The good tables the module must then answer like, or none when the
  // answer cannot be foretold (random bytes): only the safety checks apply.
  std::optional<ModuleFiles> answersLike;
};

// The requests each table case is judged by.
const std::u16string kNames[] = {u"しゃき.txt", u"きゃ", u"report.txt", u"пир"};

// Spoils `path`; false when the system has no way to do it (the case is
// then passed over). `held` gets what must be released afterwards.
bool SpoilFile(Spoil spoil, const fs::path& path, void** held) {
  std::error_code error;
  switch (spoil) {
    case Spoil::None:
      return true;
    case Spoil::Folder:
      fs::remove(path, error);
      return fs::create_directory(path, error);
    case Spoil::Held:
      *held = platform::HoldFileWithoutSharing(path);
      return *held != nullptr;
    case Spoil::NamedPipe:
      fs::remove(path, error);
      return platform::MakeNamedPipe(path);
    case Spoil::DanglingLink:
      fs::remove(path, error);
      fs::create_symlink(path.parent_path() / "nowhere.tbl", path, error);
      return !error;
    case Spoil::LinkLoop:
      fs::remove(path, error);
      fs::create_symlink(path.filename(), path, error);
      return !error;
    case Spoil::NoPermission: {
      fs::permissions(path, fs::perms::none, error);
      if (error) return false;
      // Root reads it all the same: then it is no case of its own.
      std::ifstream probe(path, std::ios::binary);
      if (probe.is_open()) {
        fs::permissions(path, fs::perms::owner_all, error);
        return false;
      }
      return true;
    }
  }
  return false;
}

std::vector<TableCase> TableCases() {
  const ModuleFiles noTable1 = {.sequenceTable = TableFileBytes(kSequences)};
  const ModuleFiles noTable2 = {.charTable = TableFileBytes(kKana)};
  const ModuleFiles emptyTable1 = {.charTable = TableFileBytes(u"\r\n"),
                                   .sequenceTable = TableFileBytes(kSequences)};
  std::vector<TableCase> cases;
  for (int table : {1, 2}) {
    // Without a usable character table no pass runs; a loaded one without
    // entries replaces nothing, which answers the same. A sequence table
    // without entries leaves the character table alone at work.
    const ModuleFiles& missing = table == 1 ? noTable1 : noTable2;
    const ModuleFiles& noEntries = table == 1 ? emptyTable1 : noTable2;
    const std::u16string& good = table == 1 ? kKana : kSequences;
    cases.push_back({"0 bytes", table, std::string(), Spoil::None, missing});
    cases.push_back({"1 byte", table, std::string("k"), Spoil::None, noEntries});
    cases.push_back({"3 bytes", table, std::string("a=b"), Spoil::None, noEntries});
    cases.push_back(
        {"a byte-order mark alone", table, std::string("\xFF\xFE"), Spoil::None, noEntries});
    cases.push_back({"UTF-8 instead of UTF-16", table, Utf8(good), Spoil::None, noEntries});
    cases.push_back(
        {"random bytes", table, RandomBytes(8192, 7u + table), Spoil::None, std::nullopt});
    cases.push_back({"a folder", table, std::nullopt, Spoil::Folder, missing});
    cases.push_back(
        {"a file held without sharing", table, TableFileBytes(good), Spoil::Held, missing});
    cases.push_back({"a named pipe", table, std::nullopt, Spoil::NamedPipe, missing});
    cases.push_back({"a dangling link", table, std::nullopt, Spoil::DanglingLink, missing});
    cases.push_back({"a link to itself", table, std::nullopt, Spoil::LinkLoop, missing});
    cases.push_back({"a file without read permission", table, TableFileBytes(good),
                     Spoil::NoPermission, missing});
  }
  // Entries in a file without any line end: the character table reads its
  // one entry; the first line of a sequence table needs a key of three
  // units.
  cases.push_back({"no line end at all", 1, TableFileBytes(u"き=ki"), Spoil::None,
                   ModuleFiles{.charTable = TableFileBytes(u"\r\nき=ki\r\n"),
                               .sequenceTable = TableFileBytes(kSequences)}});
  cases.push_back({"no line end at all", 2, TableFileBytes(u"しゃき=X"), Spoil::None,
                   ModuleFiles{.charTable = TableFileBytes(kKana),
                               .sequenceTable = TableFileBytes(u"\r\nしゃき=X\r\n")}});
  cases.push_back({"64 MiB", 1, HugeTable(u"\r\nき=ki\r\n"), Spoil::None,
                   ModuleFiles{.charTable = TableFileBytes(u"\r\nき=ki\r\n"),
                               .sequenceTable = TableFileBytes(kSequences)}});
  cases.push_back({"64 MiB", 2, HugeTable(u"\r\nしゃき=X\r\n"), Spoil::None,
                   ModuleFiles{.charTable = TableFileBytes(kKana),
                               .sequenceTable = TableFileBytes(u"\r\nしゃき=X\r\n")}});
  return cases;
}

// What docs/tables.md ("The table files") says of a table file: one that is
// missing, empty or cannot be read is not used; one that holds no entry the
// readers take replaces nothing; the other table works on all the same.
TEST(BadInput, BrokenOrUnreadableTableFilesAreUsedAsTheTableFormatSays) {
  int run = 0;
  int passedOver = 0;
  for (const TableCase& c : TableCases()) {
    const std::string what = std::string("table ") + std::to_string(c.table) + ": " + c.what;
    SCOPED_TRACE(what);
    ModuleFiles files = {.charTable = TableFileBytes(kKana),
                         .sequenceTable = TableFileBytes(kSequences)};
    (c.table == 1 ? files.charTable : files.sequenceTable) = c.bytes;
    auto module = ModuleCopy::Create(files);
    ASSERT_NE(module, nullptr);
    void* held = nullptr;
    if (!SpoilFile(c.spoil, module->tablePath(c.table), &held)) {
      ++passedOver;
      continue;
    }
    std::unique_ptr<ModuleCopy> like;
    if (c.answersLike) {
      like = ModuleCopy::Create(*c.answersLike);
      ASSERT_NE(like, nullptr);
    }
    for (const std::u16string& name : kNames) {
      for (int field = kHasUnicode; field < kFieldCount; ++field) {
        const std::string request = "field " + std::to_string(field) + " of " + Show(name);
        const Answer answer = CallW(*module, Path(name), field, 2049, field % 2 == 1);
        if (like == nullptr) {
          EXPECT_TRUE(answer.guardsIntact) << request;
          EXPECT_EQ(answer.code, field == kHasUnicode ? kTypeBoolean : kTypeWideString) << request;
          if (answer.code == kTypeWideString) {
            const auto text = WideText(answer.bytes);
            EXPECT_TRUE(text.has_value()) << request;
            if (text) {
              EXPECT_LE(text->size(), 1023u) << request;
            }
          }
          continue;
        }
        const Answer reference = CallW(*like, Path(name), field, 2049);
        Expected expected{reference.code, WideText(reference.bytes).value_or(u"?")};
        if (reference.code == kTypeBoolean) std::memcpy(&expected.value, reference.bytes.data(), 4);
        ExpectAnswer(answer, expected, request);
      }
    }
    platform::ReleaseHeldFile(held);
    ++run;
  }
  cases += run;
  std::printf("[ matrix   ] %d table file cases, %d that this system cannot make passed over\n",
              run, passedOver);
}

// --- Paths --------------------------------------------------------------

// Fields 1 to 4 of a name of `length` plain units, with room to spare in the
// host's buffer: the name is cut to 1,024 units, and field 2 comes back
// into the working text with room for 1,022.
std::u16string PlainFieldText(int field, size_t length) {
  const size_t limit = field == kNameReplaceNoEnglish ? 1022 : 1024;
  return std::u16string(length < limit ? length : limit, u'a');
}

TEST(BadInput, PathsOfEveryAwkwardLengthAndShape) {
  struct PathCase {
    std::string what;
    std::u16string path;
    // Per field 0 to 4; code -2 for every field when the path is too short.
    std::function<Expected(int field)> expected;
  };
  std::vector<PathCase> pathCases;
  const std::u16string shortPaths[] = {u"", u"a", u"C:", u"C:" + Sep()};
  for (const std::u16string& path : shortPaths) {
    pathCases.push_back({"a path of " + std::to_string(path.size()) + " units", path, [](int) {
                           return Expected{kFileError, u""};
                         }});
  }
  pathCases.push_back({"a path of 4 units", u"C:" + Sep() + u"a", [](int field) {
                         return field == kHasUnicode ? Expected{kTypeBoolean, u"", 0}
                                                     : Expected{kTypeWideString, u"a"};
                       }});
  for (size_t length : {1023u, 1024u, 1025u, 1026u, 2047u, 2048u, 32767u}) {
    // A separator right after the drive: the name is all but three units.
    const size_t name = length - 3;
    pathCases.push_back({"a path of " + std::to_string(length) + " units",
                         u"C:" + Sep() + std::u16string(name, u'a'), [name](int field) {
                           return field == kHasUnicode
                                      ? Expected{kTypeBoolean, u"", 0}
                                      : Expected{kTypeWideString, PlainFieldText(field, name)};
                         }});
    pathCases.push_back({"a name of " + std::to_string(length) + " units without a separator",
                         std::u16string(length, u'a'), [length](int field) {
                           return field == kHasUnicode
                                      ? Expected{kTypeBoolean, u"", 0}
                                      : Expected{kTypeWideString, PlainFieldText(field, length)};
                         }});
  }
  // Surrogate halves on their own: units like any other for the name and
  // the pass, "_" each through a code page, never a character of the ANSI
  // code page.
  const std::u16string lone(6, u'\xD800');
  const std::u16string lowOnly(5, u'\xDC00');
  const std::u16string reversed = u"\xDC00\xD800\xDC00\xD800\xDC00\xD800";
  for (const std::u16string& halves : {lone, lowOnly, reversed}) {
    pathCases.push_back({"surrogate halves " + Show(halves), halves, [halves](int field) {
                           if (field == kHasUnicode) return Expected{kTypeBoolean, u"", 1};
                           if (KeepsUnicode(field)) return Expected{kTypeWideString, halves};
                           return Expected{kTypeWideString, std::u16string(halves.size(), u'_')};
                         }});
    pathCases.push_back({"a folder of surrogate halves " + Show(halves),
                         u"C:" + Sep() + halves + Sep() + u"a.txt", [](int field) {
                           return field == kHasUnicode ? Expected{kTypeBoolean, u"", 1}
                                                       : Expected{kTypeWideString, u"a.txt"};
                         }});
  }

  int run = 0;
  for (const PathCase& c : pathCases) {
    for (int field = kHasUnicode; field < kFieldCount; ++field) {
      auto module = ModuleCopy::Create();
      ASSERT_NE(module, nullptr);
      ExpectAnswer(CallW(*module, c.path, field, 8192, run % 2 == 1), c.expected(field),
                   c.what + ", field " + std::to_string(field));
      ++run;
    }
  }

  // The 8-bit path: the same lengths in bytes, field 1 the name part.
  std::vector<std::pair<std::string, int>> narrow;  // path, expected name length or -2
  for (size_t length : {0u, 1u, 2u, 3u}) narrow.push_back({std::string(length, 'a'), -2});
  for (size_t length : {4u, 1023u, 1024u, 1025u, 1026u, 2047u, 2048u, 32767u}) {
    narrow.push_back({std::string(length, 'a'), static_cast<int>(length)});
  }
  for (const auto& [path, nameLength] : narrow) {
    for (int field : {kHasUnicode, kNameNoUnicode}) {
      auto module = ModuleCopy::Create();
      ASSERT_NE(module, nullptr);
      SCOPED_TRACE("an 8-bit path of " + std::to_string(path.size()) + " bytes, field " +
                   std::to_string(field));
      const Answer answer = Call8(*module, path, field, 40000, run % 2 == 1);
      EXPECT_TRUE(answer.guardsIntact);
      if (nameLength < 0) {
        EXPECT_EQ(answer.code, kFileError);
        EXPECT_TRUE(answer.untouched);
      } else if (field == kHasUnicode) {
        EXPECT_EQ(answer.code, kTypeBoolean);
        int32_t value = -1;
        std::memcpy(&value, answer.bytes.data(), sizeof value);
        EXPECT_EQ(value, 0);
      } else {
        EXPECT_EQ(answer.code, kTypeString);
        EXPECT_EQ(NarrowText(answer.bytes), path);
      }
      ++run;
    }
  }
  cases += run;
  std::printf("[ matrix   ] %d path cases\n", run);
}

TEST(BadInput, PathsAtTheEdgeOfReadableMemoryAreReadNoFurther) {
  // The pages on either side of the one the path lies in fault when read.
  const platform::GuardedPage page = platform::AllocateGuardedPage();
  ASSERT_NE(page.data, nullptr);
  auto module = ModuleCopy::Create({.charTable = TableFileBytes(kKana + u"п=p\r\nи=i\r\n"),
                                    .sequenceTable = TableFileBytes(kSequences)});
  ASSERT_NE(module, nullptr);
  auto* units = reinterpret_cast<char16_t*>(page.data);
  const size_t pageUnits = page.bytes / sizeof(char16_t);
  const std::u16string pieces = u"abпиしゃきゃ .x";
  int run = 0;
  for (size_t length = 4; length <= 40; ++length) {
    std::u16string path = u"C:" + Sep();
    while (path.size() < length) path += pieces[path.size() * 7 % pieces.size()];
    if (length > 12) path[8] = Sep()[0];
    for (const size_t start : {size_t{0}, pageUnits - length - 1}) {
      std::memcpy(units + start, path.data(), length * sizeof(char16_t));
      units[start + length] = 0;
      for (int field = kHasUnicode; field < kFieldCount; ++field) {
        const Answer reference = CallW(*module, path, field, 2049);
        const Answer answer = Call(
            [&](void* buffer, int size) {
              return module->getValueW(reinterpret_cast<HostWideChar*>(units + start), field, 0,
                                       buffer, size, 0);
            },
            2049, false);
        SCOPED_TRACE(Show(path) + " at unit " + std::to_string(start) + ", field " +
                     std::to_string(field));
        EXPECT_EQ(answer.code, reference.code);
        EXPECT_EQ(answer.bytes, reference.bytes);
        ++run;
      }
    }
  }
  platform::ReleaseGuardedPage(page);
  cases += run;
}

// --- Buffer sizes and field indices -------------------------------------

TEST(BadInput, EveryBufferSizeGetsWhatFitsOrNothing) {
  const std::u16string name = u"abcdefghijklmnopqrstuvwxyz";
  std::vector<int> sizes = {INT_MIN, -2049, -1};
  for (int maxlen = 0; maxlen <= 8; ++maxlen) sizes.push_back(maxlen);
  for (int maxlen : {9, 11, 13, 15, 21, 51, 53, 2047, 2049}) sizes.push_back(maxlen);
  int run = 0;
  for (int maxlen : sizes) {
    for (int field = kHasUnicode; field < kFieldCount; ++field) {
      auto module = ModuleCopy::Create();
      ASSERT_NE(module, nullptr);
      Expected expected{kFileError, u""};
      if (field == kHasUnicode && maxlen >= 4) expected = {kTypeBoolean, u"", 0};
      if (field > kHasUnicode && maxlen >= 2) {
        // Fields 3 and 4 fill `cap` units; fields 1 and 2 one unit less.
        const int cap = maxlen / 2 - 1;
        const int room = KeepsUnicode(field) ? cap : (cap > 0 ? cap - 1 : 0);
        expected = {kTypeWideString, name.substr(0, static_cast<size_t>(room))};
      }
      ExpectAnswer(CallW(*module, Path(name), field, maxlen, run % 2 == 1), expected,
                   "maxlen " + std::to_string(maxlen) + ", field " + std::to_string(field));
      ++run;
    }
    // The 8-bit path: field 0 needs four bytes, field 1 one.
    for (int field : {kHasUnicode, kNameNoUnicode}) {
      auto module = ModuleCopy::Create();
      ASSERT_NE(module, nullptr);
      SCOPED_TRACE("8-bit, maxlen " + std::to_string(maxlen) + ", field " + std::to_string(field));
      const std::string path = "C:" + std::string(1, static_cast<char>(Sep()[0])) + "abcdefgh";
      const Answer answer = Call8(*module, path, field, maxlen, run % 2 == 1);
      EXPECT_TRUE(answer.guardsIntact);
      const int needed = field == kHasUnicode ? 4 : 1;
      if (maxlen < needed) {
        EXPECT_EQ(answer.code, kFileError);
        EXPECT_TRUE(answer.untouched);
      } else if (field == kNameNoUnicode) {
        EXPECT_EQ(answer.code, kTypeString);
        EXPECT_EQ(NarrowText(answer.bytes), std::string("abcdefgh").substr(0, maxlen - 1));
      } else {
        EXPECT_EQ(answer.code, kTypeBoolean);
      }
      ++run;
    }
  }
  cases += run;
  std::printf("[ matrix   ] %d buffer size cases\n", run);
}

TEST(BadInput, FieldIndicesOutsideTheCatalogueWriteNothing) {
  const int indices[] = {INT_MIN, INT_MIN + 1, -5, -1,   0,           1,      3,
                         4,       5,           6,  1000, INT_MAX - 1, INT_MAX};
  int run = 0;
  for (int field : indices) {
    {
      auto module = ModuleCopy::Create();
      ASSERT_NE(module, nullptr);
      Expected expected{kNoSuchField, u""};
      if (field == kHasUnicode) expected = {kTypeBoolean, u"", 0};
      if (field >= kNameNoUnicode && field < kFieldCount) expected = {kTypeWideString, u"a.txt"};
      ExpectAnswer(CallW(*module, Path(u"a.txt"), field, 64), expected,
                   "wide, field " + std::to_string(field));
      ++run;
    }
    {
      auto module = ModuleCopy::Create();
      ASSERT_NE(module, nullptr);
      SCOPED_TRACE("8-bit, field " + std::to_string(field));
      const std::string path = "C:" + std::string(1, static_cast<char>(Sep()[0])) + "a.txt";
      const Answer answer = Call8(*module, path, field, 64);
      EXPECT_TRUE(answer.guardsIntact);
      EXPECT_EQ(answer.code, field == kHasUnicode      ? kTypeBoolean
                             : field == kNameNoUnicode ? kTypeString
                                                       : kNoSuchField);
      if (answer.code == kNoSuchField) {
        EXPECT_TRUE(answer.untouched);
      }
      ++run;
    }
  }
  cases += run;
  std::printf("[ matrix   ] %d field index cases; %d cases in all\n", run, cases);
}

}  // namespace
}  // namespace veloma::testing
