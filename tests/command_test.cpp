// The veloma command end to end: started as a program, in a folder of its
// own with a copy of the module and small tables written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "platform/program.h"

namespace veloma::testing {
namespace {

// Tells the host apart at run time, so that both branches of a test are compiled everywhere.
const bool kWindows = fs::path::preferred_separator != '/';

const std::string kBom = "\xFF\xFE";

// The code page that the test run announces, or 0 when the variable is unset or holds no number. 0
// makes the tests of the worked example skip.
unsigned AnsiCodePage() {
  const char* value = std::getenv("VELOMA_TEST_ACP");
  return value == nullptr ? 0 : static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

// A temporary folder with a copy of the module; tables written on request.
class CommandTest : public CommandFixture {
 protected:
  CommandTest() : CommandFixture("command") {}

  fs::path tables() const { return root_ / "module"; }
  fs::path work() const { return root_; }

  // Writes only what is given. An empty argument leaves the file of an earlier call in place, so a
  // test that needs a table to be absent has to remove it first.
  void Tables(const std::string& charBytes, const std::string& sequenceBytes = {}) {
    if (!charBytes.empty()) WriteFile(tables() / "veloma1.tbl", charBytes);
    if (!sequenceBytes.empty()) WriteFile(tables() / "veloma2.tbl", sequenceBytes);
  }

  std::string ModuleOption() const { return Utf8(module()); }
};

// --- veloma fields ---

const std::string kWorkedExampleTable =
    Utf16Bytes("\r\nき=ki\r\nゃ=ya\r\nп=p\r\nи=i\r\nр=r\r\n");

struct ExampleRow {
  std::string name;  // below the root, '/'-separated
  // In the order of kFieldNames. The first is "yes" or "no", which AsJson turns into true or
  // false.
  std::vector<std::string> values;
};

// The worked example of docs/fields.md under its two code pages.
std::vector<ExampleRow> ExampleRows(unsigned codePage) {
  // Cyrillic belongs to code page 1251, so пир.txt counts as having no Unicode: NameNoUnicode and
  // NameReplaceUserUnicode keep it, while NameReplaceNoEnglish and NameReplaceUserAll still give
  // pir.txt.
  if (codePage == 1251) {
    return {{"Docs/きゃ.txt", {"yes", "kya.txt", "kya.txt", "kya.txt", "kya.txt"}},
            {"Docs/пир.txt", {"no", "пир.txt", "pir.txt", "пир.txt", "pir.txt"}},
            {"Пример/a.txt", {"no", "a.txt", "a.txt", "a.txt", "a.txt"}},
            {"Docs/한국.txt", {"yes", "__.txt", "__.txt", "한국.txt", "한국.txt"}}};
  }
  // These rows hold for 1252, where Cyrillic is foreign; other code pages never get here, because
  // SetUp skips them. The table has no Hangul, so 한국 becomes __ in the first two name fields and
  // stays whole in the last two.
  return {{"Docs/きゃ.txt", {"yes", "kya.txt", "kya.txt", "kya.txt", "kya.txt"}},
          {"Docs/пир.txt", {"yes", "pir.txt", "pir.txt", "pir.txt", "pir.txt"}},
          {"Пример/a.txt", {"yes", "a.txt", "a.txt", "a.txt", "a.txt"}},
          {"Docs/한국.txt", {"yes", "__.txt", "__.txt", "한국.txt", "한국.txt"}}};
}

// Makes an absolute path of the host: Docs/пир.txt gives /Docs/пир.txt, or C:\Docs\пир.txt on
// Windows. No file is created there; the expected fields follow from the path text alone.
std::string HostPath(const std::string& below) {
  std::string path = (kWindows ? "C:\\" : "/") + below;
  if (kWindows) {
    // Going byte by byte is enough, since in UTF-8 a '/' byte is never part of a longer character.
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  return path;
}

// The order is that of the columns in all three formats.
const std::vector<std::string> kFieldNames = {"HasUnicode", "NameNoUnicode",
                                              "NameReplaceNoEnglish", "NameReplaceUserUnicode",
                                              "NameReplaceUserAll"};

// Columns of the test's own texts: two for Hangul and kana, else one.
size_t Columns(const std::string& utf8) {
  size_t columns = 0;
  // Counts apart from the command's own DisplayWidth, so the table test does not measure that code
  // against itself. きゃ.txt gives 2 + 2 + 4 = 8 columns. It goes by UTF-16 units, so it holds for
  // the basic plane only.
  for (char16_t unit : P(utf8).u16string()) {
    columns += (unit >= 0x3040 && unit <= 0x30FF) || (unit >= 0xAC00 && unit <= 0xD7A3) ? 2 : 1;
  }
  return columns;
}

class FieldsOfTheWorkedExample : public CommandTest {
 protected:
  // The base SetUp must run first, because Tables writes into the module folder that it makes. A
  // skip here also keeps the test body from running.
  void SetUp() override {
    CommandTest::SetUp();
    if (AnsiCodePage() != 1252 && AnsiCodePage() != 1251) {
      GTEST_SKIP() << "the worked example gives code pages 1252 and 1251";
    }
    Tables(kWorkedExampleTable);
    for (const ExampleRow& row : ExampleRows(AnsiCodePage())) {
      arguments_.push_back(HostPath(row.name));
    }
  }
  // The paths come last and in row order, which is the order the tests expect in the output.
  Outcome Fields(const std::string& format) {
    std::vector<std::string> arguments{"fields", "--module", ModuleOption(), "--format", format};
    arguments.insert(arguments.end(), arguments_.begin(), arguments_.end());
    return Veloma(arguments);
  }
  std::vector<std::string> arguments_;
};

TEST_F(FieldsOfTheWorkedExample, AsTabSeparatedValues) {
  std::string expected = "Path";
  for (const std::string& name : kFieldNames) expected += "\t" + name;
  expected += "\n";
  for (const ExampleRow& row : ExampleRows(AnsiCodePage())) {
    expected += HostPath(row.name);
    for (const std::string& value : row.values) expected += "\t" + value;
    expected += "\n";
  }
  const Outcome run = Fields("tsv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

// The comparison is exact down to spaces: one object to a line, two spaces before it, and no comma
// after the last.
TEST_F(FieldsOfTheWorkedExample, AsJson) {
  std::string expected = "[\n";
  const auto rows = ExampleRows(AnsiCodePage());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string path = HostPath(rows[i].name);
    std::string escaped;
    // The backslash is the one character in these paths that JSON wants escaped: C:\Docs becomes
    // C:\\Docs. Off Windows nothing changes.
    for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    expected += "  {\"Path\": \"" + escaped + "\"";
    for (size_t field = 0; field < kFieldNames.size(); ++field) {
      const std::string& value = rows[i].values[field];
      // Field 0 is HasUnicode, a bare JSON boolean; the others are names and stand in quotes.
      const std::string shown =
          field == 0 ? (value == "yes" ? "true" : "false") : "\"" + value + "\"";
      expected += ", \"" + kFieldNames[field] + "\": " + shown;
    }
    expected += i + 1 < rows.size() ? "},\n" : "}\n";
  }
  expected += "]\n";
  const Outcome run = Fields("json");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

TEST_F(FieldsOfTheWorkedExample, AsATableAlignedByDisplayWidth) {
  std::vector<std::vector<std::string>> rows{{"Path"}};
  rows[0].insert(rows[0].end(), kFieldNames.begin(), kFieldNames.end());
  for (const ExampleRow& row : ExampleRows(AnsiCodePage())) {
    rows.push_back({HostPath(row.name)});
    rows.back().insert(rows.back().end(), row.values.begin(), row.values.end());
  }
  // A column is as wide as its widest cell, the header included, plus two spaces. A cell of 8
  // columns in a column of 12 is followed by 12 - 8 + 2 = 6 spaces.
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Columns(row[i]));
  }
  std::string expected;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      expected += row[i];
      // The last cell gets no padding, so it adds no spaces at the end of a line.
      if (i + 1 < row.size()) expected += std::string(widths[i] - Columns(row[i]) + 2, ' ');
    }
    expected += "\n";
  }
  const Outcome run = Fields("table");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

// The arguments are well formed, so the status is 1 for a failed run and not the 2 of a usage
// error.
TEST_F(CommandTest, FieldsWithoutAModuleSaysWhichFileFailed) {
  const Outcome run = Veloma({"fields", "--module", Utf8(work() / "missing.wdx64"), "a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.wdx64: cannot load the module"), std::string::npos) << run.err;
}

// --- Usage ---

TEST_F(CommandTest, AnswersHelpVersionAndUsageErrors) {
  // Status 2 marks a usage error. An empty inOutput or inErrors is found in any text, so it leaves
  // that stream unchecked.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string inOutput;
    std::string inErrors;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: veloma", ""},
      {{"fields", "--help"}, 0, "--format", ""},
      {{"tables", "--help"}, 0, "--code-page", ""},
      {{"translit", "--help"}, 0, "TEXT", ""},
      {{"rename", "--help"}, 0, "--undo", ""},
      {{"--version"}, 0, "veloma ", ""},
      {{}, 2, "", "subcommand"},
      {{"frobnicate"}, 2, "", "subcommand"},
      {{"fields", "--format", "xml", "a.txt"}, 2, "", "xml"},
      {{"rename", "--field", "7", "a.txt"}, 2, "", "7"},
      {{"rename"}, 2, "", "--undo"},
      {{"tables", "--dir", "a", "--module", "b"}, 2, "", "excludes"},
  };
  for (const Case& c : cases) {
    const Outcome run = Veloma(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    EXPECT_EQ(run.status, c.status) << "veloma" << shown << "\n" << run.err;
    EXPECT_NE(run.out.find(c.inOutput), std::string::npos) << "veloma" << shown << "\n" << run.out;
    EXPECT_NE(run.err.find(c.inErrors), std::string::npos) << "veloma" << shown << "\n" << run.err;
  }
}

// --- veloma translit ---

TEST_F(CommandTest, TranslitRunsThePassWithTheTablesBesideTheModule) {
  // The sequence пи=PI goes before the single letters п=p and и=i, so пир becomes PIr and not pir.
  // Hangul has no entry and passes through.
  Tables(kWorkedExampleTable, Utf16Bytes("\r\nпи=PI\r\n"));
  const Outcome run = Veloma({"translit", "--module", ModuleOption(), "--code-page", "1252",
                          "きゃ", "пир", "한국"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "kya\nPIr\n한국\n");
  // Under 1251 the same word is native to the code page and comes back unchanged, although both
  // tables have entries for it.
  const Outcome native = Veloma({"translit", "--module", ModuleOption(), "--code-page", "1251", "пир"});
  EXPECT_EQ(native.out, "пир\n");
}

// --- veloma tables ---

struct TableCase {
  const char* what;
  std::string chars;  // bytes of veloma1.tbl; empty: no file
  // Bytes of veloma2.tbl; empty here too means that the case has no such file.
  std::string sequences;
  // Added after --dir and its folder.
  std::vector<std::string> arguments;
  // 0 for a report without a problem, even if it holds a note; 1 once a problem is reported.
  int status;
  std::vector<std::string> said;  // each must appear in the report
};

// A character table without a problem of its own, so that in the cases about sequences the status
// comes from the sequence table.
const std::string kGoodChars = Utf16Bytes("\r\nп=p\r\n");

// UTF-8 to the bytes of a UTF-32LE file (text of the basic plane).
std::string Utf32LeBytes(std::string_view utf8) {
  std::string bytes;
  for (char16_t unit : P(utf8).u16string()) {
    // Low byte, high byte, then two zero bytes: п, U+043F, gives 3F 04 00 00.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
    bytes += std::string(2, '\0');
  }
  return bytes;
}

// Exchanges the two bytes of each unit, which turns UTF-16LE into UTF-16BE. An odd last byte would
// stay where it is.
std::string Swapped(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

std::vector<TableCase> TableCases() {
  // The byte counts in the U+0000 case follow from its texts. In the character table the zero
  // unit, "=i" and "р=r" with their line breaks make 1 + 4 + 5 = 10 units, or 20 bytes; in the
  // sequence table it is 1 + 8 = 9 units, or 18 bytes. A change to those texts changes the
  // numbers.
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
       {"line 2: the replacement of \"п\" holds \"/\", which a Windows file name cannot hold"}},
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
      {"a replacement over seven units", kGoodChars, Utf16Bytes("\r\nab=12345678\r\n"), {}, 1,
       {"line 2: the replacement \"12345678\" is cut to \"1234567\""}},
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
}

TEST_F(CommandTest, TablesExplainsWhatTheReadersTakeAndLose) {
  for (const TableCase& c : TableCases()) {
    SCOPED_TRACE(c.what);
    // Tables does not write an empty text, so without this a case that lacks a table would find
    // the one of the case before.
    std::error_code ignored;
    fs::remove(tables() / "veloma1.tbl", ignored);
    fs::remove(tables() / "veloma2.tbl", ignored);
    Tables(c.chars, c.sequences);
    std::vector<std::string> arguments{"tables", "--dir", Utf8(tables())};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome run = Veloma(arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // The report may say more than this; only the presence of each text is checked.
    for (const std::string& text : c.said) {
      EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\n" << run.out;
    }
  }
}

// Without --dir the tables are looked for beside the module. A missing sequence table is no
// problem and leaves the status at 0, unlike a missing character table, which gives 1.
TEST_F(CommandTest, TablesFindsTheFilesBesideTheModule) {
  Tables(Utf16Bytes("\r\nп=p\r\n"));
  const Outcome run = Veloma({"tables", "--module", ModuleOption()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(Utf8(tables() / "veloma1.tbl")), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("not found: the module works with the character table alone"),
            std::string::npos)
      << run.out;
}

// --- veloma rename ---

std::multiset<std::string> Contents(const std::map<std::string, std::string>& snapshot) {
  // A multiset counts files of equal content separately, so comparing two of these shows whether a
  // file was lost or overwritten, whatever the files are called now.
  std::multiset<std::string> contents;
  for (const auto& [name, content] : snapshot) contents.insert(content);
  return contents;
}

class RenameTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // With these entries пир.txt and pир.txt both lead to pir.txt, ки.txt leads to the existing
    // ki.txt, and the folder пир to pir.
    Tables(Utf16Bytes("\r\nп=p\r\nи=i\r\nр=r\r\nк=k\r\n"));
    // One level below work(), so that logs and captured output written there do not turn up in
    // Snapshot(folder_).
    folder_ = work() / "names";
    fs::create_directories(folder_ / P("пир"));
    // Two names that become one, a name whose new name is taken, and a folder
    // with content; each file's content tells it apart.
    WriteFile(folder_ / P("пир.txt"), "Cyrillic pir");
    WriteFile(folder_ / P("pир.txt"), "mixed pir");
    WriteFile(folder_ / P("ки.txt"), "Cyrillic ki");
    WriteFile(folder_ / "ki.txt", "the ki that was there");
    WriteFile(folder_ / P("пир/ки.txt"), "inside");
    WriteFile(folder_ / "plain.txt", "unchanged");
  }
  fs::path folder_;
};

TEST_F(RenameTest, DryRunChangesNothing) {
  const auto before = Snapshot(folder_);
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r", Utf8(folder_)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("would rename"), std::string::npos) << run.out;
  EXPECT_EQ(Snapshot(folder_), before);
  // A run without --log puts its log into the current folder, here work(), under a name with this
  // beginning. A dry run must not leave one.
  for (const auto& entry : fs::directory_iterator(work())) {
    EXPECT_FALSE(Utf8(entry.path().filename()).starts_with("veloma-rename-"))
        << "a dry run wrote a log";
  }
}

TEST_F(RenameTest, NumbersClashesLosesNothingAndUndoesExactly) {
  const auto before = Snapshot(folder_);
  const fs::path log = work() / "renames.tsv";
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r",
                          Utf8(folder_)});
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  const auto after = Snapshot(folder_);
  std::vector<std::string> names;
  for (const auto& [name, content] : after) names.push_back(name);
  // The order is that of the map's keys by bytes: a space sorts before a dot and a dot before a
  // slash, hence "pir (1).txt", "pir.txt", "pir/ki.txt".
  EXPECT_EQ(names, (std::vector<std::string>{"ki (1).txt", "ki.txt", "pir", "pir (1).txt",
                                             "pir.txt", "pir/ki.txt", "plain.txt"}));
  EXPECT_EQ(after.at("ki.txt"), "the ki that was there");
  EXPECT_EQ(after.at("ki (1).txt"), "Cyrillic ki");
  EXPECT_EQ(after.at("pir/ki.txt"), "inside");
  EXPECT_EQ(Contents(after), Contents(before));

  // One line per rename: the deepest first, old and new path.
  const std::string lines = ReadFile(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5) << lines;
  // The file inside goes before its folder, so its record still names the folder as пир.
  EXPECT_TRUE(lines.starts_with(Utf8(folder_ / P("пир") / P("ки.txt")) + "\t")) << lines;

  // An undo can be planned as well, and the plan must leave the renamed tree alone.
  const Outcome plan = Veloma({"rename", "--undo", Utf8(log), "--dry-run"});
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find("would restore"), std::string::npos) << plan.out;
  EXPECT_EQ(Snapshot(folder_), after);

  const Outcome undo = Veloma({"rename", "--undo", Utf8(log)});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(Snapshot(folder_), before);
}

// The log has to be open before the first rename, because a rename without a record could not be
// undone. Its folder does not exist here, so the run gives up with the tree untouched.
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
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
  // ки.txt has become ki (1).txt, since ki.txt was taken, and now its old name is in use again.
  // Undo must neither overwrite the newcomer nor lose the renamed file, and reports the entry with
  // status 1.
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
  // ki.txt was named too but needs no change, so the log starts with ки.txt. A record holds the
  // old path, the new path, an identity and the word "renamed", with tabs between them.
  const std::string record = ReadFile(log);
  EXPECT_TRUE(record.starts_with(Utf8(folder_ / P("ки.txt")) + "\t" + Utf8(folder_ / "ki (1).txt") +
                                 "\t"))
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
  // Taking an error code instead of an exception lets the test skip where links cannot be made,
  // for want of the right or of support in the file system.
  fs::create_directory_symlink(outside, links / P("пик"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "links.tsv"), "-r", Utf8(links)});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(fs::is_symlink(links / "pik"));
  // The table would change the name of this file, so finding it under its old name shows that -r
  // did not go through the link.
  EXPECT_EQ(ReadFile(outside / P("пир.txt")), "outside");
  EXPECT_FALSE(fs::exists(outside / "pir.txt"));
}

TEST_F(RenameTest, RenamesOnlyTheContentOfTheCurrentFolder) {
  // A dot stands for the folder itself, which is not renamed when given this way. Without -r its
  // content is not asked for either, so nothing is left to do and the run fails.
  const Outcome plain = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "."});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("only with -r"), std::string::npos) << plain.err;
  // The same holds for a longer path that ends in a dot: the content of пир is planned, the folder
  // is not.
  const Outcome walked = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r",
                                 Utf8(folder_ / P("пир") / ".")});
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_NE(walked.out.find("-> ki.txt"), std::string::npos) << walked.out;
  // The line break closes the name, so that a line ending in "-> pir.txt" would not match.
  EXPECT_EQ(walked.out.find("-> pir\n"), std::string::npos) << walked.out;
}

TEST_F(CommandTest, RenameRefusesNamesATableBreaksAndGoesOn) {
  // Each table has к=k beside its bad entry, since к.txt must still be renamed after the other
  // file is refused. Two of the names show how a result goes wrong only as a whole: пп with п=.
  // would become "..", and пи with both letters replaced by nothing would be empty.
  struct Case {
    const char* what;
    std::string table;
    std::string name;
    std::string said;
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables(c.table);
    const fs::path folder = work() / "refused";
    // The k.txt of the case before would otherwise take the new name of к.txt.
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
    // A run appends to a log that exists, so each case begins without one.
    fs::remove(log);
  }
}

// п.txt turns into CON.txt. Windows reserves the device name even with an extension, while
// elsewhere it is a name like any other, so the expected outcome depends on the host.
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

// The lines of a log, each without its line break.
std::vector<std::string> LogLines(const fs::path& log) {
  // getline also gives a last line that lacks its break, so an unfinished record counts. An empty
  // or unreadable log gives no lines.
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(log));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(RenameTest, UndoRenamesOnlyWhatTheRunRenamedAndLogsItself) {
  const fs::path log = work() / "renames.tsv";
  const auto before = Snapshot(folder_);
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r",
                    Utf8(folder_)}).status, 0);
  const auto after = Snapshot(folder_);
  // Another file now has the new name of one of them.
  WriteFile(folder_ / "another.tmp", "another file");
  // Moved over the old file, so the name now leads to a file with another identity. Writing into
  // ki (1).txt would have kept the identity and gone unnoticed by undo.
  fs::rename(folder_ / "another.tmp", folder_ / "ki (1).txt");

  const fs::path undoLog = work() / "undo.tsv";
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(undoLog)});
  // One refused entry is enough for status 1, yet the other four renames are undone.
  EXPECT_EQ(undo.status, 1) << undo.out << undo.err;
  EXPECT_NE(undo.err.find("ki (1).txt is no longer the entry that was renamed"),
            std::string::npos) << undo.err;
  EXPECT_EQ(ReadFile(folder_ / "ki (1).txt"), "another file");
  EXPECT_FALSE(fs::exists(folder_ / P("ки.txt")));
  // The state before the run, but without ки.txt, whose content was lost when the other file took
  // its place.
  auto restored = before;
  restored.erase("ки.txt");
  restored["ki (1).txt"] = "another file";
  EXPECT_EQ(Snapshot(folder_), restored);

  // A second undo finds everything in place and does nothing.
  const Outcome again = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u2.tsv")});
  // The fifth entry is ki (1).txt, which still leads to the other file.
  EXPECT_NE(again.out.find("in place already: 4 of 5 entries"), std::string::npos)
      << again.out << again.err;
  EXPECT_EQ(Snapshot(folder_), restored);
  EXPECT_FALSE(fs::exists(work() / "u2.tsv")) << "a log without a rename in it";

  // The undo's own log undoes the undo.
  EXPECT_EQ(LogLines(undoLog).size(), 4u);
  const Outcome redo = Veloma({"rename", "--undo", Utf8(undoLog), "--log", Utf8(work() / "r.tsv")});
  EXPECT_EQ(redo.status, 0) << redo.err;
  // The undo's log records its renames from the new names back to the old, so undoing it leads to
  // the state after the first run, again with the other file in place.
  auto redone = after;
  redone["ki (1).txt"] = "another file";
  EXPECT_EQ(Snapshot(folder_), redone);
}

TEST_F(CommandTest, UndoRefusesWhatIsNoRenameLog) {
  fs::create_directories(work() / "a folder");
  WriteFile(work() / "empty.tsv", "");
  // The first line has two fields, as has a record without an identity, and must still not pass
  // for one.
  WriteFile(work() / "notes.txt", "shopping\tlist\nmilk\n");
  struct Case {
    std::string log;
    std::string said;
  };
  // The null device can be opened and reads as empty, yet it gets the answer for a folder or a
  // missing file, not the one for an empty log.
  const Case cases[] = {
      {Utf8(work() / "a folder"), "cannot be read as a rename log"},
      {Utf8(work() / "missing.tsv"), "cannot be read as a rename log"},
      {Utf8(work() / "empty.tsv"), "not a rename log: it holds no renames"},
      {Utf8(work() / "notes.txt"), "not a rename log: no line of it is a record"},
      {kWindows ? "NUL" : "/dev/null", "cannot be read as a rename log"},
  };
  for (const Case& c : cases) {
    const Outcome undo = Veloma({"rename", "--undo", c.log});
    EXPECT_EQ(undo.status, 1) << c.log;
    EXPECT_NE(undo.err.find(c.said), std::string::npos) << c.log << "\n" << undo.err;
  }
}

// The rename and its record are made by hand here: two paths and nothing else. Undo then cannot
// tell whether pir.txt is still the renamed entry, so it goes by the names, warns on the error
// output and ends with 0.
TEST_F(RenameTest, UndoTakesALogWithoutIdentitiesAndSaysSo) {
  const fs::path log = work() / "old.tsv";
  fs::rename(folder_ / P("пир.txt"), folder_ / "pir.txt");
  WriteFile(log, Utf8(folder_ / P("пир.txt")) + "\t" + Utf8(folder_ / "pir.txt") + "\n");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.err.find("without the identities"), std::string::npos) << undo.err;
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
}

TEST_F(RenameTest, UndoSettlesAnUnfinishedRecordByTheIdentity) {
  // A run stopped between its record and its mark: once after the rename
  // was made, once before.
  const fs::path log = work() / "renames.tsv";
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("пир.txt")), Utf8(folder_ / P("ки.txt"))}).status, 0);
  std::vector<std::string> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 2u);
  // Takes off the mark but leaves the tab before it. A record that ends there says that a rename
  // was about to be made, not that it was.
  for (std::string& line : lines) line.erase(line.size() - std::string("renamed").size());
  // The rename of ки.txt made but not marked; one of plain.txt recorded and
  // never made, last and unfinished.
  platform::FileIdentity plain;
  ASSERT_TRUE(platform::IdentityOf(folder_ / "plain.txt", &plain));
  // Volume and file number in hexadecimal with a colon between. Two numbers of up to 16 digits,
  // the colon and the final zero take 34 of the 64 characters.
  char identity[64];
  std::snprintf(identity, sizeof identity, "%llx:%llx",
                static_cast<unsigned long long>(plain.volume),
                static_cast<unsigned long long>(plain.file));
  WriteFile(log, lines[0] + "renamed\n" + lines[1] + "\n" + Utf8(folder_ / "plain.txt") + "\t" +
                     Utf8(folder_ / "plain2.txt") + "\t" + identity + "\t");
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  // The identities of the first two records are found under the new names, so those files go back.
  // That of plain.txt is found under its old name, so this entry counts as in place.
  EXPECT_NE(undo.out.find("in place already: 1 of 3 entries"), std::string::npos) << undo.out;
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
  EXPECT_EQ(ReadFile(folder_ / P("ки.txt")), "Cyrillic ki");
  EXPECT_EQ(ReadFile(folder_ / "plain.txt"), "unchanged");

  // A run that appends to it starts on a line of its own.
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))}).status, 0);
  const std::vector<std::string> appended = LogLines(log);
  // Three earlier lines and one new one. Without a break put in first, the new record would run on
  // from the unfinished one for plain.txt and both would be spoilt.
  ASSERT_EQ(appended.size(), 4u);
  EXPECT_TRUE(appended[2].ends_with(std::string("\t") + identity + "\t")) << appended[2];
  EXPECT_TRUE(appended[3].starts_with(Utf8(folder_ / P("ки.txt")) + "\t")) << appended[3];
}

TEST_F(RenameTest, NeverRenamesItsOwnLogNorTheFoldersHoldingIt) {
  // The table has a letter of the log's name and all those of its folder's, so both would be due
  // for a new name. Either rename would take the log away from the path under which it is written
  // and later read by undo.
  const fs::path logFolder = folder_ / P("пир");
  const fs::path log = logFolder / P("журнал.tsv");
  // In the first run the log is new, in the second it is there when the run begins.
  for (int run = 0; run < 2; ++run) {
    // The log is given relative to the current folder and the tree as an absolute path, so the
    // command has to see that both lead to the same entry.
    const Outcome renamed = VelomaIn(logFolder, {"rename", "--module", ModuleOption(), "--log",
                                                 Utf8(P("журнал.tsv")), "-r", Utf8(folder_)});
    // Only a usage error is ruled out; what counts is that the log stays where it was put.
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
  // Text without a number gives 0 and skips the test, just as a plain 0 does.
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 16;
  if (rounds <= 0) GTEST_SKIP() << "VELOMA_TEST_STOP_ROUNDS is 0";
  // The first kinds of platform::StopKind: interrupt, terminate, hang up, kill.
  const char* kindsText = std::getenv("VELOMA_TEST_STOP_KINDS");
  // Kept from 1 to 4, because the value is a divisor below and its remainder is cast to a
  // StopKind. With 2, the remainder is 0 or 1, for interrupt or terminate.
  const int kinds = std::clamp(kindsText != nullptr ? std::atoi(kindsText) : 4, 1, 4);
  Tables(Utf16Bytes("\r\nп=p\r\nа=a\r\nк=k\r\nф=f\r\nй=j\r\nл=l\r\n"));
  const fs::path tree = work() / "tree";
  // 24 folders with an inner one each and 40 files in all of them make 48 folders and 1920 files.
  // Every name holds a letter of the table, so a full run makes 1968 renames and gives the stop a
  // wide span to fall into.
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
    // Starts the command without waiting for it, unlike Veloma, so that it can be stopped at work.
    ASSERT_TRUE(platform::StartProgram(Program(),
                                       {"rename", "--module", ModuleOption(), "--log",
                                        Utf8(log), "-r", Utf8(tree)},
                                       work(), work() / "out.txt", work() / "err.txt", &started,
                                       &why))
        << why;
    // From 0 to just under 100 milliseconds, so the stop may fall before the log exists, between
    // two renames or after the end of the run.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 100000));
    platform::StopProgram(started, static_cast<platform::StopKind>(random() % kinds));
    // The program must be gone before the tree is looked at, or it could still rename while the
    // snapshot is taken.
    platform::WaitForProgram(&started, &why);
    // A record is written before its rename is made. Without a record there can be no rename, so
    // the tree must be as it was and there is nothing to undo.
    if (!fs::exists(log) || fs::file_size(log) == 0) {
      EXPECT_EQ(Snapshot(tree), before) << "renames without a log";
      continue;
    }
    // The log may break off at any point, even within a record, and undo must still accept it.
    // Each round has logs of its own, so none builds on an earlier one.
    const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log",
                                 Utf8(work() / ("undo-" + std::to_string(round) + ".tsv"))});
    EXPECT_EQ(undo.status, 0) << ReadFile(log) << undo.err;
    // Stops the test at once, since the next round starts from this tree and would otherwise fail
    // for the fault of this one.
    ASSERT_EQ(Snapshot(tree), before) << ReadFile(log) << undo.err;
  }
}

TEST_F(RenameTest, AFailedLogWriteLeavesTheLogWholeAndTheRenameUndone) {
  if (kWindows) GTEST_SKIP() << "a file size limit of the shell";
  const fs::path log = work() / "limited.tsv";
  // Up to the limit of one block of 512 bytes, less than a record.
  const std::string earlier(480, 'x');
  // 480 bytes and a line break make 481, which leaves 31 below the limit. A record with two
  // absolute paths is longer, so it cannot be written whole.
  WriteFile(log, earlier + "\n");
  // The shell sets the limit and then replaces itself with the command, which inherits it. The
  // first word after the script becomes $0, here the command's path, and the rest its arguments.
  const std::string command = "ulimit -f 1; exec \"$0\" \"$@\"";
  const Outcome run = VelomaIn(work(), {"-c", command, Utf8(Program()), "rename", "--module",
                                        ModuleOption(), "--log", Utf8(log),
                                        Utf8(folder_ / P("пир.txt"))},
                               "/bin/sh");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("the log cannot be written"), std::string::npos) << run.err;
  // No piece of the failed record may stay behind, or a later reader would meet half a line.
  EXPECT_EQ(ReadFile(log), earlier + "\n");
  // The rename has no record in the log, so the file must be found under its old name.
  EXPECT_EQ(ReadFile(folder_ / P("пир.txt")), "Cyrillic pir");
}

// --- New names ---

TEST_F(CommandTest, RefusesANewNameThatHidesTheFileOrLosesItsStem) {
  Tables(Utf16Bytes("\r\n♥=\r\nк=k\r\n"));
  const fs::path folder = work() / "stems";
  fs::create_directories(folder);
  // Each file holds its own old name, so the snapshot shows where every one of them ended up.
  for (const char* name : {"♥♥.png", "♥.png", ".♥к", "к♥.png", "♥"}) WriteFile(folder / P(name), name);
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "s.tsv"), "-r", Utf8(folder)});
  // The refusals decide the status, although two of the five files are renamed.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("♥♥.png: not renamed: the name would begin with a dot"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("♥.png: not renamed: the name would begin with a dot"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the name would be empty"), std::string::npos) << run.err;
  // With ♥ replaced by nothing, ♥♥.png and ♥.png would shrink to .png and ♥ to an empty name, so
  // they stay. .♥к began with a dot before and may become .k, and к♥.png keeps a stem and becomes
  // k.png.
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
  // Each щ grows to 70 letters, so the new name has 4 * 70 + 4 = 284 characters, and on Windows 4
  // * 130 + 4 = 524. Both are over the 255 that common file systems take for one name.
  WriteFile(folder / P("щщщщ.txt"), "long");
  const Outcome plan = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r",
                               Utf8(folder)});
  EXPECT_EQ(plan.status, 1);
  EXPECT_EQ(plan.out, "");
  EXPECT_NE(plan.err.find("more than a file name can hold"), std::string::npos) << plan.err;
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "plan.tsv"), "-r", Utf8(folder)});
  EXPECT_EQ(run.status, 1);
  // The refusal has to read the same word for word, so that the plan can be relied on to foretell
  // it.
  EXPECT_EQ(run.err, plan.err);
  EXPECT_FALSE(fs::exists(work() / "plan.tsv")) << "a log without a rename in it";

  // The only change is the letter case, and the new name is a hard link
  // to the same file (where names differ in case).
  fs::remove(folder / P("щщщщ.txt"));
  Tables(Utf16Bytes("\r\nK=k\r\n"));
  WriteFile(folder / "K.txt", "linked");
  std::error_code error;
  // Where case is ignored, k.txt is K.txt itself and the link cannot be made, so the rest is
  // skipped.
  fs::create_hard_link(folder / "K.txt", folder / "k.txt", error);
  if (error) GTEST_SKIP() << "no hard links that differ in case here";
  const Outcome linkPlan = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r",
                                   Utf8(folder)});
  const Outcome linkRun = Veloma({"rename", "--module", ModuleOption(), "--log",
                                  Utf8(work() / "plan.tsv"), "-r", Utf8(folder)});
  EXPECT_EQ(linkRun.status, 0) << linkRun.err;
  // Plan and run differ in two ways: the verb, and the line with the log's path that the run
  // prints first. Both are evened out here, and what is left must be equal.
  std::string planned = linkPlan.out;
  // 13 is the length of "would rename " with its last space. The new text does not contain the one
  // searched for, so the loop comes to an end.
  for (size_t at; (at = planned.find("would rename ")) != std::string::npos;) {
    planned.replace(at, 13, "renamed ");
  }
  EXPECT_EQ("log: " + Utf8(work() / "plan.tsv") + "\n" + planned, linkRun.out);
}

TEST_F(CommandTest, ShowsControlCharactersInNamesEscaped) {
  if (kWindows) GTEST_SKIP() << "Windows names hold no line breaks";
  // This replacement holds a separator and gets the file refused, which brings its name into an
  // error message.
  Tables(Utf16Bytes("\r\nп=a/b\r\n"));
  const fs::path folder = work() / "breaks";
  fs::create_directories(folder);
  WriteFile(folder / P("line\nп.txt"), "kept");
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r",
                              Utf8(folder)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("line\\nп.txt: not renamed"), std::string::npos) << run.err;
  // The one break is the end of the message. A raw break from the name would make it two lines.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(CommandTest, RefusesANameWithAnUnpairedSurrogateAndGoesOn) {
  if (kWindows) GTEST_SKIP() << "Windows names may hold unpaired surrogates";
  // The table is put together from pieces, because UTF-8 has no form for a lone surrogate and
  // Utf16Bytes starts from UTF-8.
  std::string table = Utf16Bytes("\r\nк=k\r\nп=");
  // The length is given because the first byte is zero and would otherwise end the text.
  table += std::string("\x00\xD8", 2);  // a high surrogate alone
  table += Utf16Bytes("\r\n");
  Tables(table);
  const fs::path folder = work() / "surrogates";
  fs::create_directories(folder);
  WriteFile(folder / P("п.txt"), "kept");
  WriteFile(folder / P("к.txt"), "renamed");
  // The dry run goes first, while к.txt still has its old name. Both runs must refuse п.txt in the
  // same way, and the real one must still rename к.txt.
  for (bool dryRun : {true, false}) {
    std::vector<std::string> arguments{"rename", "--module", ModuleOption(), "--log",
                                       Utf8(work() / "u.tsv"), "-r", Utf8(folder)};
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
  // All of these name the current folder or the one above, never an entry to rename. With ../ the
  // walk starts in names and meets пир, the current folder, which must not be planned for a rename
  // either.
  for (const char* given : {"./", "../", ".//", "."}) {
    const Outcome run = VelomaIn(inner, {"rename", "--module", ModuleOption(), "--dry-run", "-r",
                                         given});
    EXPECT_EQ(run.status, 0) << given << "\n" << run.err;
    EXPECT_EQ(run.out.find("-> pir\n"), std::string::npos) << given << "\n" << run.out;
    EXPECT_EQ(run.out.find("-> names"), std::string::npos) << given << "\n" << run.out;
    EXPECT_NE(run.out.find("-> ki.txt"), std::string::npos) << given << "\n" << run.out;
  }
  // After a real name the separator changes nothing: пир/ is the folder пир and is planned for a
  // rename, here even without -r.
  const Outcome named = VelomaIn(folder_, {"rename", "--module", ModuleOption(), "--dry-run",
                                           Utf8(P("пир/"))});
  EXPECT_NE(named.out.find("-> pir\n"), std::string::npos) << named.out << named.err;
}

TEST_F(RenameTest, ResolvesDotDotThroughALinkAsTheSystemDoes) {
  // Followed through the link, link/.. is the folder elsewhere. Worked out on the text alone, link
  // and .. would cancel out and lead to the ё.txt beside the link, so the two files have different
  // contents to tell them apart.
  const fs::path elsewhere = work() / "elsewhere" / "inner";
  fs::create_directories(elsewhere);
  WriteFile(work() / "elsewhere" / P("ё.txt"), "the one the path names");
  WriteFile(folder_ / P("ё.txt"), "beside the link");
  // Overwrites the table from SetUp, which leaves ё as the only key.
  Tables(Utf16Bytes("\r\nё=yo\r\n"));
  std::error_code error;
  fs::create_directory_symlink(elsewhere, folder_ / "link", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const Outcome run = VelomaIn(folder_, {"rename", "--module", ModuleOption(), "--log",
                                         Utf8(work() / "l.tsv"), Utf8(P("link/../ё.txt"))});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work() / "elsewhere" / "yo.txt"), "the one the path names");
  EXPECT_EQ(ReadFile(folder_ / P("ё.txt")), "beside the link");
  // The folder nowhere does not exist, so there is nothing to resolve and the run fails with a
  // message of its own.
  const Outcome missing = VelomaIn(folder_, {"rename", "--module", ModuleOption(),
                                             Utf8(P("nowhere/ё.txt"))});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("names nothing"), std::string::npos) << missing.err;
}

TEST_F(RenameTest, FieldsListsTheStartingFolderOnlyWhenNamed) {
  const Outcome dot = VelomaIn(folder_ / P("пир"), {"fields", "--module", ModuleOption(),
                                                    "--format", "tsv", "-r", "."});
  EXPECT_EQ(dot.status, 0) << dot.err;
  // Two lines are the header and ки.txt, since the dot only says where to start. When пир is given
  // by name, it has a line itself, which makes three.
  EXPECT_EQ(std::count(dot.out.begin(), dot.out.end(), '\n'), 2) << dot.out;
  const Outcome named = VelomaIn(folder_, {"fields", "--module", ModuleOption(), "--format",
                                           "tsv", "-r", Utf8(P("пир"))});
  EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'), 3) << named.out;
  // The break before and the tab after enclose the whole first cell, so the line of the file
  // inside would not match.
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
    // The three scripts take turns: level 0 is папка-папка-папка0 and level 4 is αλφα-αλφα-αλφα4.
    folder /= P(std::string(names[level % 3]) + std::to_string(level));
    // Made one level at a time through SystemPath, because the plain form of the path soon gets
    // too long for Windows.
    ASSERT_TRUE(fs::create_directory(platform::SystemPath(folder))) << Utf8(folder);
    files.push_back(folder / P("файл-к.txt"));
    platform::RecordFile file;
    std::string why;
    ASSERT_TRUE(platform::OpenRecordFile(files.back(), &file, &why)) << why;
    // The level is the content, so Contents can show that each file is still there exactly once.
    platform::AppendRecord(&file, "level " + std::to_string(level), &why);
    platform::CloseRecordFile(&file);
  }
  // Guards the test's purpose: with shorter names it would pass without ever trying a long path.
  ASSERT_GT(folder.native().size(), 400u);
  const auto before = Snapshot(tree);
  const fs::path log = work() / "deep.tsv";
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log), "-r",
                              Utf8(tree)});
  EXPECT_EQ(run.status, 0) << run.err;
  // 24 folders and 24 files, each with a letter of the table in its name, give one record each.
  EXPECT_EQ(LogLines(log).size(), 48u) << run.err;
  const auto after = Snapshot(tree);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(Contents(after), Contents(before));
  EXPECT_EQ(ReadFile(log).find("\\\\?\\"), std::string::npos) << "the ordinary form is logged";
  const Outcome undo = Veloma({"rename", "--undo", Utf8(log), "--log", Utf8(work() / "u.tsv")});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(Snapshot(tree), before);
  const Outcome fields = Veloma({"fields", "--module", ModuleOption(), "--format", "tsv", "-r",
                                 Utf8(tree)});
  EXPECT_EQ(fields.status, 0) << fields.err;
  // The header, the folder deep, which is listed because it was named, and its 48 entries: 50
  // lines.
  EXPECT_EQ(std::count(fields.out.begin(), fields.out.end(), '\n'), 1 + 1 + 48) << fields.err;
}

}  // namespace
}  // namespace veloma::testing
