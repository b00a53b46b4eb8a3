// `veloma fields`, `veloma tables` and `veloma translit`.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "command/commands.h"
#include "command/module_host.h"
#include "command/output.h"
#include "command/table_report.h"
#include "command/text.h"
#include "command/walk.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "plugin/host_interface.h"
#include "tables/char_table.h"
#include "tables/file_reading.h"
#include "tables/sequence_table.h"
#include "tables/table_names.h"
#include "translit/transliterate.h"

namespace veloma::command {

namespace fs = std::filesystem;

namespace {

fs::path ModuleFile(const std::string& option) {
  return option.empty() ? DefaultModulePath() : PathFromUtf8(option);
}

// A path as the host hands it over: absolute, in the system's separators.
std::u16string HostPath(const fs::path& path, bool* ok) {
  std::error_code ignored;
  fs::path full = fs::absolute(path, ignored);
  if (full.empty()) full = path;
  std::u16string text;
  *ok = PathToUtf16(full.make_preferred(), &text);
  return text;
}

struct DisplayedPath {
  std::string display;  // as the user gave it, or below what they gave
  fs::path path;
};

bool ReadPathList(const std::string& file, std::vector<DisplayedPath>* paths) {
  std::ifstream in(PathFromUtf8(file), std::ios::binary);
  if (!in) {
    PrintError(file + ": cannot be read");
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (line.empty() || line[0] == '#') continue;
    paths->push_back({line, PathFromUtf8(line)});
  }
  return true;
}

// Adds every entry below `folder`, never going into a link.
bool Walk(const DisplayedPath& folder, std::vector<DisplayedPath>* paths) {
  std::string error;
  std::error_code ignored;
  fs::path start = fs::absolute(folder.path, ignored);
  if (start.empty()) start = folder.path;
  const bool ok = WalkFolder(
      start,
      [&](const fs::path& entry, bool) {
        paths->push_back({JoinShown(folder.display, entry.lexically_relative(start)), entry});
        PrintWalkProgress(paths->size());
      },
      &error);
  PrintProgress("");
  if (!ok) PrintError(folder.display + ": cannot walk the whole folder: " + error);
  return ok;
}

std::string ValueText(const FieldValue& value) {
  if (value.code == kTypeBoolean) return value.flag ? "yes" : "no";
  if (value.code == kTypeWideString) return Utf8FromUtf16(value.text);
  return "(code " + std::to_string(value.code) + ")";
}

std::string ValueJson(const FieldValue& value) {
  if (value.code == kTypeBoolean) return value.flag ? "true" : "false";
  if (value.code == kTypeWideString) return JsonString(Utf8FromUtf16(value.text));
  return "null";
}

// The text of one table file, read by the module's own reader.
TableText ReadTable(const fs::path& path) {
  TableText table;
  table.path = Utf8FromPath(path);
  std::error_code error;
  table.found = fs::exists(path, error);
  bool ok = false;
  std::u16string name = HostPath(path, &ok);
  if (!table.found || !ok) return table;
  std::string ignored;
  platform::ReadWholeTextFile(path, &table.bytes, &ignored);
  size_t units = 0;
  char16_t* text = ReadWholeFile(name.c_str(), kSystemFiles, &units);
  if (text == nullptr) return table;
  table.readable = true;
  table.units.assign(text, units);
  kSystemFiles.release(text);
  return table;
}

// The two table files of a module file: its name up to the last dot, then
// "1.tbl" or "2.tbl", as the module derives them.
fs::path TableBeside(const fs::path& module, const char16_t* suffix) {
  bool ok = false;
  const std::u16string modulePath = HostPath(module, &ok);
  std::u16string path(modulePath.size() + 8, u'\0');
  if (!ok || !TablePathFrom(modulePath.c_str(), suffix, path.data(), path.size())) return {};
  path.resize(std::char_traits<char16_t>::length(path.c_str()));
  return fs::path(std::u16string_view(path));
}

unsigned CodePageOption(int option) {
  return option < 0 ? platform::AnsiCodePage() : static_cast<unsigned>(option);
}

}  // namespace

int RunFields(const FieldsOptions& options) {
  const fs::path modulePath = ModuleFile(options.module);
  HostedModule module;
  std::string why;
  if (!module.Load(modulePath, &why)) {
    PrintError(Utf8FromPath(modulePath) + ": cannot load the module: " + why);
    return kFailure;
  }

  int status = kSuccess;
  std::vector<DisplayedPath> paths;
  if (!options.from.empty() && !ReadPathList(options.from, &paths)) status = kFailure;
  for (const std::string& path : options.paths) paths.push_back({path, PathFromUtf8(path)});
  if (options.recursive) {
    std::vector<DisplayedPath> walked;
    for (const DisplayedPath& path : paths) {
      // ".", ".." (with or without a trailing separator) stand for the
      // folder the walk starts from, which is not one of its entries.
      const fs::path last = PathFromUtf8(WithoutTrailingSeparators(path.display)).filename();
      const bool startOnly = (last == "." || last == "..") && IsRealFolder(path.path);
      if (!startOnly) walked.push_back(path);
      if (IsRealFolder(path.path) && !Walk(path, &walked)) {
        status = kFailure;
      }
    }
    paths = std::move(walked);
  }

  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> json;
  std::vector<std::string> header{"Path"};
  for (const FieldInfo& field : module.fields()) header.push_back(field.name);
  rows.push_back(header);
  for (const DisplayedPath& shown : paths) {
    bool ok = false;
    const std::u16string hostPath = HostPath(shown.path, &ok);
    if (!ok) {
      PrintError(shown.display + ": the name is not valid UTF-8; left out");
      status = kFailure;
      continue;
    }
    std::vector<std::string> row{OneLine(shown.display)};
    std::string object = "  {\"Path\": " + JsonString(shown.display);
    for (size_t field = 0; field < module.fields().size(); ++field) {
      const FieldValue value = module.Value(hostPath, static_cast<int>(field));
      row.push_back(OneLine(ValueText(value)));
      object += ", " + JsonString(module.fields()[field].name) + ": " + ValueJson(value);
    }
    rows.push_back(std::move(row));
    json.push_back(object + "}");
  }

  if (options.format == "json") {
    std::string out = "[\n";
    for (size_t i = 0; i < json.size(); ++i) out += json[i] + (i + 1 < json.size() ? ",\n" : "\n");
    Print(out + "]\n");
  } else if (options.format == "tsv") {
    std::string out;
    for (const auto& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) out += row[i] + (i + 1 < row.size() ? "\t" : "\n");
    }
    Print(out);
  } else {
    Print(AlignedTable(rows));
  }
  return status;
}

int RunTables(const TablesOptions& options) {
  fs::path chars;
  fs::path sequences;
  if (!options.dir.empty()) {
    chars = PathFromUtf8(options.dir) / kDeliveredCharTable;
    sequences = PathFromUtf8(options.dir) / kDeliveredSequenceTable;
  } else {
    const fs::path module = ModuleFile(options.module);
    chars = TableBeside(module, kCharTableSuffix);
    sequences = TableBeside(module, kSequenceTableSuffix);
    if (chars.empty() || sequences.empty()) {
      PrintError(Utf8FromPath(module) + ": no table paths can be derived from this module path");
      return kFailure;
    }
  }
  const TableReport report =
      ExplainTables(ReadTable(chars), ReadTable(sequences), CodePageOption(options.codePage));
  Print(report.text);
  return report.problems == 0 ? kSuccess : kFailure;
}

int RunTranslit(const TranslitOptions& options) {
  const fs::path module = ModuleFile(options.module);
  const fs::path charsPath = TableBeside(module, kCharTableSuffix);
  const fs::path sequencesPath = TableBeside(module, kSequenceTableSuffix);
  TableText chars = ReadTable(charsPath);
  TableText sequenceText = ReadTable(sequencesPath);
  int status = kSuccess;
  auto charTable = std::make_unique<CharTable>();
  auto sequenceTable = std::make_unique<SequenceTable>();
  if (!chars.readable) {
    // Without a character table the module runs no pass at all.
    PrintError(Utf8FromPath(charsPath) + ": " +
               (chars.found ? "empty or unreadable" : "not found") + "; nothing is replaced");
    status = kFailure;
  } else {
    ParseCharTable(chars.units.data(), charTable.get());
    if (sequenceText.readable) ParseSequenceTable(sequenceText.units.data(), sequenceTable.get());
  }
  const ReplacementTables tables{charTable.get(),
                                 sequenceText.readable ? sequenceTable.get() : nullptr};
  const unsigned codePage = CodePageOption(options.codePage);
  std::string out;
  for (const std::string& text : options.texts) {
    std::u16string units = Utf16FromUtf8(text);
    if (chars.readable) {
      const size_t room = std::max(units.size(), static_cast<size_t>(kPassBufferUnits));
      units.resize(room + 1, u'\0');
      TransliterateWith(tables, codePage, units.data(), kPassBufferUnits - 1);
      units.resize(std::char_traits<char16_t>::length(units.c_str()));
    }
    out += Utf8FromUtf16(units) + "\n";
  }
  Print(out);
  FreeSequenceTable(sequenceTable.get());
  return status;
}

}  // namespace veloma::command
