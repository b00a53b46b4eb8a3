// The veloma command end to end: tables, what the readers take from a table
// and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "platform/program.h"
#include "platform/test_services.h"

namespace veloma::testing {
namespace {

// --- veloma tables ---

struct TableCase {
  // Shown through SCOPED_TRACE, so a failure names its row.
  const char* what;
  std::string chars;  // bytes of veloma1.tbl; empty: no file
  // Bytes of veloma2.tbl, under the same rule: empty means that the file is absent, not that it
  // has no content.
  std::string sequences;
  // Added after "tables --dir FOLDER", for rows that need an option such as --code-page.
  std::vector<std::string> arguments;
  // 0 when the report finds no problem, even if it holds notes, as in the row on keys native to
  // the code page; 1 when it names a problem.
  int status;
  std::vector<std::string> said;  // each must appear in the report
};

// One valid entry. Rows about the sequence table use it so that the status 1 comes from that table
// and not from a missing character table.
const std::string kGoodChars = Utf16Bytes("\r\nп=p\r\n");

// UTF-8 to the bytes of a UTF-32LE file (text of the basic plane).
std::string Utf32LeBytes(std::string_view utf8) {
  // Each unit becomes its low byte, its high byte and two zero bytes: п, U+043F, gives 3F 04 00
  // 00. A surrogate pair would wrongly become two four-byte values, hence the limit to the basic
  // plane.
  std::string bytes;
  for (char16_t unit : P(utf8).u16string()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
    // Built by count, since appending a literal of zero bytes would stop at the first one and add
    // nothing.
    bytes += std::string(2, '\0');
  }
  return bytes;
}

// Turns UTF-16LE bytes into UTF-16BE by exchanging the two bytes of each unit. Writing the bound
// as i + 1 keeps an empty string from underflowing and leaves an odd last byte where it is.
std::string Swapped(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

std::vector<TableCase> TableCases() {
  // clang-format off
  return {
      {"a clean pair", kBom + Utf16Bytes("\r\nп=p\r\nи=i\r\n"),
       Utf16Bytes("\r\nши=shi\r\nщи=shchi\r\n"), {}, 0,
       {"UTF-16LE with a byte-order mark", "entries taken: 2, for 2 keys", "entries taken: 2",
        "No problem found."}},
      {"no character table", "", Utf16Bytes("\r\nши=shi\r\n"), {}, 1,
       {"not found: the module replaces nothing at all"}},
      {"a character table saved as UTF-8", "\r\n\xD0\xBF=p\r\n", "", {}, 1,
       {"encoding: UTF-8, not UTF-16LE", "Save it as UTF-16LE"}},
      {"a character table in an ANSI code page", "\r\n\xEF=p\r\n", "", {}, 1,
       {"encoding: an 8-bit ANSI code page, not UTF-16LE"}},
      {"a later line for the same key", Utf16Bytes("\r\na=1\r\nb=2\r\na=3\r\n"), "", {}, 1,
       {"line 2: the entry for \"a\" never applies: line 4 sets it again"}},
      {"a character line that begins with =", Utf16Bytes("\r\na=1\r\n=2\r\n"), "", {}, 1,
       {"line 3: the line begins with \"=\""}},
      {"a key of two units in the character table", Utf16Bytes("\r\nab=z\r\n"), "", {}, 1,
       {"line 2: the key \"ab\" has 2 units: only the last, \"b\", is the key"}},
      {"a replacement with a separator", Utf16Bytes("\r\nп=p/q\r\n"), "", {}, 1,
       {"line 2: the replacement of \"п\" would make a name hold a path separator \"/\", which "
        "rename refuses"}},
      {"a key of one unit", kGoodChars, Utf16Bytes("\r\nab=x\r\nc=y\r\nde=z\r\n"), {}, 1,
       {"entries taken: 1", "line 3: reading stops here for good: the key \"c\" has one unit",
        "2 lines with \"=\" from here on are not read"}},
      {"a sequence line that begins with =", kGoodChars, Utf16Bytes("\r\nab=x\r\n=y\r\n"), {}, 1,
       {"line 3: reading stops here for good: the line begins with \"=\""}},
      {"LF line ends", kGoodChars, Utf16Bytes("\nab=x\ncd=y\nef=z\n"), {}, 1,
       {"LF line ends", "entries taken: 1",
        "line 3: reading stops here for good: line 2 ends in LF alone",
        "2 lines with \"=\" from here on are not read"}},
      {"CR line ends", kGoodChars, Utf16Bytes("\rab=x\rcd=y\r"), {}, 1,
       {"CR line ends", "line 3: reading stops here for good: line 2 ends in CR alone"}},
      {"no leading line break", kGoodChars, Utf16Bytes("ab=x\r\ncd=y\r\n"), {}, 1,
       {"entries taken: 0",
        "line 1: reading stops here for good: the first line has no line break before it, so "
        "its key needs three units"}},
      {"a byte-order mark before the first key", kGoodChars, kBom + Utf16Bytes("ab=x\r\ncd=y\r\n"),
       {}, 1,
       {"entries taken: 2", "line 1: the byte-order mark is the first unit of the key \"ab\""}},
      {"a longer key before the shorter one", kGoodChars,
       Utf16Bytes("\r\nしゃあ=shaa\r\nしゃ=sha\r\n"), {}, 1,
       {"line 2: the entry for \"しゃあ\" never applies: line 3 (\"しゃ\") is tried first"}},
      {"keys that later lines cut shorter", kGoodChars,
       Utf16Bytes("\r\nabcd=1\r\nabc=2\r\nab=3\r\nabc=4\r\n"), {}, 1,
       {"line 2: the entry for \"abcd\" never applies: line 5 (\"abc\") is tried first",
        "line 3: the entry for \"abc\" never applies: line 5 (\"abc\")",
        "2 problems that lose entries"}},
      {"two keys alike in their first four units", kGoodChars,
       Utf16Bytes("\r\nabcde=1\r\nabcdf=2\r\n"), {}, 1,
       {"line 2: note: the key \"abcde\" counts as \"abcd\" (its first four units)",
        "line 2: the entry for \"abcd\" never applies: line 3 (\"abcd\")"}},
      {"a replacement over seven units", kGoodChars, Utf16Bytes("\r\nab=12345678\r\n"), {}, 1,
       {"line 2: the replacement \"12345678\" is cut to \"1234567\" (seven units at most)"}},
      {"a cut through a surrogate pair", kGoodChars, Utf16Bytes("\r\nab=123456\U0001F600\r\n"),
       {}, 1, {"the replacement of \"ab\" would make a name hold the unpaired surrogate U+D83D"}},
      {"a sequence replacement that ends in a space", kGoodChars, Utf16Bytes("\r\nab=x \r\n"),
       {}, 1, {"the replacement of \"ab\" would make a name end in a dot or a space"}},
      {"a key and its replacement that both end in a dot", kGoodChars,
       Utf16Bytes("\r\nab.=x.\r\nc =d \r\n"), {}, 0, {"No problem found."}},
      {"a file of one byte", "x", "", {}, 1,
       {"1 byte, not one whole UTF-16 unit: the module takes nothing from it"}},
      {"a byte-order mark alone", kBom, "", {}, 1,
       {"a byte-order mark alone: the module takes nothing from it"}},
      {"a sequence table of one byte", kGoodChars, "\x01", {}, 1, {"1 byte, not one whole"}},
      {"a character table in UTF-32LE", Utf32LeBytes("\uFEFF\r\nп=p\r\n"), "", {}, 1,
       {"encoding: UTF-32LE, not UTF-16LE"}},
      {"UTF-32LE without a byte-order mark", Utf32LeBytes("\r\nп=p\r\nи=i\r\n"), "", {}, 1,
       {"encoding: UTF-32LE, not UTF-16LE"}},
      {"UTF-16BE without a byte-order mark", Swapped(Utf16Bytes("\r\nп=p\r\nи=i\r\n")), "", {},
       1, {"encoding: UTF-16BE, not UTF-16LE"}},
      {"entries after a U+0000", Utf16Bytes("\r\nп=p\r\nи") + std::string(2, '\0') +
                                     Utf16Bytes("=i\r\nр=r\r\n"),
       Utf16Bytes("\r\nab=x\r\n") + std::string(2, '\0') + Utf16Bytes("\r\ncd=y\r\n"), {}, 1,
       {"entries taken: 1, for 1 keys", "line 3: reading stops for good at a U+0000 unit; the 20 "
        "bytes from it on are not read (2 lines with \"=\")",
        "line 3: reading stops for good at a U+0000 unit; the 18 bytes from it on are not read (1 "
        "line with \"=\")"}},
      {"an odd last byte", kGoodChars + "x", "", {}, 1,
       {"the file has an odd number of bytes"}},
      {"keys native to the code page", kGoodChars, "", {"--code-page", "1251"}, 0,
       {"note: 1 entry starts with a character native to code page 1251: \"п\" (line 2)",
        "No problem found."}},
  };
  // clang-format on
}

TEST_F(CommandTest, TablesExplainsWhatTheReadersTakeAndLose) {
  for (const TableCase& c : TableCases()) {
    SCOPED_TRACE(c.what);
    // Errors are dropped because the files need not exist, as before the first row.
    std::error_code ignored;
    // Both files go before each row: an empty string in the row writes no file, so one left from
    // the row before would be read in its place.
    fs::remove(tables() / "veloma1.tbl", ignored);
    fs::remove(tables() / "veloma2.tbl", ignored);
    Tables(c.chars, c.sequences);
    std::vector<std::string> arguments{"tables", "--dir", Utf8(tables())};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome run = Veloma(arguments);
    // A failed expectation does not end the loop, so one run shows every row that is wrong.
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.said) {
      // A plain substring search, so a row may give just the start of a message, such as "1 byte,
      // not one whole". Text beyond the listed pieces is not checked.
      EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\n" << run.out;
    }
  }
}

// Gives the module instead of a folder and expects the full path of the table in the report, which
// shows where the command looked. A missing sequence table is no problem and leaves the status at
// 0, unlike a missing character table.
TEST_F(CommandTest, TablesFindsTheFilesBesideTheModule) {
  Tables(Utf16Bytes("\r\nп=p\r\n"));
  const Outcome run = Veloma({"tables", "--module", ModuleOption()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(Utf8(tables() / "veloma1.tbl")), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("not found: the module works with the character table alone"),
            std::string::npos)
      << run.out;
}

// A folder, a named pipe or a device where a table file should be is named
// for what it is, at once; the module reads no table from any of them.
TEST_F(CommandTest, TablesNamesWhatItWasGivenInPlaceOfAFile) {
  struct Case {
    const char* what;
    const char* table;  // the file it stands in for
    std::function<bool(const fs::path&)> make;
    std::string said;
  };
  // clang-format off
  const Case cases[] = {
      {"a folder", "veloma1.tbl", [](const fs::path& path) { return fs::create_directory(path); },
       "a folder, not a file: the module replaces nothing at all"},
      {"a named pipe", "veloma1.tbl", platform::MakeNamedPipe,
       "a named pipe, not a file: the module replaces nothing at all"},
      {"a device", "veloma1.tbl",
       [](const fs::path& path) {
         // The link puts an endless device under the table's name: reading /dev/zero to its end
         // would not finish. On Windows no link is made and the row is skipped.
         std::error_code error;
         if (!kWindows) fs::create_symlink("/dev/zero", path, error);
         return !kWindows && !error;
       },
       "a device, not a file: the module replaces nothing at all"},
      {"a folder for the sequence table", "veloma2.tbl",
       [](const fs::path& path) { return fs::create_directory(path); },
       "a folder, not a file: the module works with the character table alone"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = work() / P(c.what);
    fs::create_directories(folder);
    // Without a good character table the report would also complain about that one, and the status
    // 1 could not be put down to the folder in the sequence table's place.
    if (std::string(c.table) == "veloma2.tbl") WriteFile(folder / "veloma1.tbl", kGoodChars);
    if (!c.make(folder / c.table)) {
      // Printed by hand because GTEST_SKIP would leave the whole test, and the remaining rows with
      // it.
      std::printf("[ SKIPPED  ] %s: none can be made here\n", c.what);
      continue;
    }
    // The time limit is part of the check: a command that opened a pipe with no writer, or read
    // the device to its end, would hang. It has to tell what the entry is without reading it.
    const Outcome run = WithinSeconds(Program(), {"tables", "--dir", Utf8(folder)}, work(), 20);
    // A folder in place of the sequence table counts as a problem, although a missing sequence
    // table does not.
    EXPECT_EQ(run.status, 1) << "ended after 20 s";
    // Path, line break and indent are matched together with the message, so the message must stand
    // under the right table.
    EXPECT_NE(run.out.find(Utf8(folder / c.table) + "\n  " + c.said), std::string::npos) << run.out;
  }
}

// Every replacement that rename refuses in a name, the check reports: for
// each, a character table maps "п" to it, and a file named "п" is renamed.
TEST_F(CommandTest, TablesReportsEveryReplacementThatRenameRefuses) {
  struct Case {
    const char* what;
    // Kept as bytes because an unpaired surrogate cannot be written as valid UTF-8 text for
    // Utf16Bytes.
    std::string replacement;  // UTF-16LE bytes
    // The part of the message after "would make a name ", or just its beginning.
    const char* said;         // in the report; empty: no problem
    // False with a message, as for "ab.", means refused on Windows and accepted elsewhere. False
    // with no message means accepted everywhere.
    bool refusedEverywhere;   // by rename; else on Windows only, if said
  };
  // U+D83D with its low byte first, the first half of a pair.
  const std::string unpairedHigh("\x3D\xD8", 2);
  // U+DE00 begins with a zero byte, so the length must be given: without it the string would end
  // at once and be empty.
  const std::string unpairedLow("\x00\xDE", 2);
  // clang-format off
  const Case cases[] = {
      {"a tab", Utf16Bytes("a\tb"), "hold the control character U+0009", true},
      {"an escape", Utf16Bytes("a\x1B"), "hold the control character U+001B", true},
      {"DEL", Utf16Bytes("a\x7F"), "hold the control character U+007F", true},
      {"the first C1 control", Utf16Bytes("a\u0080"), "hold the control character U+0080", true},
      {"the last C1 control", Utf16Bytes("\u009Fb"), "hold the control character U+009F", true},
      {"a high surrogate alone", Utf16Bytes("a") + unpairedHigh,
       "hold the unpaired surrogate U+D83D", true},
      {"a low surrogate alone", unpairedLow + Utf16Bytes("b"), "hold the unpaired surrogate U+DE00",
       true},
      {"a colon", Utf16Bytes("a:b"), "hold \":\", which a Windows file name cannot hold", true},
      {"a star", Utf16Bytes("a*"), "hold \"*\"", true},
      {"a pipe", Utf16Bytes("|"), "hold \"|\"", true},
      {"a backslash", Utf16Bytes("a\\b"), "hold a path separator \"\\\"", true},
      {"a trailing dot", Utf16Bytes("ab."), "end in a dot or a space", false},
      {"a trailing space", Utf16Bytes("ab "), "end in a dot or a space", false},
      {"a surrogate pair", Utf16Bytes("\U0001F600"), "", false},
      {"a dot inside", Utf16Bytes("a.b"), "", false},
      {"a no-break space and a soft hyphen", Utf16Bytes("a\u00A0\u00AD"), "", false},
  };
  // clang-format on
  const fs::path folder = work() / "names";
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables(Utf16Bytes("\r\nп=") + c.replacement + Utf16Bytes("\r\n"));
    // The code page is fixed so that the report does not depend on the machine. п is foreign to
    // 1252, so no note about native keys appears.
    const Outcome checked = Veloma({"tables", "--dir", Utf8(tables()), "--code-page", "1252"});
    const bool reported = !std::string(c.said).empty();
    EXPECT_EQ(checked.status, reported ? 1 : 0) << checked.out;
    // A row with a message must show it with its line and key; a row without one must get the
    // all-clear, so a false alarm fails as well.
    EXPECT_NE(checked.out.find(reported ? std::string("line 2: the replacement of \"п\" would "
                                                      "make a name ") +
                                              c.said
                                        : std::string("No problem found.")),
              std::string::npos)
        << checked.out;

    // The name is п alone, without an extension, so the replacement becomes the whole name. That
    // is what puts the dot of "ab." or the space of "ab " at the very end, where it matters.
    WriteFile(folder / P("п"), "kept");
    // A dry run still has to refuse a bad name but leaves the file in place under its old name.
    const Outcome renamed =
        Veloma({"rename", "--module", ModuleOption(), "--dry-run", Utf8(folder / P("п"))});
    // For "ab." the first part is false and the row has a message, so refused is true on Windows
    // only. For "a.b" it is false everywhere.
    const bool refused = c.refusedEverywhere || (reported && kWindows);
    EXPECT_EQ(renamed.status, refused ? 1 : 0) << renamed.out << renamed.err;
    // Compared in both directions: the words must appear when the name is refused and be absent
    // when it is accepted.
    EXPECT_EQ(renamed.err.find("not renamed") != std::string::npos, refused) << renamed.err;
    // Holds one way only: whatever rename refuses must be reported, but the check may report more,
    // such as a trailing dot on a system where rename accepts it. It also catches a new row marked
    // as refused that has no message.
    if (refused) {
      EXPECT_TRUE(reported) << "rename refuses what the check passes";
    }
  }
}

}  // namespace
}  // namespace veloma::testing
