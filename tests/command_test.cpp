// The veloma command end to end: started as a program, in a folder of its
// own with a copy of the module and small tables written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program.h"

namespace veloma::testing {
namespace {

namespace fs = std::filesystem;

const bool kWindows = fs::path::preferred_separator != '/';

// Test texts are UTF-8 in the source; paths take them as such.
fs::path P(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// UTF-8 to the bytes of a UTF-16LE table file.
std::string Utf16Bytes(std::string_view utf8) {
  const std::u16string units = P(utf8).u16string();
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

const std::string kBom = "\xFF\xFE";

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

unsigned AnsiCodePage() {
  const char* value = std::getenv("VELOMA_TEST_ACP");
  return value == nullptr ? 0 : static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A temporary folder with a copy of the module; tables written on request.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() /
            ("veloma-command-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(root_ / "module");
    const char* built = std::getenv("VELOMA_MODULE");
    builtModule_ = fs::absolute(built != nullptr ? built : "veloma.wdx64");
    fs::copy_file(builtModule_, module());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Under the built module's own name: veloma.wdx for the 32-bit build.
  fs::path module() const { return root_ / "module" / builtModule_.filename(); }
  fs::path tables() const { return root_ / "module"; }
  fs::path work() const { return root_; }

  void Tables(const std::string& charBytes, const std::string& sequenceBytes = {}) {
    if (!charBytes.empty()) WriteFile(tables() / "veloma1.tbl", charBytes);
    if (!sequenceBytes.empty()) WriteFile(tables() / "veloma2.tbl", sequenceBytes);
  }

  Outcome Veloma(const std::vector<std::string>& arguments) {
    const char* command = std::getenv("VELOMA_COMMAND");
    const fs::path program = fs::absolute(command != nullptr ? command : "veloma");
    Outcome run;
    std::string why;
    // Under Wine the start of a process now and then fails before the
    // program runs at all (it cannot map its address space): start it again.
    for (int start = 0; start < 3; ++start) {
      run.status = platform::RunProgram(program, arguments, root_, root_ / "out.txt",
                                        root_ / "err.txt", &why);
      if (run.status >= 0) break;
    }
    EXPECT_GE(run.status, 0) << "cannot start " << Utf8(program) << ": " << why;
    run.out = ReadFile(root_ / "out.txt");
    run.err = ReadFile(root_ / "err.txt");
    return run;
  }

  std::string ModuleOption() const { return Utf8(module()); }

  fs::path root_;
  fs::path builtModule_;
};

// --- veloma fields ---

const std::string kWorkedExampleTable =
    Utf16Bytes("\r\nき=ki\r\nゃ=ya\r\nп=p\r\nи=i\r\nр=r\r\n");

struct ExampleRow {
  std::string name;  // below the root, '/'-separated
  std::vector<std::string> values;
};

// The worked example of the README under its two code pages.
std::vector<ExampleRow> ExampleRows(unsigned codePage) {
  if (codePage == 1251) {
    return {{"Docs/きゃ.txt", {"yes", "kya.txt", "kya.txt", "kya.txt", "kya.txt"}},
            {"Docs/пир.txt", {"no", "пир.txt", "pir.txt", "пир.txt", "pir.txt"}},
            {"Пример/a.txt", {"no", "a.txt", "a.txt", "a.txt", "a.txt"}},
            {"Docs/한국.txt", {"yes", "__.txt", "__.txt", "한국.txt", "한국.txt"}}};
  }
  return {{"Docs/きゃ.txt", {"yes", "kya.txt", "kya.txt", "kya.txt", "kya.txt"}},
          {"Docs/пир.txt", {"yes", "pir.txt", "pir.txt", "pir.txt", "pir.txt"}},
          {"Пример/a.txt", {"yes", "a.txt", "a.txt", "a.txt", "a.txt"}},
          {"Docs/한국.txt", {"yes", "__.txt", "__.txt", "한국.txt", "한국.txt"}}};
}

std::string HostPath(const std::string& below) {
  std::string path = (kWindows ? "C:\\" : "/") + below;
  if (kWindows) {
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  return path;
}

const std::vector<std::string> kFieldNames = {"HasUnicode", "NameNoUnicode",
                                              "NameReplaceNoEnglish", "NameReplaceUserUnicode",
                                              "NameReplaceUserAll"};

// Columns of the test's own texts: two for Hangul and kana, else one.
size_t Columns(const std::string& utf8) {
  size_t columns = 0;
  for (char16_t unit : P(utf8).u16string()) {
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
    for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    expected += "  {\"Path\": \"" + escaped + "\"";
    for (size_t field = 0; field < kFieldNames.size(); ++field) {
      const std::string& value = rows[i].values[field];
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
      if (i + 1 < row.size()) expected += std::string(widths[i] - Columns(row[i]) + 2, ' ');
    }
    expected += "\n";
  }
  const Outcome run = Fields("table");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

TEST_F(CommandTest, FieldsWithoutAModuleSaysWhichFileFailed) {
  const Outcome run = Veloma({"fields", "--module", Utf8(work() / "missing.wdx64"), "a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.wdx64: cannot load the module"), std::string::npos) << run.err;
}

// --- Usage ---

TEST_F(CommandTest, AnswersHelpVersionAndUsageErrors) {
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
  Tables(kWorkedExampleTable, Utf16Bytes("\r\nпи=PI\r\n"));
  const Outcome run = Veloma({"translit", "--module", ModuleOption(), "--code-page", "1252",
                          "きゃ", "пир", "한국"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "kya\nPIr\n한국\n");
  const Outcome native = Veloma({"translit", "--module", ModuleOption(), "--code-page", "1251", "пир"});
  EXPECT_EQ(native.out, "пир\n");
}

// --- veloma tables ---

struct TableCase {
  const char* what;
  std::string chars;  // bytes of veloma1.tbl; empty: no file
  std::string sequences;
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> said;  // each must appear in the report
};

const std::string kGoodChars = Utf16Bytes("\r\nп=p\r\n");

std::vector<TableCase> TableCases() {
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
      {"keys native to the code page", kGoodChars, "", {"--code-page", "1251"}, 0,
       {"note: 1 entry starts with a character native to code page 1251: \"п\" (line 2)",
        "No problem found."}},
  };
}

TEST_F(CommandTest, TablesExplainsWhatTheReadersTakeAndLose) {
  for (const TableCase& c : TableCases()) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    fs::remove(tables() / "veloma1.tbl", ignored);
    fs::remove(tables() / "veloma2.tbl", ignored);
    Tables(c.chars, c.sequences);
    std::vector<std::string> arguments{"tables", "--dir", Utf8(tables())};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome run = Veloma(arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.said) {
      EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\n" << run.out;
    }
  }
}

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

// Every entry below `folder`: its '/'-separated path and its content, or
// "<folder>" for a folder.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::u8string generic = entry.path().lexically_relative(folder).generic_u8string();
    const std::string name(generic.begin(), generic.end());
    entries[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  }
  return entries;
}

std::multiset<std::string> Contents(const std::map<std::string, std::string>& snapshot) {
  std::multiset<std::string> contents;
  for (const auto& [name, content] : snapshot) contents.insert(content);
  return contents;
}

class RenameTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Tables(Utf16Bytes("\r\nп=p\r\nи=i\r\nр=r\r\nк=k\r\n"));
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
  EXPECT_EQ(names, (std::vector<std::string>{"ki (1).txt", "ki.txt", "pir", "pir (1).txt",
                                             "pir.txt", "pir/ki.txt", "plain.txt"}));
  EXPECT_EQ(after.at("ki.txt"), "the ki that was there");
  EXPECT_EQ(after.at("ki (1).txt"), "Cyrillic ki");
  EXPECT_EQ(after.at("pir/ki.txt"), "inside");
  EXPECT_EQ(Contents(after), Contents(before));

  // One line per rename: the deepest first, old and new path.
  const std::string lines = ReadFile(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5) << lines;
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
  ASSERT_EQ(Veloma({"rename", "--module", ModuleOption(), "--log", Utf8(log),
                    Utf8(folder_ / P("ки.txt"))})
                .status,
            0);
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
  EXPECT_EQ(ReadFile(log), Utf8(folder_ / P("ки.txt")) + "\t" + Utf8(folder_ / "ki (1).txt") + "\n");
  fs::remove(log);
}

TEST_F(RenameTest, RenamesALinkAsItselfAndNeverGoesIntoIt) {
  const fs::path outside = work() / "outside";
  fs::create_directories(outside);
  WriteFile(outside / P("пир.txt"), "outside");
  const fs::path links = work() / "links";
  fs::create_directories(links);
  std::error_code error;
  fs::create_directory_symlink(outside, links / P("пик"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const Outcome run = Veloma({"rename", "--module", ModuleOption(), "--log",
                              Utf8(work() / "links.tsv"), "-r", Utf8(links)});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(fs::is_symlink(links / "pik"));
  EXPECT_EQ(ReadFile(outside / P("пир.txt")), "outside");
  EXPECT_FALSE(fs::exists(outside / "pir.txt"));
}

TEST_F(RenameTest, RenamesOnlyTheContentOfTheCurrentFolder) {
  const Outcome plain = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "."});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("only with -r"), std::string::npos) << plain.err;
  const Outcome walked = Veloma({"rename", "--module", ModuleOption(), "--dry-run", "-r",
                                 Utf8(folder_ / P("пир") / ".")});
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

}  // namespace
}  // namespace veloma::testing
