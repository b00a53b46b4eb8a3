// The veloma command end to end: rename, rename --undo, and what a rename
// log promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "platform/program.h"
#include "platform/test_services.h"

namespace veloma::testing {
namespace {

// --- veloma rename ---

// The path of a log as a line of the command's output ends with it.
fs::path PathFromUndoLine(const std::string& rest) { return P(rest.substr(0, rest.find('\n'))); }

std::multiset<std::string> Contents(const std::map<std::string, std::string>& snapshot) {
  // Names are dropped and equal contents are counted one by one, so comparing the result before
  // and after a rename shows a lost or overwritten file whatever the entries are called now. A
  // plain set would miss the loss of one of two files with the same content.
  std::multiset<std::string> contents;
  for (const auto& [name, content] : snapshot) contents.insert(content);
  return contents;
}

// The lines of a log, each without its line break.
std::vector<std::string> LogLines(const fs::path& log) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(log));
  // A last line without a line break still comes back as a line, while a break at the very end
  // adds no empty one. "a\nb" and "a\nb\n" both give two lines, so a test that needs to know
  // whether the log ends in a break must read the text itself.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How many lines of a log end in `state`.
size_t Marks(const fs::path& log, std::string_view state) {
  const std::vector<std::string> lines = LogLines(log);
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(state); }));
}

// A dry run's plan as the run reports it.
std::string AsRun(std::string plan) {
  // The search starts from the front each time and ends because "renamed " does not contain "would
  // rename ". 13 is the length of "would rename " with its final space. The result can be compared
  // to a real run's output word for word, apart from the "log: " line that such a run prints
  // first.
  for (size_t at; (at = plan.find("would rename ")) != std::string::npos;) {
    plan.replace(at, 13, "renamed ");
  }
  return plan;
}

class RenameTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Each line of the table gives a letter and its replacement, so пир becomes pir and ки becomes
    // ki. A test that needs other letters calls Tables again and replaces this one.
    Tables(Utf16Bytes("\r\nп=p\r\nи=i\r\nр=r\r\nк=k\r\n"));
    folder_ = work() / "names";
    fs::create_directories(folder_ / P("пир"));
    // Two names that become one, a name whose new name is taken, and a folder
    // with content; each file's content tells it apart.
    WriteFile(folder_ / P("пир.txt"), "Cyrillic pir");
    // The first letter is a Latin p already and only the other two are Cyrillic, so this name and
    // the one above both turn into pir.txt.
    WriteFile(folder_ / P("pир.txt"), "mixed pir");
    WriteFile(folder_ / P("ки.txt"), "Cyrillic ki");
    // This name is taken before the run starts, so ки.txt has to become "ki (1).txt".
    WriteFile(folder_ / "ki.txt", "the ki that was there");
    WriteFile(folder_ / P("пир/ки.txt"), "inside");
    WriteFile(folder_ / "plain.txt", "unchanged");
  }
  fs::path folder_;
};

TEST_F(RenameTest, DryRunChangesNothing) {
  const auto before = Snapshot(folder_);
  const Outcome run =
      Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder_)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("would rename"), std::string::npos) << run.out;
  EXPECT_EQ(Snapshot(folder_), before);
  for (const auto& entry : fs::directory_iterator(work())) {
    EXPECT_FALSE(Utf8(entry.path().filename()).starts_with("veloma-rename-"))
        << "a dry run wrote a log";
  }
}

TEST_F(RenameTest, NumbersClashesLosesNothingAndUndoesExactly) {
  const auto before = Snapshot(folder_);
  const fs::path log = work() / "renames.tsv";
  const Outcome run =
      Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)});
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  const auto after = Snapshot(folder_);
  std::vector<std::string> names;
  for (const auto& [name, content] : after) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ki (1).txt", "ki.txt", "pir", "pir (1).txt",
                                             "pir.txt", "pir/ki.txt", "plain.txt"}));
  EXPECT_EQ(after.at("ki.txt"), "the ki that was there");
  EXPECT_EQ(after.at("ki (1).txt"), "Cyrillic ki");
  EXPECT_EQ(after.at("pir/ki.txt"), "inside");
  EXPECT_EQ(Contents(after), Contents(before));

  // The plan, then a mark per rename: the deepest first, old and new path.
  const std::string lines = ReadFile(log);
  EXPECT_EQ(Marks(log, "\tplanned"), 5u) << lines;
  EXPECT_EQ(Marks(log, "\trenamed"), 5u) << lines;
  EXPECT_TRUE(lines.starts_with(Utf8(folder_ / P("пир") / P("ки.txt")) + "\t")) << lines;

  const Outcome plan = Veloma({"rename", "--undo", Utf8(log), "--dry-run"});
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find("would restore"), std::string::npos) << plan.out;
  EXPECT_EQ(Snapshot(folder_), after);

  const Outcome undo = Veloma({"rename", "--undo", Utf8(log)});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(RenameTest, RenamesNothingWithoutALog) {
  const auto before = Snapshot(folder_);
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "no-such-folder" / "log.tsv"), "-r", Utf8(folder_)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("log.tsv: the log cannot be opened"), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(RenameTest, UndoLeavesAnEntryWhoseOldNameIsTakenAgain) {
  const fs::path log = work() / "renames.tsv";
  // The new name is "ki (1).txt", as ki.txt is taken. An assertion that stops the test is used
  // because nothing below means anything if this rename fails.
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  // Only the old name is occupied again; the renamed file is untouched. Undo could restore it only
  // by overwriting the newcomer, so it must report the clash, end with status 1 and leave both
  // files with their contents.
  WriteFile(folder_ / P("ки.txt"), "a newcomer");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log)});
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("exists already"), std::string::npos) << undo.err;
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "a newcomer");
  EXPECT_EQ(ReadFile(folder_ / "ki (1).txt"), "Cyrillic ki");
}

TEST_F(RenameTest, WritesTheLogInTheCurrentFolderByDefault) {
  // The command runs in work(); the log is the one file there of its name.
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), Utf8(folder_ / "ki.txt"),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  fs::path log;
  for (const auto& entry : fs::directory_iterator(work())) {
    if (Utf8(entry.path().filename()).starts_with("veloma-rename-")) log = entry.path();
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.extension(), ".tsv");
  const std::string record = ReadFile(log);
  EXPECT_TRUE(
      record.starts_with(Utf8(folder_ / P("ки.txt")) + "\t" + Utf8(folder_ / "ki (1).txt") + "\t"))
      << record;
  EXPECT_TRUE(record.ends_with("\trenamed\n")) << record;
  fs::remove(log);
}

TEST_F(RenameTest, RenamesALinkAsItselfAndNeverGoesIntoIt) {
  const fs::path outside = work() / "outside";
  fs::create_directories(outside);
  WriteFile(outside / P("пир.txt"), "outside");
  const fs::path links = work() / "links";
  fs::create_directories(links);
  std::error_code error;
  // The form with an error code does not throw, so that a system which forbids links leads to a
  // skipped test instead of a failure.
  fs::create_directory_symlink(outside, links / P("пик"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "links.tsv"), "-r", Utf8(links)});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // пик became pik and is still a link: the link's own name was changed. The file behind it keeps
  // its Cyrillic name, which shows that the walk with -r stopped at the link.
  EXPECT_TRUE(fs::is_symlink(links / "pik"));
  EXPECT_EQ(ReadFile(outside / P("пир.txt")), "outside");
  EXPECT_FALSE(fs::exists(outside / "pir.txt"));
}

TEST_F(RenameTest, RenamesOnlyTheContentOfTheCurrentFolder) {
  const Outcome plain = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "."});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("only with -r"), std::string::npos) << plain.err;
  const Outcome walked = Veloma(
      {"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder_ / P("пир") / ".")});
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_NE(walked.out.find("-> ki.txt"), std::string::npos) << walked.out;
  EXPECT_EQ(walked.out.find("-> pir\n"), std::string::npos) << walked.out;
}

TEST_F(CommandTest, RenameRefusesNamesATableBreaksAndGoesOn) {
  struct Case {
    const char* what;
    std::string table;
    std::string name;
    std::string said;
  };
  // clang-format off
  const Case cases[] = {
      {"a replacement with a separator", Utf16Bytes("\r\nп=a/b\r\nк=k\r\n"), "п.txt",
       "path separator"},
      {"a replacement with a backslash", Utf16Bytes("\r\nп=a\\b\r\nк=k\r\n"), "п.txt",
       "path separator"},
      {"a table that empties a name", Utf16Bytes("\r\nп=\r\nи=\r\nк=k\r\n"), "пи",
       "the name would be empty"},
      {"a replacement that makes a dot-dot", Utf16Bytes("\r\nп=.\r\nк=k\r\n"), "пп",
       "the name would be \"..\""},
      {"a replacement with a forbidden character", Utf16Bytes("\r\nп=?\r\nк=k\r\n"), "п.txt",
       "which a Windows file name cannot hold"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables(c.table);
    const fs::path folder = work() / "refused";
    fs::remove_all(folder);
    fs::create_directories(folder);
    WriteFile(folder / P(c.name), "kept");
    WriteFile(folder / P("к.txt"), "renamed");
    const fs::path log = work() / "refused.tsv";
    const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                                Utf8(folder / P(c.name)), Utf8(folder / P("к.txt"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(folder / P(c.name)), "kept");
    EXPECT_EQ(ReadFile(folder / "k.txt"), "renamed");
    fs::remove(log);
  }
}

TEST_F(CommandTest, RenameRefusesReservedDeviceNamesOnWindows) {
  Tables(Utf16Bytes("\r\nп=CON\r\n"));
  const fs::path folder = work() / "devices";
  fs::create_directories(folder);
  WriteFile(folder / P("п.txt"), "kept");
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(work() / "d.tsv"),
                              Utf8(folder / P("п.txt"))});
  if (kWindows) {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("reserved device name"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(folder / P("п.txt")), "kept");
  } else {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(folder / "CON.txt"), "kept");
  }
}

// --- What a rename log promises ---

TEST_F(RenameTest, UndoRenamesOnlyWhatTheRunRenamedAndLogsItself) {
  const fs::path log = work() / "renames.tsv";
  const auto before = Snapshot(folder_);
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)})
                .status,
            0);
  const auto after = Snapshot(folder_);
  // Another file now has the new name of one of them.
  WriteFile(folder_ / "another.tmp", "another file");
  fs::rename(folder_ / "another.tmp", folder_ / "ki (1).txt");

  const fs::path undoLog = work() / "undo.tsv";
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(undoLog)});
  EXPECT_EQ(undo.status, 1) << undo.out << undo.err;
  EXPECT_NE(undo.err.find("ki (1).txt is no longer the entry that was renamed"), std::string::npos)
      << undo.err;
  EXPECT_EQ(ReadFile(folder_ / "ki (1).txt"), "another file");
  EXPECT_FALSE(fs::exists(folder_ / P("ки.txt")));
  auto restored = before;
  restored.erase("ки.txt");
  restored["ki (1).txt"] = "another file";
  EXPECT_EQ(Snapshot(folder_), restored);

  // A second undo finds everything in place and does nothing.
  const Outcome again = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u2.tsv")});
  EXPECT_NE(again.out.find("in place already: 4 of 5 entries"), std::string::npos)
      << again.out << again.err;
  EXPECT_EQ(Snapshot(folder_), restored);
  EXPECT_FALSE(fs::exists(work() / "u2.tsv")) << "a log without a rename in it";

  // The undo's own log undoes the undo.
  EXPECT_EQ(Marks(undoLog, "\trenamed"), 4u);
  const Outcome redo = Veloma({"rename", "--undo", Utf8(undoLog), "--log", Utf8(work() / "r.tsv")});
  EXPECT_EQ(redo.status, 0) << redo.err;
  auto redone = after;
  redone["ki (1).txt"] = "another file";
  EXPECT_EQ(Snapshot(folder_), redone);
}

TEST_F(CommandTest, UndoRefusesWhatIsNoRenameLog) {
  fs::create_directories(work() / "a folder");
  WriteFile(work() / "empty.tsv", "");
  // The first line has a tab between two words, much like a record of two fields, so this case
  // checks that a tab alone does not make a line a record.
  WriteFile(work() / "notes.txt", "shopping\tlist\nmilk\n");
  struct Case {
    std::string log;
    std::string said;
  };
  // clang-format off
  const Case cases[] = {
      {Utf8(work() / "a folder"), "cannot be read as a rename log"},
      {Utf8(work() / "missing.tsv"), "cannot be read as a rename log"},
      {Utf8(work() / "empty.tsv"), "not a rename log: it holds no renames"},
      {Utf8(work() / "notes.txt"), "not a rename log: no line of it is a record"},
      {kWindows ? "NUL" : "/dev/null", "cannot be read as a rename log"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Outcome undo = Veloma({"rename", "--undo", c.log});
    EXPECT_EQ(undo.status, 1) << c.log;
    EXPECT_NE(undo.err.find(c.said), std::string::npos) << c.log << "\n" << undo.err;
  }
}

TEST_F(RenameTest, UndoTakesALogWithoutIdentitiesAndSaysSo) {
  const fs::path log = work() / "old.tsv";
  fs::rename(folder_ / P("пир.txt"), folder_ / "pir.txt");
  // A record of just the old and the new path, without identity or state. Undo takes it as a
  // rename that was made. It cannot check that the file is the same one, so it says so on the
  // error output but still ends with status 0.
  WriteFile(log, Utf8(folder_ / P("пир.txt")) + "\t" + Utf8(folder_ / "pir.txt") + "\n");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.err.find("without the identities"), std::string::npos) << undo.err;
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
}

// Each identity tells its form ("w:" a Windows volume and file ID, "i:" an
// inode and its birth time, "n:" an inode without one); a log of the
// version before, whose forms only the system that wrote them tells apart,
// is undone too.
TEST_F(RenameTest, UndoReadsTheIdentitiesOfThisVersionAndTheOneBefore) {
  const fs::path log = work() / "renames.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 2u);
  std::string older;
  for (const std::string& line : lines) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    std::string& identity = fields[2];
    if (kWindows) {
      ASSERT_TRUE(identity.starts_with("w:")) << line;
      identity = identity.substr(2);
    } else if (identity.starts_with("i:")) {
      const size_t colon = identity.find(':', 2);
      identity = identity.substr(2, colon - 2) + ":b" + identity.substr(colon + 1);
    } else {
      ASSERT_TRUE(identity.starts_with("n:")) << line;
      GTEST_SKIP() << "no birth times here, which the version before wrote";
    }
    older += fields[0] + "\t" + fields[1] + "\t" + identity + "\t" + fields[3] + "\n";
  }
  WriteFile(work() / "older.tsv", older);
  const Outcome undo =
      Veloma({"rename", "--undo", Utf8(work() / "older.tsv"), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.err, "");
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "Cyrillic ki");
}

TEST_F(RenameTest, UndoSettlesAnUnfinishedRecordByTheIdentity) {
  // A power cut after the rename of ки.txt, before its mark reached the
  // disk; and a record of an older version for plain.txt, written and never
  // made, last and unfinished.
  const fs::path log = work() / "renames.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("пир.txt")), Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].ends_with("\tplanned") && lines[1].ends_with("\tplanned")) << lines[0];
  platform::FileIdentity plain;
  ASSERT_TRUE(platform::IdentityOf(folder_ / "plain.txt", &plain));
  char identity[64];
  std::snprintf(identity, sizeof identity, "%llx:%llx",
                static_cast<unsigned long long>(plain.volume),
                static_cast<unsigned long long>(plain.file));
  WriteFile(log, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + Utf8(folder_ / "plain.txt") +
                     "\t" + Utf8(folder_ / "plain2.txt") + "\t" + identity + "\t");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_NE(undo.out.find("in place already: 1 of 3 entries"), std::string::npos) << undo.out;
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "Cyrillic ki");
  EXPECT_EQ(ReadFile(folder_ / "plain.txt"), "unchanged");

  // A run that appends to it starts on a line of its own.
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  const std::vector<std::string> appended = LogLines(log);
  ASSERT_EQ(appended.size(), 6u);
  EXPECT_TRUE(appended[3].ends_with(std::string("\t") + identity + "\t")) << appended[3];
  EXPECT_TRUE(appended[4].starts_with(Utf8(folder_ / P("ки.txt")) + "\t")) << appended[4];
}

TEST_F(RenameTest, NeverRenamesItsOwnLogNorTheFoldersHoldingIt) {
  const fs::path logFolder = folder_ / P("пир");
  const fs::path log = logFolder / P("журнал.tsv");
  // The first run creates the log inside the tree it renames, and the second finds it there as an
  // existing file. Both the folder пир and the log's own name contain letters of the table, so
  // without the rule they would be renamed under the run that is writing.
  for (int run = 0; run < 2; ++run) {
    const Outcome renamed = VelomaIn(logFolder, {"rename", "--module", ModuleOption(), "--log",
                                                 Utf8(P("журнал.tsv")), "-r", Utf8(folder_)});
    // Status 1 is accepted, since a run may report what it left alone. 2 stands for a wrong
    // command line and would mean that nothing was tried.
    EXPECT_NE(renamed.status, 2) << renamed.err;
    EXPECT_TRUE(fs::exists(log)) << "run " << run << "\n" << renamed.out << renamed.err;
  }
  EXPECT_TRUE(fs::is_directory(logFolder));
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_TRUE(fs::exists(folder_ / P("пир.txt")));
}

// Stops runs on a large tree at random moments, by every kind of signal, and
// checks that undo of the log gives the tree back exactly.
TEST_F(CommandTest, AStoppedRunIsUndoneExactly) {
  const char* roundsText = std::getenv("VELOMA_TEST_STOP_ROUNDS");
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 16;
  if (rounds <= 0) GTEST_SKIP() << "VELOMA_TEST_STOP_ROUNDS is 0";
  // The first kinds of platform::StopKind: interrupt, terminate, hang up, kill.
  const char* kindsText = std::getenv("VELOMA_TEST_STOP_KINDS");
  const int kinds = std::clamp(kindsText != nullptr ? std::atoi(kindsText) : 4, 1, 4);
  Tables(Utf16Bytes("\r\nп=p\r\nа=a\r\nк=k\r\nф=f\r\nй=j\r\nл=l\r\n"));
  const fs::path tree = work() / "tree";
  for (int folder = 0; folder < 24; ++folder) {
    const fs::path inner = tree / P("папка " + std::to_string(folder)) / P("пап");
    fs::create_directories(inner);
    for (int file = 0; file < 40; ++file) {
      WriteFile(inner.parent_path() / P("файл " + std::to_string(file)), std::to_string(file));
      WriteFile(inner / P("кафка " + std::to_string(file)), "inner " + std::to_string(file));
    }
  }
  const auto before = Snapshot(tree);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path log = work() / ("stopped-" + std::to_string(round) + ".tsv");
    platform::StartedProgram started;
    std::string why;
    ASSERT_TRUE(platform::StartProgram(
        Program(), {"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(tree)},
        work(), work() / "out.txt", work() / "err.txt", &started, &why))
        << why;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 100000));
    platform::StopProgram(started, static_cast<platform::StopKind>(random() % kinds));
    platform::WaitForProgram(&started, &why);
    if (!fs::exists(log) || fs::file_size(log) == 0) {
      EXPECT_EQ(Snapshot(tree), before) << "renames without a log";
      continue;
    }
    const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log",
                                 Utf8(work() / ("undo-" + std::to_string(round) + ".tsv"))});
    EXPECT_EQ(undo.status, 0) << ReadFile(log) << undo.err;
    ASSERT_EQ(Snapshot(tree), before) << ReadFile(log) << undo.err;
  }
}

TEST_F(RenameTest, AFailedLogWriteLeavesTheLogWholeAndTheRenameUndone) {
  if (kWindows) GTEST_SKIP() << "a file size limit of the shell";
  const fs::path log = work() / "limited.tsv";
  // Up to the limit of one block of 512 bytes, less than a record.
  const std::string earlier(480, 'x');
  WriteFile(log, earlier + "\n");
  const std::string command = "ulimit -f 1; exec \"$0\" \"$@\"";
  const Outcome run = VelomaIn(work(),
                               {"-c", command, Utf8(Program()), "rename", "--module",
                                ModuleOption(), "--log", Utf8(log), Utf8(folder_ / P("пир.txt"))},
                               "/bin/sh");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("the log cannot be written"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(log), earlier + "\n");
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
}

// --- New names ---

TEST_F(CommandTest, RefusesANewNameThatHidesTheFileOrLosesItsStem) {
  Tables(Utf16Bytes("\r\n♥=\r\nк=k\r\n"));
  const fs::path folder = work() / "stems";
  fs::create_directories(folder);
  for (const char* name : {"♥♥.png", "♥.png", ".♥к", "к♥.png", "♥"})
    WriteFile(folder / P(name), name);
  const Outcome run = Veloma(
      {"rename", "--module", ModuleOption(), "--log", Utf8(work() / "s.tsv"), "-r", Utf8(folder)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("♥♥.png: not renamed: the name would begin with a dot"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("♥.png: not renamed: the name would begin with a dot"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("the name would be empty"), std::string::npos) << run.err;
  std::map<std::string, std::string> expected{
      {"♥♥.png", "♥♥.png"}, {"♥.png", "♥.png"}, {".k", ".♥к"}, {"k.png", "к♥.png"}, {"♥", "♥"}};
  EXPECT_EQ(Snapshot(folder), expected);
}

TEST_F(CommandTest, TheDryRunPlansWhatTheRunDoes) {
  // A name that grows beyond what a file name holds, a hard link and a
  // plain rename; the plan and the run agree, and no log is left when
  // nothing could be renamed.
  Tables(Utf16Bytes("\r\nщ=" + std::string(kWindows ? 130 : 70, 'x') + "\r\nк=k\r\n"));
  const fs::path folder = work() / "plan";
  fs::create_directories(folder);
  WriteFile(folder / P("щщщщ.txt"), "long");
  const Outcome plan =
      Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder)});
  EXPECT_EQ(plan.status, 1);
  EXPECT_EQ(plan.out, "");
  EXPECT_NE(plan.err.find("more than a file name can hold"), std::string::npos) << plan.err;
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "plan.tsv"), "-r", Utf8(folder)});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, plan.err);
  EXPECT_FALSE(fs::exists(work() / "plan.tsv")) << "a log without a rename in it";

  // The only change is the letter case, and the new name is a hard link
  // to the same file (where names differ in case).
  fs::remove(folder / P("щщщщ.txt"));
  Tables(Utf16Bytes("\r\nK=k\r\n"));
  WriteFile(folder / "K.txt", "linked");
  std::error_code error;
  fs::create_hard_link(folder / "K.txt", folder / "k.txt", error);
  if (error) GTEST_SKIP() << "no hard links that differ in case here";
  const Outcome linkPlan =
      Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder)});
  const Outcome linkRun = Veloma({"rename", "--module", ModuleOption(), "--log",
                                  Utf8(work() / "plan.tsv"), "-r", Utf8(folder)});
  EXPECT_EQ(linkRun.status, 0) << linkRun.err;
  EXPECT_EQ("log: " + Utf8(work() / "plan.tsv") + "\n" + AsRun(linkPlan.out), linkRun.out);
}

TEST_F(CommandTest, ShowsControlCharactersInNamesEscaped) {
  if (kWindows) GTEST_SKIP() << "Windows names hold no line breaks";
  Tables(Utf16Bytes("\r\nп=a/b\r\n"));
  const fs::path folder = work() / "breaks";
  fs::create_directories(folder);
  WriteFile(folder / P("line\nп.txt"), "kept");
  const Outcome run =
      Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("line\\nп.txt: not renamed"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(CommandTest, RefusesANameWithAnUnpairedSurrogateAndGoesOn) {
  std::string table = Utf16Bytes("\r\nк=k\r\nп=");
  table += std::string("\x00\xD8", 2);  // a high surrogate alone
  table += Utf16Bytes("\r\n");
  Tables(table);
  const fs::path folder = work() / "surrogates";
  fs::create_directories(folder);
  WriteFile(folder / P("п.txt"), "kept");
  WriteFile(folder / P("к.txt"), "renamed");
  for (bool dryRun : {true, false}) {
    std::vector<std::string> arguments{
        "rename", "--module", ModuleOption(), "--log", Utf8(work() / "u.tsv"), "-r", Utf8(folder)};
    if (dryRun) arguments.push_back("--dry-run");
    const Outcome run = Veloma(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("unpaired surrogate U+D800"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(folder / P("п.txt")), "kept");
  EXPECT_EQ(ReadFile(folder / "k.txt"), "renamed");
}

// --- Paths as the system sees them ---

TEST_F(RenameTest, TrailingSeparatorsDoNotMakeTheFolderItselfAnEntry) {
  const fs::path inner = folder_ / P("пир");
  for (const char* given : {"./", "../", ".//", "."}) {
    const Outcome run =
        VelomaIn(inner, {"rename", "--module", ModuleOption(), "--dry-run", "-r", given});
    EXPECT_EQ(run.status, 0) << given << "\n" << run.err;
    EXPECT_EQ(run.out.find("-> pir\n"), std::string::npos) << given << "\n" << run.out;
    EXPECT_EQ(run.out.find("-> names"), std::string::npos) << given << "\n" << run.out;
    EXPECT_NE(run.out.find("-> ki.txt"), std::string::npos) << given << "\n" << run.out;
  }
  const Outcome named =
      VelomaIn(folder_, {"rename", "--module", ModuleOption(), "--dry-run", Utf8(P("пир/"))});
  EXPECT_NE(named.out.find("-> pir\n"), std::string::npos) << named.out << named.err;
}

TEST_F(RenameTest, ResolvesDotDotThroughALinkAsTheSystemDoes) {
  const fs::path elsewhere = work() / "elsewhere" / "inner";
  fs::create_directories(elsewhere);
  WriteFile(work() / "elsewhere" / P("ё.txt"), "the one the path names");
  WriteFile(folder_ / P("ё.txt"), "beside the link");
  Tables(Utf16Bytes("\r\nё=yo\r\n"));
  std::error_code error;
  fs::create_directory_symlink(elsewhere, folder_ / "link", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const Outcome run = VelomaIn(folder_, {"rename", "--module", ModuleOption(), "--log",
                                         Utf8(work() / "l.tsv"), Utf8(P("link/../ё.txt"))});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work() / "elsewhere" / "yo.txt"), "the one the path names");
  EXPECT_EQ(ReadFile(folder_ / P("ё.txt")), "beside the link");
  const Outcome missing =
      VelomaIn(folder_, {"rename", "--module", ModuleOption(), Utf8(P("nowhere/ё.txt"))});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("names nothing"), std::string::npos) << missing.err;
}

TEST_F(RenameTest, FieldsListsTheStartingFolderOnlyWhenNamed) {
  const Outcome dot = VelomaIn(
      folder_ / P("пир"), {"fields", "--module", ModuleOption(), "--format", "tsv", "-r", "."});
  EXPECT_EQ(dot.status, 0) << dot.err;
  EXPECT_EQ(std::count(dot.out.begin(), dot.out.end(), '\n'), 2) << dot.out;
  const Outcome named = VelomaIn(
      folder_, {"fields", "--module", ModuleOption(), "--format", "tsv", "-r", Utf8(P("пир"))});
  EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'), 3) << named.out;
  EXPECT_NE(named.out.find("\n" + Utf8(P("пир")) + "\t"), std::string::npos) << named.out;
}

// A tree deeper than the 260 units of an ordinary Windows path, in several
// scripts: renamed whole and undone exactly.
TEST_F(CommandTest, RenamesAndUndoesATreeDeeperThanAnOrdinaryWindowsPath) {
  Tables(Utf16Bytes("\r\nп=p\r\nα=a\r\nの=no\r\nк=k\r\n"));
  const fs::path tree = work() / "deep";
  fs::create_directories(tree);
  fs::path folder = tree;
  const char* names[] = {"папка-папка-папка", "αλφα-αλφα-αλφα", "ののののののの"};
  std::vector<fs::path> files;
  for (int level = 0; level < 24; ++level) {
    folder /= P(std::string(names[level % 3]) + std::to_string(level));
    ASSERT_TRUE(fs::create_directory(platform::SystemPath(folder))) << Utf8(folder);
    files.push_back(folder / P("файл-к.txt"));
    platform::RecordFile file;
    std::string why;
    ASSERT_EQ(platform::OpenRecordFile(files.back(), false, &file, &why),
              platform::RecordOpening::Opened)
        << why;
    platform::AppendRecord(&file, "level " + std::to_string(level), &why);
    platform::CloseRecordFile(&file);
  }
  ASSERT_GT(folder.native().size(), 400u);
  const auto before = Snapshot(tree);
  const fs::path log = work() / "deep.tsv";
  const Outcome run =
      Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(tree)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Marks(log, "\trenamed"), 48u) << run.err;
  const auto after = Snapshot(tree);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(Contents(after), Contents(before));
  EXPECT_EQ(ReadFile(log).find("\\\\?\\"), std::string::npos) << "the ordinary form is logged";
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(Snapshot(tree), before);
  const Outcome fields =
      Veloma({"fields", "--module", ModuleOption(), "--format", "tsv", "-r", Utf8(tree)});
  EXPECT_EQ(fields.status, 0) << fields.err;
  EXPECT_EQ(std::count(fields.out.begin(), fields.out.end(), '\n'), 1 + 1 + 48) << fields.err;
}

// --- One log, one writer, and a journal that holds ---

// A run started with the test hook: once its plan is on the disk it creates
// HOLD.held and waits for HOLD to appear.
class HeldRun {
 public:
  HeldRun(const fs::path& program, const std::vector<std::string>& arguments,
          const fs::path& folder, const fs::path& hold)
      : hold_(hold), folder_(folder) {
    // The variable is set just for the start, as the new program takes its environment from this
    // one. It is reset at once so that other runs started by the same test do not hold as well.
    platform::SetEnvironment("VELOMA_TEST_HOLD", Utf8(hold));
    std::string why;
    started_ = platform::StartProgram(program, arguments, folder, folder / "held-out.txt",
                                      folder / "held-err.txt", &run_, &why);
    platform::SetEnvironment("VELOMA_TEST_HOLD", "");
    // A check that does not stop the test, because the stopping kind returns from the function and
    // cannot be used in a constructor. Finish allows for a run that did not start.
    EXPECT_TRUE(started_) << why;
  }
  ~HeldRun() {
    // A test that ends early through a failed assertion still gets here. Without this the program
    // would go on waiting for the hold file after the test is over. An id of -1 means that there
    // is no run left to wait for.
    if (run_.id != -1) Finish();
  }
  // Whether the run reached the hold within a minute.
  bool Held() {
    // 6000 waits of 10 milliseconds make the minute.
    for (int wait = 0; wait < 6000; ++wait) {
      // The += works on a copy and appends to the file name itself, where / would look for a file
      // inside a folder called hold.
      if (fs::exists(fs::path(hold_) += ".held")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  Outcome Finish() {
    // Creating the file lets the run go on. The wait has to follow it, not come before, or both
    // sides would wait for each other. The two outputs are read last, when the run has ended and
    // they are complete.
    WriteFile(hold_, "");
    std::string why;
    Outcome outcome{started_ ? platform::WaitForProgram(&run_, &why) : -1, {}, {}};
    // The names are fixed, so two held runs at the same time need different folders.
    outcome.out = ReadFile(folder_ / "held-out.txt");
    outcome.err = ReadFile(folder_ / "held-err.txt");
    return outcome;
  }

 private:
  fs::path hold_;
  fs::path folder_;
  bool started_ = false;
  platform::StartedProgram run_;
};

TEST_F(RenameTest, ASecondRunOnTheSameLogStopsBeforeRenamingAnything) {
  const fs::path log = work() / "shared.tsv";
  const fs::path other = work() / "other";
  fs::create_directories(other);
  WriteFile(other / P("ки.txt"), "the other run's");
  const auto before = Snapshot(folder_);
  HeldRun first(Program(),
                {"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)},
                work(), work() / "hold");
  ASSERT_TRUE(first.Held());
  const Outcome second =
      Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(other)});
  EXPECT_EQ(second.status, 1) << second.out << second.err;
  EXPECT_NE(second.err.find("another run of veloma is writing to it"), std::string::npos)
      << second.err;
  EXPECT_EQ(ReadFile(other / P("ки.txt")), "the other run's");
  const Outcome done = first.Finish();
  EXPECT_EQ(done.status, 0) << done.err;
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(CommandTest, RunsStartedTogetherEachGetALogOfTheirOwn) {
  Tables(Utf16Bytes("\r\nп=p\r\nк=k\r\n"));
  constexpr int kRuns = 6;
  std::vector<fs::path> folders;
  std::vector<std::map<std::string, std::string>> before;
  for (int run = 0; run < kRuns; ++run) {
    folders.push_back(work() / ("run" + std::to_string(run)));
    fs::create_directories(folders.back());
    for (int file = 0; file < 200; ++file) {
      WriteFile(folders.back() / P("пк " + std::to_string(file)), std::to_string(run));
    }
    before.push_back(Snapshot(folders.back()));
  }
  std::vector<platform::StartedProgram> started(kRuns);
  std::string why;
  for (int run = 0; run < kRuns; ++run) {
    ASSERT_TRUE(platform::StartProgram(
        Program(), {"rename", "--module", ModuleOption(), "-r", Utf8(folders[run])}, work(),
        work() / ("out" + std::to_string(run)), work() / ("err" + std::to_string(run)),
        &started[run], &why))
        << why;
  }
  for (int run = 0; run < kRuns; ++run) {
    EXPECT_EQ(platform::WaitForProgram(&started[run], &why), 0)
        << ReadFile(work() / ("err" + std::to_string(run)));
  }
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(work())) {
    if (Utf8(entry.path().filename()).starts_with("veloma-rename-")) logs.push_back(entry.path());
  }
  ASSERT_EQ(logs.size(), static_cast<size_t>(kRuns));
  for (const fs::path& log : logs) {
    EXPECT_EQ(Marks(log, "\trenamed"), 200u) << Utf8(log);
    const Outcome undo =
        Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(fs::path(log) += ".u")});
    EXPECT_EQ(undo.status, 0) << undo.err;
  }
  for (int run = 0; run < kRuns; ++run) EXPECT_EQ(Snapshot(folders[run]), before[run]);
}

TEST_F(RenameTest, ThePlanIsInTheLogBeforeTheFirstRename) {
  const fs::path log = work() / "plan.tsv";
  const auto before = Snapshot(folder_);
  HeldRun run(Program(),
              {"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)},
              work(), work() / "hold");
  ASSERT_TRUE(run.Held());
  EXPECT_EQ(Snapshot(folder_), before) << "renamed before the plan was written";
  EXPECT_EQ(Marks(log, "\tplanned"), 5u) << ReadFile(log);
  EXPECT_EQ(LogLines(log).size(), 5u) << ReadFile(log);
  // An undo of the log the run still writes stops before it restores
  // anything, as a second run does, and so does its dry run.
  for (const bool dryRun : {true, false}) {
    const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv"),
                                 dryRun ? "--dry-run" : "-r"});
    EXPECT_EQ(undo.status, 1) << undo.out;
    EXPECT_EQ(undo.err, "veloma: " + Utf8(log) +
                            ": the log cannot be opened (another run of "
                            "veloma is writing to it); nothing is restored\n");
    EXPECT_EQ(undo.out, "");
  }
  EXPECT_EQ(Snapshot(folder_), before);
  EXPECT_FALSE(fs::exists(work() / "u.tsv"));
  // A power cut here: undo finds nothing to do.
  fs::copy_file(log, work() / "cut.tsv");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(work() / "cut.tsv"), "--dry-run"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find("in place already: 5 of 5 entries"), std::string::npos) << undo.out;
  EXPECT_EQ(run.Finish().status, 0);
  EXPECT_EQ(Marks(log, "\trenamed"), 5u) << ReadFile(log);
}

// The order of the system calls: the log reaches the disk before any entry
// is renamed.
TEST_F(RenameTest, ThePlanIsFlushedBeforeTheFirstRename) {
  if (kWindows) GTEST_SKIP() << "strace follows Linux programs";
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  const fs::path trace = work() / "trace.txt";
  // LeakSanitizer, where the build has it, cannot work under ptrace.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string("ASAN_OPTIONS=") +
                              (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") +
                              "detect_leaks=0";
  const Outcome run = VelomaIn(work(),
                               {"-E", options, "-e", "trace=fsync,fdatasync,renameat2,rename", "-o",
                                Utf8(trace), Utf8(Program()), "rename", "--module", ModuleOption(),
                                "--log", Utf8(work() / "l.tsv"), "-r", Utf8(folder_)},
                               "/usr/bin/strace");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string calls = ReadFile(trace);
  const size_t flush = calls.find("fsync(");
  const size_t rename = calls.find("renameat2(");
  ASSERT_NE(rename, std::string::npos) << calls;
  EXPECT_LT(flush, rename) << calls;
  // The file and then its folder, a new entry there.
  EXPECT_NE(calls.find("fsync(", flush + 1), std::string::npos) << calls;
  EXPECT_LT(calls.find("fsync(", flush + 1), rename) << calls;
}

// An editor saves a file as a new one renamed over the old: between the
// plan and its rename, the run finds a new file there, renames that one and
// logs it under its own identity, so that undo restores it.
TEST_F(RenameTest, AFileSavedAnewBetweenPlanAndRenameIsLoggedAsItIs) {
  const fs::path log = work() / "saved.tsv";
  HeldRun run(Program(),
              {"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)},
              work(), work() / "hold");
  ASSERT_TRUE(run.Held());
  WriteFile(folder_ / "saving.tmp", "saved anew");
  fs::remove(folder_ / P("ки.txt"));
  fs::rename(folder_ / "saving.tmp", folder_ / P("ки.txt"));
  // And one deleted outright.
  fs::remove(folder_ / P("пир.txt"));
  const Outcome done = run.Finish();
  EXPECT_EQ(done.status, 1) << done.err;
  EXPECT_NE(done.err.find(Utf8(P("ки.txt")) + ": note: replaced since the plan"), std::string::npos)
      << done.err;
  EXPECT_NE(done.err.find(Utf8(P("пир.txt")) + ": not renamed: it is not there any more"),
            std::string::npos)
      << done.err;
  EXPECT_EQ(ReadFile(folder_ / "ki (1).txt"), "saved anew");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "saved anew");
  EXPECT_EQ(ReadFile(folder_ / P("pир.txt")), "mixed pir");
}

// A file deleted and created again under the renamed name, as may happen
// with the old inode: undo leaves it.
TEST_F(RenameTest, UndoLeavesAFileCreatedAgainUnderTheNewName) {
  // NTFS gives a file ID once (its sequence number moves on); under Wine
  // the ID is the host's inode, which comes back.
  if (kWindows) GTEST_SKIP() << "file IDs are the host's inodes under Wine";
  const fs::path log = work() / "again.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  fs::remove(folder_ / "ki (1).txt");
  WriteFile(folder_ / "ki (1).txt", "created again");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 1) << undo.out << undo.err;
  EXPECT_NE(undo.err.find("is no longer the entry that was renamed"), std::string::npos)
      << undo.err;
  EXPECT_EQ(ReadFile(folder_ / "ki (1).txt"), "created again");
  EXPECT_FALSE(fs::exists(folder_ / P("ки.txt")));
}

// A shell command's success, its output dropped.
bool Shell(const std::string& command) {
  // The braces make the redirection cover each command in the list. A command with a redirection
  // of its own keeps it, which Attach relies on to catch the output of losetup.
  return std::system(("{ " + command + "; } > /dev/null 2>&1").c_str()) == 0;
}

// Inside single quotes the shell leaves spaces and special characters alone. The path must not
// contain a single quote itself.
std::string Quoted(const fs::path& path) { return "'" + Utf8(path) + "'"; }

// Disk images attached to loop devices, and mounted; all let go at the end.
class LoopDevices {
 public:
  explicit LoopDevices(fs::path scratch) : scratch_(std::move(scratch)) {}
  ~LoopDevices() {
    // The mounts have to go first, because a device that is still mounted is in use.
    for (const fs::path& mount : mounts_) Shell("umount " + Quoted(mount));
    for (const std::string& device : devices_) Shell("losetup -d " + device);
  }
  // The first free loop device, now holding `image`; empty when none is.
  std::string Attach(const fs::path& image) {
    // losetup prints the name of the device it picked, and Shell returns only success, so the name
    // travels through the scratch file. If the command fails the file is left empty, since the
    // redirection clears it first.
    Shell("losetup -f --show " + Quoted(image) + " > " + Quoted(scratch_));
    std::string device = ReadFile(scratch_);
    while (!device.empty() && device.back() == '\n') device.pop_back();
    // Nothing is added to the list for a failed attempt, so the destructor detaches only devices
    // that were attached here.
    if (!device.starts_with("/dev/loop")) return {};
    devices_.push_back(device);
    return device;
  }
  bool Mount(const std::string& device, const fs::path& folder) {
    if (!Shell("mount " + device + " " + Quoted(folder))) return false;
    // Recorded after success, so that the destructor does not unmount a folder that was never
    // mounted.
    mounts_.push_back(folder);
    return true;
  }
  bool Unmount(const fs::path& folder) {
    // The folder must be one that Mount has recorded, as the result of the search is erased
    // unchecked. It leaves the list before the command runs, so the destructor will not unmount it
    // a second time.
    mounts_.erase(std::find(mounts_.begin(), mounts_.end(), folder));
    return Shell("umount " + Quoted(folder));
  }

 private:
  fs::path scratch_;
  std::vector<std::string> devices_;
  std::vector<fs::path> mounts_;
};

// A disk renamed on, unmounted and mounted again from another device (as a
// USB disk plugged into another port): undo restores every entry. Once on
// ext4 with birth times, once with 128-byte inodes, which keep none (the
// change time stands in).
TEST_F(RenameTest, UndoHoldsAfterTheDiskIsMountedFromAnotherDevice) {
  if (kWindows) GTEST_SKIP() << "loop devices are Linux's";
  if (!Shell("[ \"$(id -u)\" = 0 ] && command -v losetup mkfs.ext4")) {
    GTEST_SKIP() << "mounting a disk image takes root, losetup and mkfs.ext4";
  }
  const fs::path image = work() / "disk.img";
  const fs::path mount = work() / "mnt";
  fs::create_directories(mount);
  for (const char* format : {"", "-I 128"}) {
    SCOPED_TRACE(std::string("mkfs.ext4 ") + format);
    ASSERT_TRUE(Shell("rm -f " + Quoted(image) + " && truncate -s 16M " + Quoted(image) +
                      " && mkfs.ext4 -q -F " + format + " " + Quoted(image)));
    LoopDevices loops(work() / "device.txt");
    const std::string first = loops.Attach(image);
    if (first.empty()) GTEST_SKIP() << "no loop device here: " << ReadFile(work() / "device.txt");
    ASSERT_TRUE(loops.Mount(first, mount)) << first;
    fs::create_directories(mount / P("пир"));
    WriteFile(mount / P("пир/ки.txt"), "on the disk");
    WriteFile(mount / P("пир.txt"), "beside it");
    const auto before = Snapshot(mount);
    const fs::path log = work() / "disk.tsv";
    fs::remove(log);
    const Outcome renamed =
        Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(mount)});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.err, "");
    // The disk comes back on another device (the first one, idle, still
    // holding it, cannot be the one chosen).
    ASSERT_TRUE(loops.Unmount(mount));
    const std::string second = loops.Attach(image);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    ASSERT_TRUE(loops.Mount(second, mount));
    const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(Snapshot(mount), before);
    fs::remove(work() / "u.tsv");
  }
}

// A disk image of `format` (options of mkfs.ext4) mounted at `mount`, for
// as long as the devices live; false, with the test skipped, where that
// cannot be had.
bool MountedImage(const fs::path& image, const std::string& format, LoopDevices* loops,
                  const fs::path& mount, std::string* device) {
  if (!Shell("rm -f " + Quoted(image) + " && truncate -s 64M " + Quoted(image) +
             " && mkfs.ext4 -q -F " + format + " " + Quoted(image))) {
    return false;
  }
  fs::create_directories(mount);
  *device = loops->Attach(image);
  return !device->empty() && loops->Mount(*device, mount);
}

// Without a birth time the inode, the kind and a file's size and time tell
// an entry: undo restores the renames whose marks a power cut lost, a file
// written since and a folder a file was saved in, and an undo of that undo
// restores them again.
TEST_F(RenameTest, UndoRestoresWhatADiskWithoutBirthTimesCannotDate) {
  if (kWindows) GTEST_SKIP() << "loop devices are Linux's";
  if (!Shell("[ \"$(id -u)\" = 0 ] && command -v losetup mkfs.ext4")) {
    GTEST_SKIP() << "mounting a disk image takes root, losetup and mkfs.ext4";
  }
  const fs::path mount = work() / "mnt";
  LoopDevices loops(work() / "device.txt");
  std::string device;
  if (!MountedImage(work() / "disk.img", "-I 128", &loops, mount, &device)) {
    GTEST_SKIP() << "no loop device here: " << ReadFile(work() / "device.txt");
  }
  fs::create_directories(mount / P("пир"));
  fs::create_directories(mount / P("кипр"));
  WriteFile(mount / P("пир/ки.txt"), "on the disk");
  WriteFile(mount / P("пир.txt"), "beside it");
  auto expected = Snapshot(mount);
  const fs::path log = work() / "disk.tsv";
  ASSERT_EQ(
      Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(mount)}).status,
      0);
  // The plan alone: a power cut after the renames, before their marks.
  std::string plan;
  for (const std::string& line : LogLines(log)) {
    if (line.ends_with("\tplanned")) plan += line + "\n";
  }
  WriteFile(work() / "plan.tsv", plan);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile(mount / "pir.txt", "beside it, edited");
  WriteFile(mount / "kipr" / "saved.txt", "saved later");
  expected["пир.txt"] = "beside it, edited";
  expected["кипр/saved.txt"] = "saved later";
  const Outcome undo =
      Veloma({"rename", "--undo", Utf8(work() / "plan.tsv"), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_NE(undo.err.find("pir.txt was written since the run"), std::string::npos) << undo.err;
  EXPECT_EQ(Snapshot(mount), expected);
  const Outcome again =
      Veloma({"rename", "--undo", Utf8(work() / "u.tsv"), "--log", Utf8(work() / "u2.tsv")});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(ReadFile(mount / "kipr" / "saved.txt"), "saved later");
  EXPECT_EQ(ReadFile(mount / "pir.txt"), "beside it, edited");
  EXPECT_EQ(ReadFile(mount / "pir" / "ki.txt"), "on the disk");
  // A folder made where the file was, as likely as not on its inode, is not
  // taken for the file.
  fs::remove(mount / "pir.txt");
  fs::create_directory(mount / "pir.txt");
  const Outcome third =
      Veloma({"rename", "--undo", Utf8(work() / "u2.tsv"), "--log", Utf8(work() / "u3.tsv")});
  EXPECT_EQ(third.status, 1) << third.out << third.err;
  EXPECT_NE(third.err.find("pir.txt is no longer the entry that was renamed"), std::string::npos)
      << third.err;
  EXPECT_TRUE(fs::is_directory(mount / "pir.txt"));
  EXPECT_FALSE(fs::exists(mount / P("пир.txt")));
}

// The disk goes down in the middle of a run, as at a power cut: the file
// system's shutdown, with nothing more written to it (not even its
// journal). Mounted again, undo restores every entry, with birth times and
// without.
TEST_F(RenameTest, APowerCutInTheMiddleOfARunIsUndoneExactly) {
  if (kWindows) GTEST_SKIP() << "loop devices are Linux's";
  if (!Shell("[ \"$(id -u)\" = 0 ] && command -v losetup mkfs.ext4 xfs_io")) {
    GTEST_SKIP() << "the shutdown of a disk image takes root, losetup, mkfs.ext4 and xfs_io";
  }
  const fs::path mount = work() / "mnt";
  for (const char* format : {"", "-I 128"}) {
    SCOPED_TRACE(std::string("mkfs.ext4 ") + format);
    LoopDevices loops(work() / "device.txt");
    std::string device;
    if (!MountedImage(work() / "disk.img", format, &loops, mount, &device)) {
      GTEST_SKIP() << "no loop device here: " << ReadFile(work() / "device.txt");
    }
    for (int folder = 0; folder < 4; ++folder) {
      const fs::path in = mount / P("пир " + std::to_string(folder));
      fs::create_directories(in);
      for (int file = 0; file < 1000; ++file) {
        WriteFile(in / P("ки " + std::to_string(file) + ".txt"), std::to_string(file));
      }
    }
    // What was there before the run is on the disk.
    ASSERT_TRUE(Shell("sync -f " + Quoted(mount)));
    const auto before = Snapshot(mount);
    const fs::path log = mount / "run.tsv";
    platform::StartedProgram run;
    std::string why;
    ASSERT_TRUE(platform::StartProgram(
        Program(), {"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(mount)},
        work(), work() / "run-out.txt", work() / "run-err.txt", &run, &why))
        << why;
    for (int wait = 0; wait < 10000 && Marks(log, "\trenamed") < 500; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The journal takes the renames made so far, as its timer would, but
    // not the marks written since the last flush of the log.
    EXPECT_TRUE(Shell("xfs_io -f -c 'pwrite 0 1' -c fsync " + Quoted(mount / "beside.txt")));
    EXPECT_TRUE(Shell("xfs_io -x -c shutdown " + Quoted(mount)));
    platform::WaitForProgram(&run, &why);
    ASSERT_TRUE(loops.Unmount(mount));
    ASSERT_TRUE(loops.Mount(device, mount));
    const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
    EXPECT_EQ(undo.status, 0) << undo.err.substr(0, 2000);
    auto after = Snapshot(mount);
    after.erase("run.tsv");
    after.erase("beside.txt");
    EXPECT_EQ(after, before);
    fs::remove(work() / "u.tsv");
  }
}

// --- Paths as typed, and logs as people keep them ---

TEST_F(RenameTest, AnEmptyPathNamesNothing) {
  const auto before = Snapshot(folder_);
  for (bool recursive : {false, true}) {
    std::vector<std::string> arguments{
        "rename", "--module", ModuleOption(), "--log", Utf8(work() / "e.tsv"), ""};
    if (recursive) arguments.push_back("-r");
    const Outcome run = VelomaIn(folder_, arguments);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.err, "veloma: an empty path names nothing\n");
    EXPECT_EQ(Snapshot(folder_), before);
  }
  // An empty log to write or to undo is a usage error that says so.
  for (const char* option : {"--log", "--undo"}) {
    const Outcome run = VelomaIn(folder_, {"rename", "--module", ModuleOption(), option, ""});
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find("an empty path names nothing"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Snapshot(folder_), before);
}

TEST_F(RenameTest, ALinkWithATrailingSeparatorStandsForTheFolderItLeadsTo) {
  const fs::path outside = work() / "outside";
  fs::create_directories(outside);
  WriteFile(outside / P("пир.txt"), "outside");
  std::error_code error;
  fs::create_directory_symlink(outside, folder_ / P("пик"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const std::string given = Utf8(folder_ / P("пик")) + "/";
  const Outcome plain = Veloma({"rename", "--module", ModuleOption(), "--dry-run", given});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("only with -r"), std::string::npos) << plain.err;
  const Outcome run =
      Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(work() / "l.tsv"), "-r", given});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(outside / "pir.txt"), "outside");
  EXPECT_TRUE(fs::is_symlink(folder_ / P("пик")));
  const Outcome fields =
      Veloma({"fields", "--module", ModuleOption(), "--format", "tsv", "-r", given});
  EXPECT_NE(fields.out.find(given + "pir.txt\t"), std::string::npos) << fields.out;
}

TEST_F(RenameTest, UndoSkipsAByteOrderMark) {
  const fs::path log = work() / "renames.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  const fs::path saved = work() / "saved.tsv";
  // As Notepad saves it, with CR LF line ends.
  std::string text;
  for (const std::string& line : LogLines(log)) text += line + "\r\n";
  WriteFile(saved, "\xEF\xBB\xBF" + text);
  const Outcome undo = Veloma({"rename", "--undo", Utf8(saved), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "Cyrillic ki");
}

TEST_F(CommandTest, ANamedPipeForALogOrATableIsRefusedAtOnce) {
  if (kWindows) GTEST_SKIP() << "no named pipes in Windows folders";
  const fs::path pipes = work() / "pipes";
  fs::create_directories(pipes);
  ASSERT_EQ(std::system(("mkfifo '" + Utf8(pipes / "log.tsv") + "' '" +
                         Utf8(pipes / "veloma1.tbl") + "' '" + Utf8(pipes / "veloma2.tbl") + "'")
                            .c_str()),
            0);
  const Outcome undo =
      WithinSeconds(Program(), {"rename", "--undo", Utf8(pipes / "log.tsv")}, work(), 20);
  EXPECT_EQ(undo.status, 1) << "stopped after 20 s";
  EXPECT_NE(undo.err.find("cannot be read as a rename log: not a regular file"), std::string::npos)
      << undo.err;
  const Outcome tables = WithinSeconds(Program(), {"tables", "--dir", Utf8(pipes)}, work(), 20);
  EXPECT_EQ(tables.status, 1) << "stopped after 20 s";
}

// Windows compares names without letter case: the plan gives the names that
// the run can make there.
TEST_F(CommandTest, TheDryRunComparesNamesAsTheFileSystemDoes) {
  Tables(Utf16Bytes("\r\nЮ=YU\r\nЙ=Y\r\nу=u\r\n"));
  const fs::path folder = work() / "case";
  fs::create_directories(folder);
  WriteFile(folder / P("Ю.txt"), "yu");
  WriteFile(folder / P("Йу.txt"), "y-u");
  const Outcome plan =
      Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder)});
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find(kWindows ? " (1).txt" : "-> Yu.txt"), std::string::npos) << plan.out;
  const Outcome run = Veloma(
      {"rename", "--module", ModuleOption(), "--log", Utf8(work() / "c.tsv"), "-r", Utf8(folder)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ("log: " + Utf8(work() / "c.tsv") + "\n" + AsRun(plan.out), run.out);
}

// --- Undo takes only what a run writes ---

// Every rename of a run stays within one folder, and its paths hold no "."
// or "..", nor a NUL: a log handed over that holds such a record has each
// refused on a line of its own, and the rest restored.
TEST_F(RenameTest, UndoRefusesRecordsThatNoRunWrites) {
  const fs::path docs = work() / "home" / "docs";
  fs::create_directories(docs);
  fs::create_directories(work() / "shared");
  WriteFile(docs / "passwords.txt", "secret");
  const fs::path log = work() / "renames.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  const std::string record = LogLines(log)[0] + "\n";
  const std::string docsPath = Utf8(docs) + (kWindows ? "\\" : "/");
  const std::string sharedPath = Utf8(work() / "shared") + (kWindows ? "\\" : "/");
  platform::FileIdentity file;
  ASSERT_TRUE(platform::IdentityOf(docs / "passwords.txt", &file));
  char identity[64];
  std::snprintf(identity, sizeof identity, "%llx:%llx",
                static_cast<unsigned long long>(file.volume),
                static_cast<unsigned long long>(file.file));
  const std::string parent = docsPath + ".." + (kWindows ? "\\" : "/");
  WriteFile(log,
            record +
                // Into another folder, with and without an identity.
                sharedPath + "passwords.txt\t" + docsPath + "passwords.txt\n" + sharedPath +
                "passwords.txt\t" + docsPath + "passwords.txt\t" + identity + "\trenamed\n" +
                // Through "..", within "one" folder.
                parent + "p.txt\t" + parent + "docs" + (kWindows ? "\\" : "/") + "passwords.txt\n" +
                // Cut at its NUL, it would name another file.
                docsPath + std::string("pass\0", 5) + "x.txt\t" + docsPath + "passwords.txt\n");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 1) << undo.out;
  for (const char* line :
       {":2: it moves an entry to another folder", ":3: it moves an entry to another folder",
        ":4: a path holds \".\" or \"..\"", ":5: it holds a NUL byte"}) {
    EXPECT_NE(undo.err.find(Utf8(log) + line), std::string::npos) << line << "\n" << undo.err;
  }
  EXPECT_EQ(ReadFile(docs / "passwords.txt"), "secret");
  EXPECT_EQ(Snapshot(work() / "shared").size(), 0u);
  EXPECT_EQ(Snapshot(docs).size(), 1u);
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "Cyrillic ki");
  EXPECT_EQ(ReadFile(work() / "u.tsv").find('\0'), std::string::npos);
}

// A power cut may leave the log's size on the disk and not its last block:
// a tail of NUL bytes, which undo passes over with a note.
TEST_F(RenameTest, UndoPassesOverTheNulBytesAPowerCutLeaves) {
  const fs::path log = work() / "cut.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)})
                .status,
            0);
  WriteFile(log, ReadFile(log) + std::string(4096, '\0'));
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.err, "veloma: " + Utf8(log) +
                          ": note: 4096 NUL bytes after its last line, as a power cut leaves "
                          "them; passed over\n");
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
}

// The log of an undo started inside a folder it restores (its default
// place) goes with the folder, and is whole where it says it is.
TEST_F(RenameTest, UndoFollowsItsOwnLogWhenItRestoresAFolderHoldingIt) {
  if (kWindows) {
    GTEST_SKIP() << "Windows renames no folder that holds an open file or a program's current "
                    "folder";
  }
  const fs::path log = work() / "run.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r", Utf8(folder_)})
                .status,
            0);
  ASSERT_TRUE(fs::is_directory(folder_ / "pir"));
  const auto renamed = Snapshot(folder_);
  const Outcome undo = VelomaIn(folder_ / "pir", {"rename", "--undo", Utf8(log)});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  const std::string now = "log: now " + Utf8(folder_ / P("пир")) + (kWindows ? "\\" : "/");
  const size_t at = undo.out.find(now);
  ASSERT_NE(at, std::string::npos) << undo.out;
  const fs::path undoLog = PathFromUndoLine(undo.out.substr(at + 9));
  EXPECT_EQ(Marks(undoLog, "\trenamed"), 5u) << ReadFile(undoLog);
  EXPECT_EQ(ReadFile(folder_ / P("пир/ки.txt")), "inside");
  // That log undoes the undo.
  const Outcome again =
      Veloma({"rename", "--undo", Utf8(undoLog), "--log", Utf8(work() / "again.tsv")});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  auto expected = renamed;
  std::string logName = Utf8(undoLog.filename());
  expected.erase("pir/" + logName);
  auto after = Snapshot(folder_);
  after.erase("pir/" + logName);
  EXPECT_EQ(after, expected);
}

// --- Paths as typed ---

// A trailing separator asks for a folder: on a file, a broken link or a
// loop of links it is refused in the system's words, and nothing renamed.
TEST_F(RenameTest, ATrailingSeparatorOnAnythingButAFolderIsRefused) {
  const auto before = Snapshot(folder_);
  const Outcome file = Veloma({"rename", "--module", ModuleOption(), "--log",
                               Utf8(work() / "t.tsv"), Utf8(folder_ / P("ки.txt")) + "/"});
  EXPECT_EQ(file.status, 1) << file.out;
  EXPECT_NE(file.err.find(Utf8(folder_ / P("ки.txt")) + "/: "), std::string::npos) << file.err;
  if (!kWindows) {
    EXPECT_NE(file.err.find("Not a directory"), std::string::npos) << file.err;
  }
  EXPECT_EQ(Snapshot(folder_), before);
  std::error_code error;
  fs::create_symlink(folder_ / P("нет"), folder_ / P("битая"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  fs::create_symlink(folder_ / P("петля"), folder_ / P("петля"), error);
  const auto withLinks = Snapshot(folder_);
  const Outcome links =
      Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(work() / "t.tsv"), "-r",
              Utf8(folder_ / P("битая")) + "/", Utf8(folder_ / P("петля")) + "/"});
  EXPECT_EQ(links.status, 1) << links.out;
  EXPECT_NE(links.err.find(Utf8(folder_ / P("битая")) + "/: "), std::string::npos) << links.err;
  EXPECT_NE(links.err.find(Utf8(folder_ / P("петля")) + "/: "), std::string::npos) << links.err;
  EXPECT_EQ(Snapshot(folder_), withLinks);
  EXPECT_TRUE(fs::is_symlink(folder_ / P("битая")));
}

// --- Costs that grow with the run ---

// A log line of millions of parts is judged in a few times its size.
TEST_F(CommandTest, JudgesAHugeLogLineInAFewTimesItsSize) {
  if (kWindows) GTEST_SKIP() << "the limit is set through the shell";
  if (std::getenv("ASAN_OPTIONS") != nullptr || std::getenv("TSAN_OPTIONS") != nullptr) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
  }
  std::string line;
  line.reserve(60000000);
  while (line.size() < 60000000) line += "/x";
  const fs::path log = work() / "huge.tsv";
  WriteFile(log, line + "\t" + line + "\tw:1:2\trenamed\n" + line + "\n");
  // 60 MB in the file: the address space of the command within 600 MB.
  const Outcome undo = VelomaIn(work(),
                                {"-c", "ulimit -v 600000 && exec \"$0\" \"$@\"", Utf8(Program()),
                                 "rename", "--undo", Utf8(log), "--dry-run"},
                                "/bin/sh");
  EXPECT_EQ(undo.status, 1);
  EXPECT_NE(undo.err.find("no line of it is a record of a rename"), std::string::npos)
      << undo.err.substr(0, 2000);
}

}  // namespace
}  // namespace veloma::testing
