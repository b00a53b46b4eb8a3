// `veloma fields`: the module's five fields for paths, as a file manager
// asks them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command/commands.h"
#include "command/module_files.h"
#include "command/output.h"
#include "command/text.h"
#include "command/walk.h"
#include "platform/program.h"
#include "plugin/host_interface.h"
#include "plugin/module_host.h"

namespace veloma::command {

namespace fs = std::filesystem;

namespace {

struct DisplayedPath {
  std::string display;  // as the user gave it, or below what they gave
  fs::path path;
};

// The paths of a list file, one a line, read through the platform: a named
// pipe or a device is refused at once, never waited on.
bool ReadPathList(const fs::path& file, std::vector<DisplayedPath>* paths) {
  std::string text;
  std::string why;
  if (!platform::ReadWholeTextFile(file, &text, &why)) {
    const std::string kind = WhatIsThere(file);
    PrintError(Utf8FromPath(file) +
               ": cannot be read: " + (kind.empty() ? why : kind + ", not a file"));
    return false;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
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
  // The walk starts from an absolute path, and each entry is then taken relative to it. For the
  // folder "Music", an entry x/y.mp3 below it is shown under "Music", while `path` keeps the entry
  // as the walk gave it.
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
  // Entries found before the walk failed stay in `paths`, so the caller can still report on them.
  if (!ok) PrintError(folder.display + ": cannot walk the whole folder: " + error);
  return ok;
}

std::string ValueText(const FieldValue& value) {
  if (value.code == kTypeBoolean) return value.flag ? "yes" : "no";
  if (value.code == kTypeWideString) return Utf8FromUtf16(value.text);
  return "(code " + std::to_string(value.code) + ")";
}

// A value that is neither a boolean nor a string becomes null, so each object keeps the same keys;
// `ValueText` shows its code instead.
std::string ValueJson(const FieldValue& value) {
  if (value.code == kTypeBoolean) return value.flag ? "true" : "false";
  if (value.code == kTypeWideString) return JsonString(Utf8FromUtf16(value.text));
  return "null";
}

// The paths to show: those of the list file, then those given; with -r,
// each folder followed by every entry below it. False when a path list or
// a folder could not be read whole.
bool GatherPaths(const FieldsOptions& options, std::vector<DisplayedPath>* paths) {
  bool ok = true;
  if (!options.from.empty() && !ReadPathList(options.from, paths)) ok = false;
  for (const fs::path& path : options.paths) paths->push_back({Utf8FromPath(path), path});
  if (!options.recursive) return ok;
  std::vector<DisplayedPath> walked;
  for (const DisplayedPath& path : *paths) {
    // ".", ".." (with or without a trailing separator) stand for the
    // folder the walk starts from, which is not one of its entries.
    const fs::path last = PathFromUtf8(WithoutTrailingSeparators(path.display)).filename();
    const bool startOnly = (last == "." || last == "..") && IsRealFolder(path.path);
    if (!startOnly) walked.push_back(path);
    if (IsRealFolder(path.path) && !Walk(path, &walked)) ok = false;
  }
  *paths = std::move(walked);
  return ok;
}

// The module's answers for each path, as table rows (a header first) and as
// JSON objects. False when a path had to be left out.
bool AskFields(const HostedModule& module, const std::vector<DisplayedPath>& paths,
               std::vector<std::vector<std::string>>* rows, std::vector<std::string>* json) {
  bool ok = true;
  std::vector<std::string> header{"Path"};
  for (const FieldInfo& field : module.fields()) header.push_back(field.name);
  rows->push_back(header);
  for (const DisplayedPath& shown : paths) {
    bool valid = false;
    const std::u16string hostPath = HostPath(shown.path, &valid);
    if (!valid) {
      PrintError(shown.display + ": the name is not valid UTF-8; left out");
      ok = false;
      continue;
    }
    std::vector<std::string> row{OneLine(shown.display)};
    std::string object = "  {\"Path\": " + JsonString(shown.display);
    for (size_t field = 0; field < module.fields().size(); ++field) {
      const FieldValue value = module.Value(hostPath, static_cast<int>(field));
      row.push_back(OneLine(ValueText(value)));
      object += ", " + JsonString(module.fields()[field].name) + ": " + ValueJson(value);
    }
    rows->push_back(std::move(row));
    json->push_back(object + "}");
  }
  return ok;
}

void PrintFields(const std::string& format, const std::vector<std::vector<std::string>>& rows,
                 const std::vector<std::string>& json) {
  if (format == "json") {
    std::string out = "[\n";
    for (size_t i = 0; i < json.size(); ++i) out += json[i] + (i + 1 < json.size() ? ",\n" : "\n");
    Print(out + "]\n");
  } else if (format == "tsv") {
    std::string out;
    for (const auto& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) out += row[i] + (i + 1 < row.size() ? "\t" : "\n");
    }
    Print(out);
  } else {
    Print(AlignedTable(rows));
  }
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
  std::vector<DisplayedPath> paths;
  bool ok = GatherPaths(options, &paths);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> json;
  if (!AskFields(module, paths, &rows, &json)) ok = false;
  PrintFields(options.format, rows, json);
  return ok ? kSuccess : kFailure;
}

}  // namespace veloma::command
