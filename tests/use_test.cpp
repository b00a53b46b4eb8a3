// `veloma use` end to end: the command started as a program on a copy of the
// module in a temporary folder, with the source tree's sets (a build) or a
// small set index beside a copy of the command (a package).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "platform/program.h"
#include "platform/test_services.h"

namespace veloma::testing {
namespace {

// The two ways of writing: as the plug-in's tables, and as a copy of it.
const std::vector<std::vector<std::string>> kBothWays = {{"use", "zz"},
                                                         {"use", "zz", "--as", "new"}};

// The sets of the small index beside a copy of the command: a default and
// one other, with tables whose entry counts differ.
const std::string kDefaultChars = Utf16Bytes("\r\nж=zh\r\nи=i\r\n");
// The first line of each table is left empty and counts as no entry, so this table has one
// sequence and the one above it two characters.
const std::string kDefaultSequences = Utf16Bytes("\r\nжи=zhi\r\n");
// The letter и stands here twice with different values, and both lines count: the list is expected
// to show 3 characters for zz. No line is shared with the default set, so a table's content tells
// which set it came from.
const std::string kOtherChars = Utf16Bytes("\r\nж=Z\r\nи=y\r\nи=Y\r\n");
const std::string kOtherSequences = Utf16Bytes("\r\nжи=ZY\r\nий=YJ\r\n");

// A temporary folder holding `module/` with a copy of the built module.
class UseTest : public CommandFixture {
 protected:
  UseTest() : CommandFixture("use") {}
  void TearDown() override {
    // LeavesAFolderItCannotWriteAsItWas takes the write permission from this folder. On POSIX
    // nothing in such a folder can be removed, so the permission comes back before the base class
    // has its turn. The error code keeps a failure here from throwing out of the teardown.
    std::error_code ignored;
    fs::permissions(root_ / "module", fs::perms::owner_all, fs::perm_options::add, ignored);
    CommandFixture::TearDown();
  }

  fs::path folder() const { return root_ / "module"; }
  // The extension depends on which module was built, .wdx or .wdx64, so expected file names are
  // put together with it and not written out.
  std::string extension() const { return Utf8(builtModule_.extension()); }

  // Takes the program to start, so that a test can run the copy made by Package(), which knows
  // just the two small sets. Veloma() serves the tests that need the sets of the source tree, such
  // as uk.
  Outcome Run(const fs::path& program, const std::vector<std::string>& arguments) {
    return VelomaIn(root_, arguments, program);
  }

  // Field 4 of `name` as the plug-in `plugin` gives it.
  std::string Field4(const fs::path& plugin, const std::string& name) {
    // The output is a heading line and then the row for the name, with the asked field in the last
    // column. A row "x\ty\tZhytomyr\n" gives "Zhytomyr".
    const Outcome run = Veloma({"fields", "--module", Utf8(plugin), "--format", "tsv", name});
    EXPECT_EQ(run.status, 0) << run.err;
    // Without any newline, find gives npos and npos + 1 wraps to 0, so the whole output is taken
    // as the row and substr cannot throw.
    const std::string row = run.out.substr(run.out.find('\n') + 1);
    const size_t last = row.rfind('\t');
    // A row without a tab gives an empty string, which fails the caller's comparison instead of
    // reading out of range. If the closing newline is absent, the count is huge and substr stops
    // at the end of the row.
    return last == std::string::npos ? "" : row.substr(last + 1, row.find('\n') - last - 1);
  }

  // A package's layout: the command, the module and the sets side by side in
  // `package/`. Returns the command's copy.
  fs::path Package() {
    // This folder lies beside `module/`, not in it, so a snapshot of folder() does not see the
    // package. Tests that work on the module in folder() must name it with --plugin, or the
    // command takes the one in here.
    const fs::path package = root_ / "package";
    fs::create_directories(package / "sets" / "default");
    fs::create_directories(package / "sets" / "zz");
    const fs::path command = package / Program().filename();
    fs::copy_file(Program(), command);
    // The copy is called veloma.wdx64 whatever extension the built module has; the list of known
    // names in the stop test relies on that.
    fs::copy_file(builtModule_, package / "veloma.wdx64");
    // The default row has three columns and the zz row four, so both lengths have to be read as a
    // set.
    WriteFile(package / "sets" / "sets.tsv",
              "# code\tlanguage\tsystem\r\ndefault\tall\tVeloma\r\nzz\tTestish\tTest "
              "system\t0400-052F\r\n");
    WriteFile(package / "sets" / "default" / "veloma1.tbl", kDefaultChars);
    WriteFile(package / "sets" / "default" / "veloma2.tbl", kDefaultSequences);
    WriteFile(package / "sets" / "zz" / "veloma1.tbl", kOtherChars);
    WriteFile(package / "sets" / "zz" / "veloma2.tbl", kOtherSequences);
    return command;
  }

  // The names in `folder` that are none of `known`: temporaries left behind.
  static std::vector<std::string> Others(const fs::path& folder,
                                         const std::vector<std::string>& known) {
    std::vector<std::string> others;
    // Snapshot names the entries of subfolders too, with a slash between the parts, and the
    // folders themselves. `known` must therefore hold "sets" and "sets/zz" as well as
    // "sets/zz/veloma1.tbl".
    for (const auto& [name, content] : Snapshot(folder)) {
      if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
  }
};

// A process id that names no running process here.
uint64_t EndedProcess() {
  // Counts up from here to the first id that no process has, so the result does not rest on this
  // number being free.
  uint64_t id = 4000000;
  while (platform::ProcessRunning(id)) ++id;
  return id;
}

TEST_F(UseTest, ACopyAnswersWithItsSetWhileTheOriginalKeepsItsOwn) {
  // The original gets its own tables first, so that the two plug-ins answer from different sets:
  // default writes the name as Zhitomir, uk as Zhytomyr. Had the copy's run touched the original's
  // tables, the last check would see the uk spelling.
  const Outcome tables = Veloma({"use", "default", "--plugin", Utf8(module())});
  ASSERT_EQ(tables.status, 0) << tables.err;
  const Outcome copy = Veloma({"use", "uk", "--as", "veloma_uk", "--plugin", Utf8(module())});
  ASSERT_EQ(copy.status, 0) << copy.err;
  EXPECT_NE(copy.out.find("restart"), std::string::npos) << copy.out;

  const fs::path copied = folder() / ("veloma_uk" + extension());
  // The plug-in is copied byte for byte; what makes it answer differently are the tables named
  // after it.
  EXPECT_EQ(ReadFile(copied), ReadFile(module()));
  EXPECT_EQ(Field4(copied, "Житомир"), "Zhytomyr");
  EXPECT_EQ(Field4(module(), "Житомир"), "Zhitomir");
}

// A plug-in deeper than the 260 units of an ordinary Windows path, in
// folders named in several scripts: its tables, a backup and a copy are
// written there, and every message shows the ordinary form of the paths.
TEST_F(UseTest, WritesBesideAPluginDeeperThanAnOrdinaryWindowsPath) {
  // The path is built level by level because create_directory makes just the last folder of a
  // path. A failed level ends the test at once, as nothing after it could work.
  fs::path folder = root_ / "deep";
  ASSERT_TRUE(fs::create_directory(platform::SystemPath(folder)));
  const char* names[] = {"папка-папка-папка", "αλφα-αλφα-αλφα", "ののののののの"};
  for (int level = 0; level < 24; ++level) {
    // The number keeps the names apart and the remainder changes the script at each level. The
    // first two names come eight times each, which alone gives 8 * 17 + 8 * 14 = 248 characters
    // before digits, separators and the third name.
    folder /= P(std::string(names[level % 3]) + std::to_string(level));
    ASSERT_TRUE(fs::create_directory(platform::SystemPath(folder))) << Utf8(folder);
  }
  // native() counts UTF-16 units on Windows and bytes on POSIX systems, so on Windows this bound
  // is well beyond the 260 units.
  ASSERT_GT(folder.native().size(), 400u);
  const fs::path plugin = folder / builtModule_.filename();
  WriteFile(plugin, ReadFile(builtModule_));
  // Shows that the fixture's own reading and writing reach this depth, so that a later failure
  // points to the command.
  ASSERT_EQ(ReadFile(plugin), ReadFile(builtModule_));
  WriteFile(folder / "veloma1.tbl", "my own edit");

  const Outcome tables = Veloma({"use", "uk", "--plugin", Utf8(plugin)});
  EXPECT_EQ(tables.status, 0) << tables.err;
  EXPECT_NE(tables.out.find("wrote " + Utf8(folder / "veloma1.tbl") + "\n"), std::string::npos)
      << tables.out;
  EXPECT_EQ(ReadFile(folder / "veloma1.tbl.bak"), "my own edit");
  EXPECT_EQ(Field4(plugin, "Житомир"), "Zhytomyr");

  // The tables in place are now those of the uk set, unedited, so this run makes no second backup;
  // the list of entries below would show a veloma1.tbl.bak.1.
  const Outcome back = Veloma({"use", "default", "--plugin", Utf8(plugin)});
  EXPECT_EQ(back.status, 0) << back.err;
  const Outcome copy = Veloma({"use", "uk", "--as", "veloma_uk", "--plugin", Utf8(plugin)});
  EXPECT_EQ(copy.status, 0) << copy.err;
  const fs::path copied = folder / ("veloma_uk" + extension());
  EXPECT_EQ(ReadFile(copied), ReadFile(plugin));
  EXPECT_EQ(Field4(copied, "Житомир"), "Zhytomyr");
  EXPECT_EQ(Field4(plugin, "Житомир"), "Zhitomir");

  for (const Outcome* run : {&tables, &back, &copy}) {
    // The literal stands for \\?\, the prefix of extended-length paths on Windows, which must not
    // reach the user in either stream.
    EXPECT_EQ((run->out + run->err).find("\\\\?\\"), std::string::npos) << run->out;
  }
  // No temporary file is left behind.
  std::vector<std::string> entries;
  for (const auto& [name, content] : Snapshot(folder)) entries.push_back(name);
  // The names stand in byte order, with the dot before the digit and the digit before the
  // underscore, and must match the order of the snapshot. There is no veloma2.tbl.bak because no
  // second table existed before the first run.
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "veloma" + extension(), "veloma1.tbl", "veloma1.tbl.bak", "veloma2.tbl",
                         "veloma_uk" + extension(), "veloma_uk1.tbl", "veloma_uk2.tbl"}));
}

TEST_F(UseTest, ListsEverySetWithTheEntriesTheReadersTake) {
  const fs::path command = Package();
  const Outcome run = Run(command, {"use", "--list"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The whole output is compared, column widths included, so a change to the small index or its
  // tables has to be carried over here. The counts are those of kDefaultChars, kDefaultSequences,
  // kOtherChars and kOtherSequences.
  EXPECT_EQ(run.out,
            "Code     Language  System       Characters  Sequences\n"
            "default  all       Veloma                2          1\n"
            "zz       Testish   Test system           3          2\n");

  // A build lists the source tree's sets, the default first.
  const Outcome built = Veloma({"use", "--list"});
  EXPECT_EQ(built.status, 0) << built.err;
  // The newline before the code and the space after it tie the match to the first column, so the
  // same letters elsewhere in the list do not count.
  EXPECT_NE(built.out.find("\ndefault "), std::string::npos) << built.out;
  EXPECT_NE(built.out.find("\nuk "), std::string::npos) << built.out;
}

TEST_F(UseTest, WritesTheSetAsThePluginsTablesAndBacksUpOnlyEditedOnes) {
  const fs::path command = Package();
  const fs::path package = command.parent_path();
  const fs::path chars = package / "veloma1.tbl";
  const fs::path sequences = package / "veloma2.tbl";
  // Just the first table exists, with content that belongs to no set. The runs below build on each
  // other: each starts from the tables the one before it left, so their order matters.
  WriteFile(chars, "my own edit");

  // Without --plugin: the module beside the command.
  const Outcome first = Run(command, {"use", "zz"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("restart"), std::string::npos) << first.out;
  EXPECT_EQ(ReadFile(chars), kOtherChars);
  EXPECT_EQ(ReadFile(sequences), kOtherSequences);
  EXPECT_EQ(ReadFile(package / "veloma1.tbl.bak"), "my own edit");
  // There was no second table to replace, hence nothing to keep.
  EXPECT_FALSE(fs::exists(package / "veloma2.tbl.bak"));

  // A delivered set's files need no backup.
  const Outcome second = Run(command, {"use", "default"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(ReadFile(chars), kDefaultChars);
  EXPECT_EQ(ReadFile(sequences), kDefaultSequences);
  // The tables replaced here held the zz set unchanged, which can be had again from the sets
  // folder. The backup of the first run still has its name, so a needless one would turn up as
  // .bak.1.
  EXPECT_FALSE(fs::exists(package / "veloma1.tbl.bak.1"));

  // A backup is never replaced.
  WriteFile(chars, "a second edit");
  const Outcome third = Run(command, {"use", "zz"});
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(ReadFile(package / "veloma1.tbl.bak"), "my own edit");
  // With .bak taken, the new backup goes to the next name, and both edits survive.
  EXPECT_EQ(ReadFile(package / "veloma1.tbl.bak.1"), "a second edit");

  const auto before = Snapshot(package);
  const Outcome again = Run(command, {"use", "zz"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("already"), std::string::npos) << again.out;
  // A snapshot holds names and contents, so this also rules out a new backup or a temporary left
  // in the folder.
  EXPECT_EQ(Snapshot(package), before);
}

TEST_F(UseTest, NamesTheTablesAfterThePlugin) {
  const fs::path command = Package();
  // Just the last extension may be cut off to find the tables' names: a.b.wdx64 gives a.b1.tbl,
  // while a cut at the first dot would give a1.tbl. After the rename module() names no file, so
  // the test goes on with `dotted`.
  const fs::path dotted = folder() / ("a.b" + extension());
  fs::rename(module(), dotted);
  const Outcome run = Run(command, {"use", "zz", "--plugin", Utf8(dotted)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(folder() / "a.b1.tbl"), kOtherChars);
  EXPECT_EQ(ReadFile(folder() / "a.b2.tbl"), kOtherSequences);

  // The dot in the new name is part of it and no extension: the copy is c.d with the plug-in's
  // extension added.
  const Outcome copy = Run(command, {"use", "default", "--plugin", Utf8(dotted), "--as", "c.d"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(ReadFile(folder() / ("c.d" + extension())), ReadFile(dotted));
  EXPECT_EQ(ReadFile(folder() / "c.d1.tbl"), kDefaultChars);
  EXPECT_EQ(ReadFile(folder() / "c.d2.tbl"), kDefaultSequences);
}

TEST_F(UseTest, ACopyTakesTheOtherPluginOfThePairAlong) {
  const fs::path command = Package();
  // The pair is .wdx and .wdx64; whichever was built, the other is put beside it as plain text.
  // The text has to arrive in the copy unchanged, so the command must not depend on that file
  // being a real module.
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
  // With both plug-ins of the pair present, a copy needs both file names free. So half.wdx stands
  // in the way of the name "half" under either build.
  WriteFile(folder() / ("veloma" + std::string(extension() == ".wdx" ? ".wdx64" : ".wdx")),
            "the other plug-in");
  // The plug-in's own name would be free here; the table that would go with it is not.
  WriteFile(folder() / "taken1.tbl", "taken");
  WriteFile(folder() / "half.wdx", "taken");
  WriteFile(folder() / "a file", "not a folder");
  const std::string plugin = Utf8(module());
  // `said` is a part of the expected message. Reserved names are refused with an extension too, as
  // in nul.txt, and for each file to be written: COM is no device name, but its first table would
  // be COM1.tbl. Both kinds of slash are refused on every platform.
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  // clang-format off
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
  // clang-format on
  const auto before = Snapshot(folder());
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--plugin", plugin});
    std::string shown;
    // The quotes keep an empty argument visible in the trace, as ''.
    for (const std::string& argument : arguments) shown += " '" + argument + "'";
    SCOPED_TRACE("veloma" + shown);
    const Outcome run = Run(command, arguments);
    // Status 1 stands for a run that was refused or failed; wrong usage gives 2, as
    // AnswersUsageErrors shows.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // Compared after each case, so that a change is reported under the arguments that caused it.
    EXPECT_EQ(Snapshot(folder()), before);
  }

  // clang-format off
  const std::vector<std::pair<fs::path, std::string>> plugins = {
      {folder() / "missing.wdx64", "missing.wdx64: no such plug-in"},
      {root_ / "a file" / "veloma.wdx64", "no such plug-in"},
      {folder(), "no such plug-in"},
  };
  // clang-format on
  for (const auto& [missing, said] : plugins) {
    // The plug-in has to be checked whether its tables are replaced or a copy of it is made. The
    // last of the paths exists but is a folder, which is no plug-in either.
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
  // The obstacle is at the second table while the first could be replaced. An unchanged snapshot
  // shows that both targets are looked at before either is written.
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
  // Reading stays allowed, which the snapshots need. TearDown gives the permission back, also when
  // the test is skipped below.
  fs::permissions(folder(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    // Tries what the command will try, since permission bits do not bind every user. The stream is
    // closed before the removal, as Windows does not remove a file that is open this way.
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
  // The damaged set keeps its row, with "missing" in place of the count, and the status alone
  // marks the list as failed.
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

// Stops runs at random moments, by every kind of stop: a stop request waits
// until both tables are in place, so the plug-in has one whole set or the
// other and no temporary is left; a run killed outright may leave the first
// table of the new set beside the second of the old and its temporaries,
// and the same command again mends both. Windows ends a program outright
// whatever the kind.
TEST_F(UseTest, AStoppedRunLeavesOneWholeSetAndNoTemporaries) {
  const char* roundsText = std::getenv("VELOMA_TEST_STOP_ROUNDS");
  // The variable counts groups of four: unset gives 4 * 16 = 64 rounds and "3" gives 12. Text that
  // is no number reads as 0 and skips the test.
  const int rounds = 4 * (roundsText != nullptr ? std::atoi(roundsText) : 16);
  if (rounds <= 0) GTEST_SKIP() << "VELOMA_TEST_STOP_ROUNDS is 0";
  const char* kindsText = std::getenv("VELOMA_TEST_STOP_KINDS");
  // Limits the kinds drawn below to the first ones of StopKind; a value out of range is brought to
  // 1 or 4, so the remainder is never taken by 0.
  const int kinds = std::clamp(kindsText != nullptr ? std::atoi(kindsText) : 4, 1, 4);
  const fs::path command = Package();
  const fs::path package = command.parent_path();
  const std::vector<std::string> known = {Utf8(command.filename()),
                                          "veloma.wdx64",
                                          "veloma1.tbl",
                                          "veloma2.tbl",
                                          "sets",
                                          "sets/sets.tsv",
                                          "sets/default",
                                          "sets/default/veloma1.tbl",
                                          "sets/default/veloma2.tbl",
                                          "sets/zz",
                                          "sets/zz/veloma1.tbl",
                                          "sets/zz/veloma2.tbl"};
  struct Pair {
    const char* code;
    std::string chars;
    std::string sequences;
  };
  // Tables of a few megabytes, as the delivered ones are: writing them takes
  // long enough for stops to fall within it.
  std::string filler;
  // The lines have 5 to 9 characters before encoding, about 989,000 in all, which is nearly 2 MB
  // in UTF-16. Both sets get the same filler and differ in their first lines, enough to tell a
  // mixed pair.
  for (int line = 0; line < 100000; ++line) {
    filler += Utf16Bytes("ab=" + std::to_string(line) + "\r\n");
  }
  const Pair sets[] = {{"default", kDefaultChars + filler, kDefaultSequences + filler},
                       {"zz", kOtherChars + filler, kOtherSequences + filler}};
  for (const Pair& set : sets) {
    // The delivered sets themselves are replaced, so the tables in place always match one of them
    // and no run makes a backup, which Others would report.
    WriteFile(package / "sets" / set.code / "veloma1.tbl", set.chars);
    WriteFile(package / "sets" / set.code / "veloma2.tbl", set.sequences);
  }
  // Stops fall anywhere in a run, however long one takes here (under Wine or
  // a sanitizer, much longer).
  const auto start = std::chrono::steady_clock::now();
  // Puts the default set in place, which round 0 takes as its old state, and measures how long a
  // whole run takes.
  const Outcome first = Run(command, {"use", "default"});
  ASSERT_EQ(first.status, 0) << first.err;
  // At least a millisecond, so that the remainder below never divides by 0 and the delays still
  // vary if a run is very quick.
  const auto span = std::max<int64_t>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
  std::mt19937 random(std::random_device{}());
  int whole = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Round 0 goes from default to zz, round 1 back, and so on. This holds because each round ends
    // with a full run that puts `after` in place.
    const Pair& before = sets[round % 2];
    const Pair& after = sets[(round + 1) % 2];
    platform::StartedProgram started;
    std::string why;
    // The output files go to root_, outside the package, where they cannot be taken for leftovers.
    ASSERT_TRUE(platform::StartProgram(command, {"use", after.code}, root_, root_ / "out.txt",
                                       root_ / "err.txt", &started, &why))
        << why;
    // The delay runs from 0 to just under the measured time, so a stop may come before the first
    // write, within it or near the end.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
    const auto kind = static_cast<platform::StopKind>(random() % kinds);
    platform::StopProgram(started, kind);
    // The tables may still change until the program has ended, so they are read after this.
    platform::WaitForProgram(&started, &why);

    const std::string chars = ReadFile(package / "veloma1.tbl");
    const std::string sequences = ReadFile(package / "veloma2.tbl");
    const bool old = chars == before.chars && sequences == before.sequences;
    const bool done = chars == after.chars && sequences == after.sequences;
    if (kind != platform::StopKind::Kill && !kWindows) {
      EXPECT_TRUE(old || done) << "a mixed pair after a stop by signal";
      EXPECT_EQ(Others(package, known), std::vector<std::string>{}) << ReadFile(root_ / "err.txt");
    } else {
      // Ended outright: between the two renames at worst.
      EXPECT_TRUE(old || done || (chars == after.chars && sequences == before.sequences));
    }
    whole += old || done;
    // Finishes what the stop cut short, and must also clear away the temporaries of a killed run,
    // as the last check of the round asks.
    const Outcome again = Run(command, {"use", after.code});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(package / "veloma1.tbl"), after.chars);
    EXPECT_EQ(ReadFile(package / "veloma2.tbl"), after.sequences);
    EXPECT_EQ(Others(package, known), std::vector<std::string>{}) << again.out;
  }
  EXPECT_GT(whole, 0);
}

// A run ended outright leaves its temporaries; the next run in the folder
// removes those of ended processes, and only those.
TEST_F(UseTest, RemovesTheTemporariesOfARunThatWasEnded) {
  const fs::path command = Package();
  const std::string ended = std::to_string(EndedProcess());
  // The test's own id is sure to belong to a running process, so a temporary with it must be
  // spared.
  const std::string running = std::to_string(platform::CurrentProcessId());
  const std::vector<std::string> stale = {".veloma-" + ended + "-00000000075bcd15.tmp",
                                          ".veloma-" + ended + "-1.tmp"};
  // Each name misses the pattern of the stale ones in one way: a process still running, a last
  // part that is no hexadecimal number, no last part, no leading dot, or another form of name
  // altogether.
  const std::vector<std::string> kept = {
      ".veloma-" + running + "-00000000075bcd15.tmp", ".veloma-" + ended + "-notours.tmp",
      ".veloma-" + ended + ".tmp", "veloma-" + ended + "-1.tmp", ".veloma1.tbl.123456789.tmp"};
  for (const std::string& name : stale) WriteFile(folder() / name, "half a table");
  for (const std::string& name : kept) WriteFile(folder() / name, "someone else's");
  for (const std::vector<std::string>& arguments : kBothWays) {
    std::vector<std::string> given = arguments;
    given.insert(given.end(), {"--plugin", Utf8(module())});
    const Outcome run = Run(command, given);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  for (const std::string& name : stale) {
    EXPECT_FALSE(fs::exists(folder() / name)) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_EQ(ReadFile(folder() / name), "someone else's") << name;
  }
  EXPECT_EQ(ReadFile(folder() / "veloma1.tbl"), kOtherChars);
  EXPECT_EQ(ReadFile(folder() / "new1.tbl"), kOtherChars);
}

// The temporaries' names are short whatever the name of the file they
// become: NAME may be as long as a file name allows with the longest
// extension after it.
TEST_F(UseTest, ACopyTakesANameAsLongAsTheFileNamesAllow) {
  const fs::path command = Package();
  // The longest extension has 6 characters, so the name gets 255 - 6 = 249. The plug-in's file
  // then has up to 255 and the tables 249 + 5 = 254; a temporary named after the whole file name
  // would not fit.
  const std::string name(255 - std::string(".wdx64").size(), 'n');
  const Outcome run = Run(command, {"use", "zz", "--plugin", Utf8(module()), "--as", name});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(folder() / (name + extension())), ReadFile(module()));
  EXPECT_EQ(ReadFile(folder() / (name + "1.tbl")), kOtherChars);
  EXPECT_EQ(ReadFile(folder() / (name + "2.tbl")), kOtherSequences);
  EXPECT_EQ(Others(folder(),
                   {"veloma" + extension(), name + extension(), name + "1.tbl", name + "2.tbl"}),
            std::vector<std::string>{});

  // Two characters more are needed to fail under either build. With .wdx, one more still fits: 250
  // + 5 = 255 for a table. Two more make 251 + 5 = 256.
  const Outcome longer =
      Run(command, {"use", "zz", "--plugin", Utf8(module()), "--as", name + "nn"});
  EXPECT_EQ(longer.status, 1);
  EXPECT_NE(longer.err.find("more than a file name can hold"), std::string::npos) << longer.err;
}

// A copy that a run ended outright left unfinished is finished by the same
// command: the files in place hold what it would write.
TEST_F(UseTest, ACopyLeftUnfinishedIsFinishedByTheSameCommand) {
  const fs::path command = Package();
  // The state of a copy cut short after its first table: the plug-in and mine1.tbl are complete
  // and mine2.tbl is absent.
  WriteFile(folder() / ("mine" + extension()), ReadFile(module()));
  WriteFile(folder() / "mine1.tbl", kOtherChars);
  const Outcome run = Run(command, {"use", "zz", "--plugin", Utf8(module()), "--as", "mine"});
  EXPECT_EQ(run.status, 0) << run.err;
  // A file that already holds the right bytes is passed over, so just the second table is reported
  // as written.
  EXPECT_EQ(run.out.find("wrote " + Utf8(folder() / "mine1.tbl")), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wrote " + Utf8(folder() / "mine2.tbl")), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(folder() / "mine2.tbl"), kOtherSequences);

  const Outcome again = Run(command, {"use", "zz", "--plugin", Utf8(module()), "--as", "mine"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("already; nothing is changed"), std::string::npos) << again.out;
  // Another set's tables are no part of this copy.
  const Outcome other =
      Run(command, {"use", "default", "--plugin", Utf8(module()), "--as", "mine"});
  // mine1.tbl holds the zz table, which is not what this run would write, so the name counts as
  // taken. Unlike a plug-in's own tables, those of an existing copy are not replaced through --as.
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("mine1.tbl: exists already"), std::string::npos) << other.err;
  EXPECT_EQ(ReadFile(folder() / "mine1.tbl"), kOtherChars);
}

TEST_F(UseTest, AnswersUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;
  };
  // clang-format off
  const Case cases[] = {
      {{"use", "--help"}, 0, "--as"},
      {{"use"}, 2, "give a SET, or --list"},
      {{"use", "--list", "uk"}, 2, "excludes"},
      {{"use", "--list", "--as", "x"}, 2, "excludes"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Outcome run = Veloma(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Both streams are searched together, since the help and the error messages need not go to the
    // same one.
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
  }
}

}  // namespace
}  // namespace veloma::testing
