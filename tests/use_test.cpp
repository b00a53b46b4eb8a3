// `veloma use` end to end: the command started as a program on a copy of the
// module in a temporary folder, with the source tree's sets (a build) or a
// small set index beside a copy of the command (a package).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program.h"

namespace veloma::testing {
namespace {

namespace fs = std::filesystem;

fs::path P(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Utf16Bytes(std::string_view utf8) {
  std::string bytes;
  for (char16_t unit : P(utf8).u16string()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every entry of a folder tree: its '/'-separated path and its content, or
// "<folder>".
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = Utf8(entry.path().lexically_relative(folder).generic_u8string());
    entries[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  }
  return entries;
}

// The two ways of writing: as the plug-in's tables, and as a copy of it.
const std::vector<std::vector<std::string>> kBothWays = {{"use", "zz"},
                                                        {"use", "zz", "--as", "new"}};

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// The sets of the small index beside a copy of the command: a default and
// one other, with tables whose entry counts differ.
const std::string kDefaultChars = Utf16Bytes("\r\nж=zh\r\nи=i\r\n");
const std::string kDefaultSequences = Utf16Bytes("\r\nжи=zhi\r\n");
const std::string kOtherChars = Utf16Bytes("\r\nж=Z\r\nи=y\r\nи=Y\r\n");
const std::string kOtherSequences = Utf16Bytes("\r\nжи=ZY\r\nий=YJ\r\n");

// A temporary folder holding `module/` with a copy of the built module
// under its own name (veloma.wdx64, or veloma.wdx for the 32-bit build).
class UseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() /
            ("veloma-use-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(root_ / "module");
    const char* built = std::getenv("VELOMA_MODULE");
    builtModule_ = fs::absolute(built != nullptr ? built : "veloma.wdx64");
    fs::copy_file(builtModule_, module());
    const char* command = std::getenv("VELOMA_COMMAND");
    command_ = fs::absolute(command != nullptr ? command : "veloma");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_ / "module", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  fs::path folder() const { return root_ / "module"; }
  fs::path module() const { return folder() / builtModule_.filename(); }
  std::string extension() const { return Utf8(builtModule_.extension()); }

  Outcome Run(const fs::path& program, const std::vector<std::string>& arguments) {
    Outcome run;
    std::string why;
    // Under Wine a process now and then fails to start at all: start it again.
    for (int start = 0; start < 3; ++start) {
      run.status = platform::RunProgram(program, arguments, root_, root_ / "out.txt",
                                        root_ / "err.txt", &why);
      if (run.status >= 0) break;
    }
    EXPECT_GE(run.status, 0) << "cannot start " << Utf8(program) << ": " << why;
    run.out = ReadFile(root_ / "out.txt");
    run.err = ReadFile(root_ / "err.txt");
    fs::remove(root_ / "out.txt");
    fs::remove(root_ / "err.txt");
    return run;
  }
  Outcome Veloma(const std::vector<std::string>& arguments) { return Run(command_, arguments); }

  // Field 4 of `name` as the plug-in `plugin` gives it.
  std::string Field4(const fs::path& plugin, const std::string& name) {
    const Outcome run = Veloma({"fields", "--module", Utf8(plugin), "--format", "tsv", name});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string row = run.out.substr(run.out.find('\n') + 1);
    const size_t last = row.rfind('\t');
    return last == std::string::npos ? "" : row.substr(last + 1, row.find('\n') - last - 1);
  }

  // A package's layout: the command, the module and the sets side by side in
  // `package/`. Returns the command's copy.
  fs::path Package() {
    const fs::path package = root_ / "package";
    fs::create_directories(package / "sets" / "default");
    fs::create_directories(package / "sets" / "zz");
    const fs::path command = package / command_.filename();
    fs::copy_file(command_, command);
    fs::copy_file(builtModule_, package / "veloma.wdx64");
    WriteFile(package / "sets" / "sets.tsv",
              "# code\tlanguage\tsystem\r\ndefault\tall\tVeloma\r\nzz\tTestish\tTest system\r\n");
    WriteFile(package / "sets" / "default" / "veloma1.tbl", kDefaultChars);
    WriteFile(package / "sets" / "default" / "veloma2.tbl", kDefaultSequences);
    WriteFile(package / "sets" / "zz" / "veloma1.tbl", kOtherChars);
    WriteFile(package / "sets" / "zz" / "veloma2.tbl", kOtherSequences);
    return command;
  }

  fs::path root_;
  fs::path builtModule_;
  fs::path command_;
};

TEST_F(UseTest, ACopyAnswersWithItsSetWhileTheOriginalKeepsItsOwn) {
  const Outcome tables = Veloma({"use", "default", "--plugin", Utf8(module())});
  ASSERT_EQ(tables.status, 0) << tables.err;
  const Outcome copy = Veloma({"use", "uk", "--as", "veloma_uk", "--plugin", Utf8(module())});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_NE(copy.out.find("restart"), std::string::npos) << copy.out;

  const fs::path copied = folder() / ("veloma_uk" + extension());
  EXPECT_EQ(ReadFile(copied), ReadFile(module()));
  EXPECT_EQ(Field4(copied, "Житомир"), "Zhytomyr");
  EXPECT_EQ(Field4(module(), "Житомир"), "Zhitomir");
}

TEST_F(UseTest, ListsEverySetWithTheEntriesTheReadersTake) {
  const fs::path command = Package();
  const Outcome run = Run(command, {"use", "--list"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Code     Language  System       Characters  Sequences\n"
            "default  all       Veloma                2          1\n"
            "zz       Testish   Test system           3          2\n");

  // A build lists the source tree's sets, the default first.
  const Outcome built = Veloma({"use", "--list"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.out.find("\ndefault "), std::string::npos) << built.out;
  EXPECT_NE(built.out.find("\nuk "), std::string::npos) << built.out;
}

TEST_F(UseTest, WritesTheSetAsThePluginsTablesAndBacksUpOnlyEditedOnes) {
  const fs::path command = Package();
  const fs::path package = command.parent_path();
  const fs::path chars = package / "veloma1.tbl";
  const fs::path sequences = package / "veloma2.tbl";
  WriteFile(chars, "my own edit");

  // Without --plugin: the module beside the command.
  const Outcome first = Run(command, {"use", "zz"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("restart"), std::string::npos) << first.out;
  EXPECT_EQ(ReadFile(chars), kOtherChars);
  EXPECT_EQ(ReadFile(sequences), kOtherSequences);
  EXPECT_EQ(ReadFile(package / "veloma1.tbl.bak"), "my own edit");
  EXPECT_FALSE(fs::exists(package / "veloma2.tbl.bak"));

  // A delivered set's files need no backup.
  const Outcome second = Run(command, {"use", "default"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(ReadFile(chars), kDefaultChars);
  EXPECT_EQ(ReadFile(sequences), kDefaultSequences);
  EXPECT_FALSE(fs::exists(package / "veloma1.tbl.bak.1"));

  // A backup is never replaced.
  WriteFile(chars, "a second edit");
  const Outcome third = Run(command, {"use", "zz"});
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(ReadFile(package / "veloma1.tbl.bak"), "my own edit");
  EXPECT_EQ(ReadFile(package / "veloma1.tbl.bak.1"), "a second edit");

  const auto before = Snapshot(package);
  const Outcome again = Run(command, {"use", "zz"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("already"), std::string::npos) << again.out;
  EXPECT_EQ(Snapshot(package), before);
}

TEST_F(UseTest, NamesTheTablesAfterThePlugin) {
  const fs::path command = Package();
  const fs::path dotted = folder() / ("a.b" + extension());
  fs::rename(module(), dotted);
  const Outcome run = Run(command, {"use", "zz", "--plugin", Utf8(dotted)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(folder() / "a.b1.tbl"), kOtherChars);
  EXPECT_EQ(ReadFile(folder() / "a.b2.tbl"), kOtherSequences);

  const Outcome copy = Run(command, {"use", "default", "--plugin", Utf8(dotted), "--as", "c.d"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(ReadFile(folder() / ("c.d" + extension())), ReadFile(dotted));
  EXPECT_EQ(ReadFile(folder() / "c.d1.tbl"), kDefaultChars);
  EXPECT_EQ(ReadFile(folder() / "c.d2.tbl"), kDefaultSequences);
}

TEST_F(UseTest, ACopyTakesTheOtherPluginOfThePairAlong) {
  const fs::path command = Package();
  const std::string other = extension() == ".wdx" ? ".wdx64" : ".wdx";
  WriteFile(folder() / ("veloma" + other), "the other plug-in");
  const Outcome run = Run(command, {"use", "zz", "--plugin", Utf8(module()), "--as", "mine"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(folder() / ("mine" + extension())), ReadFile(module()));
  EXPECT_EQ(ReadFile(folder() / ("mine" + other)), "the other plug-in");
  EXPECT_EQ(ReadFile(folder() / "mine1.tbl"), kOtherChars);
}

TEST_F(UseTest, RefusesAndChangesNothing) {
  const fs::path command = Package();
  WriteFile(folder() / "veloma1.tbl", "the tables in use");
  WriteFile(folder() / ("veloma" + std::string(extension() == ".wdx" ? ".wdx64" : ".wdx")),
            "the other plug-in");
  WriteFile(folder() / "taken1.tbl", "taken");
  WriteFile(folder() / "half.wdx", "taken");
  WriteFile(folder() / "a file", "not a folder");
  const std::string plugin = Utf8(module());
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"use", "zz", "--as", "taken"}, "taken1.tbl: exists already"},
      {{"use", "zz", "--as", "veloma"}, "exists already"},
      {{"use", "zz", "--as", "half"}, "half.wdx: exists already"},
      {{"use", "zz", "--as", "a/b"}, "path separator"},
      {{"use", "zz", "--as", "a\\b"}, "path separator"},
      {{"use", "zz", "--as", "CON"}, "reserved device name"},
      {{"use", "zz", "--as", "nul.txt"}, "reserved device name"},
      {{"use", "zz", "--as", "COM"}, "reserved device name \"COM1.tbl\""},
      {{"use", "zz", "--as", "name."}, "end in a dot"},
      {{"use", "zz", "--as", "a:b"}, "\":\""},
      {{"use", "zz", "--as", ""}, "empty"},
      {{"use", "xx"}, "no set \"xx\"; the sets are default, zz"},
      {{"use", "xx", "--as", "fine"}, "no set \"xx\""},
  };
  const auto before = Snapshot(folder());
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--plugin", plugin});
    std::string shown;
    for (const std::string& argument : arguments) shown += " '" + argument + "'";
    SCOPED_TRACE("veloma" + shown);
    const Outcome run = Run(command, arguments);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder()), before);
  }

  const std::vector<std::pair<fs::path, std::string>> plugins = {
      {folder() / "missing.wdx64", "missing.wdx64: no such plug-in"},
      {root_ / "a file" / "veloma.wdx64", "no such plug-in"},
      {folder(), "no such plug-in"},
  };
  for (const auto& [missing, said] : plugins) {
    for (const std::vector<std::string>& arguments : kBothWays) {
      std::vector<std::string> given = arguments;
      given.insert(given.end(), {"--plugin", Utf8(missing)});
      SCOPED_TRACE(Utf8(missing));
      const Outcome run = Run(command, given);
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
      EXPECT_EQ(Snapshot(folder()), before);
    }
  }
}

TEST_F(UseTest, RefusesATableThatIsNotAFile) {
  const fs::path command = Package();
  WriteFile(folder() / "veloma1.tbl", "the tables in use");
  fs::create_directories(folder() / "veloma2.tbl");
  const auto before = Snapshot(folder());
  const Outcome run = Run(command, {"use", "zz", "--plugin", Utf8(module())});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("veloma2.tbl: is not a file"), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(folder()), before);
}

TEST_F(UseTest, LeavesAFolderItCannotWriteAsItWas) {
  const fs::path command = Package();
  WriteFile(folder() / "veloma1.tbl", "the tables in use");
  fs::permissions(folder(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    std::ofstream probe(folder() / "probe");
    if (probe) {
      probe.close();
      fs::remove(folder() / "probe");
      GTEST_SKIP() << "a read-only folder is still writable here (run as root, or under Wine)";
    }
  }
  const auto before = Snapshot(folder());
  for (const std::vector<std::string>& arguments : kBothWays) {
    std::vector<std::string> given = arguments;
    given.insert(given.end(), {"--plugin", Utf8(module())});
    const Outcome run = Run(command, given);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder()), before);
  }
}

TEST_F(UseTest, NamesABrokenIndexOrAnIncompleteSet) {
  const fs::path command = Package();
  const fs::path sets = command.parent_path() / "sets";
  fs::remove(sets / "zz" / "veloma2.tbl");
  const auto before = Snapshot(folder());
  const Outcome listed = Run(command, {"use", "--list"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.out.find("zz       Testish   Test system           3    missing"),
            std::string::npos)
      << listed.out;
  const Outcome chosen = Run(command, {"use", "zz", "--plugin", Utf8(module())});
  EXPECT_EQ(chosen.status, 1);
  EXPECT_NE(chosen.err.find("the set zz is incomplete"), std::string::npos) << chosen.err;
  EXPECT_EQ(Snapshot(folder()), before);

  for (const char* line : {"../up\tUp\tUp", "zz\tno system", "default\tagain\tAgain"}) {
    WriteFile(sets / "sets.tsv",
              std::string("# code\tlanguage\tsystem\ndefault\tall\tVeloma\n") + line + "\n");
    SCOPED_TRACE(line);
    const Outcome run = Run(command, {"use", "default", "--plugin", Utf8(module())});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sets.tsv:3: not a set"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder()), before);
  }
}

TEST_F(UseTest, AnswersUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {{"use", "--help"}, 0, "--as"},
      {{"use"}, 2, "give a SET, or --list"},
      {{"use", "--list", "uk"}, 2, "excludes"},
      {{"use", "--list", "--as", "x"}, 2, "excludes"},
  };
  for (const Case& c : cases) {
    const Outcome run = Veloma(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
  }
}

}  // namespace
}  // namespace veloma::testing
