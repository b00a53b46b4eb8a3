// `veloma fields`: the module's five fields for paths, as a file manager
// asks them.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command/commands.h"
#include "command/module_files.h"
#include "command/output.h"
#include "command/text.h"
#include "command/walk.h"
#include "plugin/host_interface.h"
#include "plugin/module_host.h"

namespace veloma::command {

namespace fs = std::filesystem;

namespace {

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

}  // namespace veloma::command
