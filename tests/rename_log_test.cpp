// The rename log's pure parts, called directly: the identities its records
// hold, in every form written so far, and which records undo takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command/rename_log.h"

namespace veloma::command {
namespace {

using platform::EntryFacts;
using platform::EntryKind;
using platform::FileIdentity;

std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// A value whose hexadecimal form begins with `digit` and has `length` digits.
uint64_t Leading(unsigned digit, unsigned length) {
  uint64_t value = digit == 0 ? 1 : digit;
  for (unsigned i = 1; i < length; ++i) value = value << 4 | 0x5;
  return value;
}

TEST(ParseIdentity, ReadsBackEveryIdentityWrittenWhateverItsLeadingDigit) {
  for (unsigned digit = 0; digit < 16; ++digit) {
    for (const unsigned length : {1u, 6u, 8u, 16u}) {
      SCOPED_TRACE(Hex(Leading(digit, length)));
      FileIdentity windows;
      windows.volume = Leading(15 - digit, 8);
      windows.file = Leading(digit, length);
      FileIdentity born;
      born.file = Leading(digit, length);
      born.time = 0x18f666e39fe095b7;
      born.timeIsBirth = true;
      FileIdentity unborn;
      unborn.file = Leading(digit, length);
      unborn.time = 0x18f666e39fe095b7;
      const EntryFacts facts{EntryKind::File, Leading(digit, 4), Leading(digit, 16)};
      for (const FileIdentity& identity : {windows, born, unborn}) {
        const std::string text = IdentityText(identity, facts);
        for (const bool writtenOnWindows : {true, false}) {
          Record record;
          ASSERT_TRUE(ParseIdentity(text, writtenOnWindows, &record)) << text;
          EXPECT_EQ(record.identity.file, identity.file) << text;
          if (identity.time == 0) {
            EXPECT_EQ(record.evidence, Evidence::Whole) << text;
            EXPECT_EQ(record.identity, identity) << text;
          } else if (identity.timeIsBirth) {
            EXPECT_EQ(record.evidence, Evidence::Whole) << text;
            EXPECT_EQ(record.identity, identity) << text;
          } else {
            EXPECT_EQ(record.evidence, Evidence::InodeAndFacts) << text;
            EXPECT_EQ(record.facts, facts) << text;
          }
        }
      }
    }
  }
}

// The forms of older versions: "volume:file" on Windows, whatever the
// file ID begins with; "device:inode" and "inode:bTIME"/"inode:cTIME" on
// POSIX.
TEST(ParseIdentity, ReadsTheFormsOfOlderVersionsByTheSystemThatWroteThem) {
  struct Case {
    const char* text;
    bool writtenOnWindows;
    Evidence evidence;
    uint64_t volume;
    uint64_t file;
    uint64_t time;
  };
  // clang-format off
  const Case cases[] = {
      {"5a000000:b020f3", true, Evidence::Whole, 0x5a000000, 0xb020f3, 0},
      {"5a000000:c020f3", true, Evidence::Whole, 0x5a000000, 0xc020f3, 0},
      {"e4f1a2b3:b000000000000001", true, Evidence::Whole, 0xe4f1a2b3, 0xb000000000000001, 0},
      {"e4f1a2b3:c", true, Evidence::Whole, 0xe4f1a2b3, 0xc, 0},
      {"e4f1a2b3:bc", true, Evidence::Whole, 0xe4f1a2b3, 0xbc, 0},
      {"a76648:b18f666e39fe095b7", false, Evidence::Whole, 0, 0xa76648, 0x18f666e39fe095b7},
      {"a76648:c18f666e39fe095b7", false, Evidence::Inode, 0, 0xa76648, 0x18f666e39fe095b7},
      {"a76648:b0de0b6b3a7640000", false, Evidence::Whole, 0, 0xa76648, 0xde0b6b3a7640000},
      // A device number and an inode that begins with b or c.
      {"fd01:b020f3", false, Evidence::Inode, 0, 0xb020f3, 0},
      {"801:c", false, Evidence::Inode, 0, 0xc, 0},
      {"801:1234", false, Evidence::Inode, 0, 0x1234, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Record record;
    ASSERT_TRUE(ParseIdentity(c.text, c.writtenOnWindows, &record));
    EXPECT_EQ(record.evidence, c.evidence);
    EXPECT_EQ(record.identity.volume, c.volume);
    EXPECT_EQ(record.identity.file, c.file);
    EXPECT_EQ(record.identity.time, c.time);
  }
  for (const char* text : {"", ":", "w:", "w:1", "w:1:", "w:1:g", "i:1:0", "n:1:f:2", "n:1:x:2:3",
                           "12", "1:2:3", "z:1:2", "w:11111111111111111:1"}) {
    Record record;
    EXPECT_FALSE(ParseIdentity(text, false, &record)) << text;
  }
}

// Where the file system keeps no birth time: the inode and the kind tell,
// and a file's size and time say whether it was written since.
TEST(Compare, SettlesAnEntryWithoutABirthTimeByWhatTheRenameLeaves) {
  Record record;
  record.evidence = Evidence::InodeAndFacts;
  record.identity.file = 0x1c;
  record.facts = {EntryKind::File, 10, 5000};
  FileIdentity now;
  now.file = 0x1c;
  now.time = 99;  // a change time, which the rename moved
  EXPECT_EQ(Compare(record, now, {EntryKind::File, 10, 5000}), Match::Same);
  EXPECT_EQ(Compare(record, now, {EntryKind::File, 12, 6000}), Match::Changed);
  EXPECT_EQ(Compare(record, now, {EntryKind::Folder, 10, 5000}), Match::Other);
  FileIdentity other = now;
  other.file = 0x1d;
  EXPECT_EQ(Compare(record, other, {EntryKind::File, 10, 5000}), Match::Other);
  // A folder's time moves with every entry saved in it.
  record.facts = {EntryKind::Folder, 4096, 5000};
  EXPECT_EQ(Compare(record, now, {EntryKind::Folder, 8192, 7000}), Match::Same);
}

// A log as text, and the records undo takes of it.
struct LogCase {
  std::string name;
  std::string text;
  size_t records;
  bool allParsed;
};

std::string Line(const std::string& from, const std::string& to,
                 const std::string& state = "renamed") {
  return from + "\t" + to + "\tw:1:2\t" + state + "\n";
}

TEST(ReadLog, TakesOnlyWhatARunWrites) {
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  const std::string root = windows ? "C:\\" : "/";
  const std::string sep = windows ? "\\" : "/";
  const std::string home = root + "home" + sep + "docs" + sep;
  const std::string good = Line(home + "a.txt", home + "b.txt");
  // clang-format off
  const LogCase cases[] = {
      {"one record", good, 1, true},
      {"between folders", good + Line(home + "passwords.txt", root + "shared" + sep + "p.txt"),
       1, false},
      {"into a subfolder", good + Line(home + "a.txt", home + "x" + sep + "a.txt"), 1, false},
      {"through dot dot", good + Line(home + "a.txt", home + ".." + sep + "a.txt"), 1, false},
      {"dot dot in both", good + Line(home + ".." + sep + "a", home + ".." + sep + "b"), 1, false},
      {"dot in a folder", good + Line(home + "." + sep + "a", home + "." + sep + "b"), 1, false},
      {"a name that is dot dot", good + Line(home + "a", home + ".."), 1, false},
      {"a NUL in a path", good + Line(home + std::string("a\0b", 3), home + "c"), 1, false},
      {"a NUL in the state", good + home + "c\t" + home + "d\tw:1:2\trenamed" + std::string(1, '\0') + "\n", 1, false},
      {"a relative path", good + Line("docs" + sep + "a", "docs" + sep + "b"), 1, false},
      {"a path longer than any", good + Line(home + std::string(100000, 'x'), home + "y"), 1,
       false},
      {"dots within a name", good + Line(home + "..a", home + "a.."), 2, true},
      // What a power cut leaves: the file's size reached the disk, its last
      // block did not.
      {"a tail of NUL bytes", good + std::string(4096, '\0'), 1, true},
      {"a tail of NUL bytes after an unfinished line",
       good + home + "c\t" + home + "d\tw:1" + std::string(100, '\0'), 1, false},
      {"NUL bytes and then a record", std::string(10, '\0') + "\n" + good, 1, false},
      // A run ended while it wrote a line: a plan written before its
      // renames, the line cut inside the second path's folder.
      {"a plan's unfinished last line",
       Line(home + "a.txt", home + "b.txt", "planned") + home + "c.txt\t" + root + "ho", 1, true},
      {"a plan's unfinished mark",
       Line(home + "a.txt", home + "b.txt", "planned") + home + "a.txt\t" + home + "b.txt\tw:1",
       1, true},
      {"an older log's unfinished last line", good + home + "c.txt\t" + root + "ho", 1, false},
  };
  // clang-format on
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Record> records;
    bool allParsed = true;
    EXPECT_TRUE(ReadLog("log.tsv", c.text, &records, &allParsed));
    EXPECT_EQ(records.size(), c.records);
    EXPECT_EQ(allParsed, c.allParsed);
    if (!records.empty()) {
      EXPECT_EQ(records[0].from, home + "a.txt");
    }
  }
}

TEST(ReadLog, PassesOverALineOfMillionsOfPartsWithoutBuildingIt) {
  std::string line;
  line.reserve(20000000);
  while (line.size() < 20000000) line += "/x";
  std::vector<Record> records;
  bool allParsed = true;
  EXPECT_FALSE(ReadLog("log.tsv", line + "\n", &records, &allParsed));
  EXPECT_FALSE(ReadLog("log.tsv", line + "\t" + line + "\tw:1:2\trenamed\n", &records, &allParsed));
  EXPECT_FALSE(allParsed);
}

}  // namespace
}  // namespace veloma::command
