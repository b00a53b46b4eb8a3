// The veloma command end to end: fields, translit and the usage every
// subcommand shares.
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
#include "platform/test_services.h"

namespace veloma::testing {
namespace {

// --- veloma fields ---

const std::string kWorkedExampleTable = Utf16Bytes("\r\nき=ki\r\nゃ=ya\r\nп=p\r\nи=i\r\nр=r\r\n");

// One file of the example. The values run in the order of kFieldNames, so values[0] is the yes or
// no of HasUnicode and the other four are names.
struct ExampleRow {
  std::string name;  // below the root, '/'-separated
  std::vector<std::string> values;
};

// The worked example of docs/fields.md under its two code pages.
std::vector<ExampleRow> ExampleRows(unsigned codePage) {
  // Code page 1251 holds the Cyrillic letters, so пир.txt has nothing to replace for NameNoUnicode
  // and HasUnicode is no, while NameReplaceNoEnglish still gives pir.txt.
  if (codePage == 1251) {
    return {{"Docs/きゃ.txt", {"yes", "kya.txt", "kya.txt", "kya.txt", "kya.txt"}},
            {"Docs/пир.txt", {"no", "пир.txt", "pir.txt", "пир.txt", "pir.txt"}},
            {"Пример/a.txt", {"no", "a.txt", "a.txt", "a.txt", "a.txt"}},
            {"Docs/한국.txt", {"yes", "__.txt", "__.txt", "한국.txt", "한국.txt"}}};
  }
  // These rows hold for 1252 alone, as the fixture skips any page but the two. Hangul has no entry
  // in the table, so under both pages it turns into underscores in two fields and stays in the two
  // User fields.
  return {{"Docs/きゃ.txt", {"yes", "kya.txt", "kya.txt", "kya.txt", "kya.txt"}},
          {"Docs/пир.txt", {"yes", "pir.txt", "pir.txt", "pir.txt", "pir.txt"}},
          {"Пример/a.txt", {"yes", "a.txt", "a.txt", "a.txt", "a.txt"}},
          {"Docs/한국.txt", {"yes", "__.txt", "__.txt", "한국.txt", "한국.txt"}}};
}

// Docs/a.txt becomes C:\Docs\a.txt on Windows and /Docs/a.txt elsewhere, so the command gets an
// absolute path in the host's own form.
std::string HostPath(const std::string& below) {
  std::string path = (kWindows ? "C:\\" : "/") + below;
  if (kWindows) {
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  return path;
}

// Serves as the header row, as the JSON keys and as the order of ExampleRow::values, so a change
// of order here has to be made in the rows too.
const std::vector<std::string> kFieldNames = {"HasUnicode", "NameNoUnicode", "NameReplaceNoEnglish",
                                              "NameReplaceUserUnicode", "NameReplaceUserAll"};

// Columns of the test's own texts: two for Hangul and kana, else one.
size_t Columns(const std::string& utf8) {
  size_t columns = 0;
  for (char16_t unit : P(utf8).u16string()) {
    // 0x3040 to 0x30FF are hiragana and katakana, 0xAC00 to 0xD7A3 the Hangul syllables. The name
    // きゃ.txt thus takes 2 + 2 + 4 = 8 columns.
    columns += (unit >= 0x3040 && unit <= 0x30FF) || (unit >= 0xAC00 && unit <= 0xD7A3) ? 2 : 1;
  }
  return columns;
}

class FieldsOfTheWorkedExample : public CommandTest {
 protected:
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

TEST_F(FieldsOfTheWorkedExample, AsJson) {
  std::string expected = "[\n";
  const auto rows = ExampleRows(AnsiCodePage());
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string path = HostPath(rows[i].name);
    std::string escaped;
    // Only the backslash needs escaping, as the example's paths hold no quotes or control
    // characters; letters outside ASCII are expected as plain UTF-8.
    for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    expected += "  {\"Path\": \"" + escaped + "\"";
    for (size_t field = 0; field < kFieldNames.size(); ++field) {
      const std::string& value = rows[i].values[field];
      // HasUnicode comes out as a bare JSON boolean, where the tab-separated form prints yes or
      // no; the names are quoted strings.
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
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Columns(row[i]));
  }
  std::string expected;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      expected += row[i];
      // Padding counts display columns, not bytes: 한국.txt is 10 bytes but 8 columns wide, so under
      // the 22 columns of NameReplaceUserUnicode it gets 22 - 8 + 2 = 16 blanks. The last cell
      // gets none.
      if (i + 1 < row.size()) expected += std::string(widths[i] - Columns(row[i]) + 2, ' ');
    }
    expected += "\n";
  }
  const Outcome run = Fields("table");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

// A list file as a user saves it: a byte-order mark, CR LF line ends,
// comments and empty lines; its paths come before those given.
TEST_F(CommandTest, FieldsTakesThePathsOfAListFileFirst) {
  const fs::path list = work() / P("имена.txt");
  // The byte-order mark stands right before the '#': if it were left on, the line would no longer
  // begin as a comment and could pass for a path. The final line ends in a bare LF, so both line
  // ends are covered.
  WriteFile(list, "\xEF\xBB\xBF# names\r\n" + HostPath("a/Москва.txt") + "\r\n\r\n" +
                      HostPath("b.txt") + "\n");
  const Outcome run = Veloma({"fields", "--module", ModuleOption(), "--format", "tsv", "--from",
                              Utf8(list), HostPath("c.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> paths;
  // The search starts behind the first line end to pass over the header; from each later line only
  // the path, the text before the first tab, is kept.
  for (size_t start = run.out.find('\n') + 1; start < run.out.size();) {
    const size_t end = run.out.find('\n', start);
    paths.push_back(run.out.substr(start, run.out.find('\t', start) - start));
    start = end + 1;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{HostPath("a/Москва.txt"), HostPath("b.txt"),
                                             HostPath("c.txt")}))
      << run.out;
}

// What is no file is refused at once, a named pipe too, which would wait
// for a writer if it were opened as a file.
TEST_F(CommandTest, FieldsRefusesAListThatIsNoFileAtOnce) {
  struct Case {
    const char* what;
    fs::path list;
    std::string said;  // after the path and ": "
  };
  const fs::path pipe = work() / "pipe.txt";
  const bool havePipe = platform::MakeNamedPipe(pipe);
  fs::create_directories(work() / "folder");
  // clang-format off
  std::vector<Case> cases = {
      {"a folder", work() / "folder", "cannot be read: a folder, not a file"},
      {"a missing file", work() / "missing.txt", "cannot be read: "},
  };
  // clang-format on
  if (havePipe) cases.push_back({"a named pipe", pipe, "cannot be read: a named pipe, not a file"});
  // /dev/zero never reaches an end, so a reader that took it for a file would go on without
  // finishing.
  if (!kWindows) cases.push_back({"a device", "/dev/zero", "cannot be read: a device, not a file"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The time limit turns a command that blocks on the list into a failed case rather than a hung
    // test run.
    const Outcome run = WithinSeconds(
        Program(), {"fields", "--module", ModuleOption(), "--from", Utf8(c.list), "a.txt"}, work(),
        20);
    EXPECT_EQ(run.status, 1) << "ended after 20 s";
    EXPECT_NE(run.err.find(Utf8(c.list) + ": " + c.said), std::string::npos) << run.err;
    // The paths given beside it are still answered.
    EXPECT_NE(run.out.find("a.txt"), std::string::npos) << run.out;
  }
}

TEST_F(CommandTest, FieldsWithoutAModuleSaysWhichFileFailed) {
  const Outcome run = Veloma({"fields", "--module", Utf8(work() / "missing.wdx64"), "a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.wdx64: cannot load the module"), std::string::npos) << run.err;
}

// --- Usage ---

TEST_F(CommandTest, AnswersHelpVersionAndUsageErrors) {
  // Usage errors end with status 2, not the 1 of a command that failed at its work, and the
  // message names the cause, such as the unknown format xml.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string inOutput;
    std::string inErrors;
  };
  // clang-format off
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
  // clang-format on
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
  // The second table maps the pair пи as a whole and goes before the single letters: пир gives
  // PIr, with only р left to the character table, not pir. The kana give kya, not the kiya of
  // their two entries strung together, and Hangul, which neither table holds, passes through.
  Tables(kWorkedExampleTable, Utf16Bytes("\r\nпи=PI\r\n"));
  const Outcome run = Veloma(
      {"translit", "--module", ModuleOption(), "--code-page", "1252", "きゃ", "пир", "한국"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "kya\nPIr\n한국\n");
  // Under 1251 the same letters belong to the code page, so neither table touches them. Both runs
  // name the page outright, which keeps the result independent of the machine's own.
  const Outcome native =
      Veloma({"translit", "--module", ModuleOption(), "--code-page", "1251", "пир"});
  EXPECT_EQ(native.out, "пир\n");
}

// Without a character table the module runs no pass: the text comes back
// as it is, and the command says why.
TEST_F(CommandTest, TranslitSaysWhyItReplacesNothing) {
  struct Case {
    const char* what;
    bool folder;  // a folder in the character table's place; else none at all
    std::string said;
  };
  // clang-format off
  const Case cases[] = {
      {"no character table", false, "veloma1.tbl: not found; nothing is replaced"},
      {"a folder in its place", true, "veloma1.tbl: a folder, not a file; nothing is replaced"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder stays for the cases after it, so the case with nothing in that place has to run
    // first.
    if (c.folder) fs::create_directory(tables() / "veloma1.tbl");
    const Outcome run = Veloma({"translit", "--module", ModuleOption(), "Москва"});
    EXPECT_EQ(run.status, 1);
    // The text is still printed though the status is 1, so only the status and the error output
    // tell that nothing was replaced.
    EXPECT_EQ(run.out, "Москва\n");
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace veloma::testing
