/*
 * Turns the command's options into the paths the module works with, and reads its table files
 * through the module's own code. ReadTable and TableBeside both pass their path through HostPath
 * first, so the module's functions get the same absolute UTF-16 form that a host would hand them.
 */
#include "command/module_files.h"

#include <string>
#include <system_error>

#include "command/text.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "plugin/host_interface.h"
#include "plugin/module_host.h"
#include "tables/file_reading.h"

namespace veloma::command {

namespace fs = std::filesystem;

fs::path ModuleFile(const fs::path& option) {
  return option.empty() ? DefaultModulePath() : option;
}

std::u16string HostPath(const fs::path& path, bool* ok) {
  std::error_code ignored;
  fs::path full = fs::absolute(path, ignored);
  // fs::absolute gives an empty path on failure; the path as given is then used.
  if (full.empty()) full = path;
  std::u16string text;
  *ok = PathToUtf16(full.make_preferred(), &text);
  return text;
}

namespace {

std::string InWords(platform::TargetKind kind) {
  switch (kind) {
    case platform::TargetKind::Folder:
      return "a folder";
    case platform::TargetKind::Pipe:
      return "a named pipe";
    case platform::TargetKind::Device:
      return "a device";
    // Covers an ordinary file and a missing one alike; callers that must tell them apart look at
    // the kind itself.
    default:
      return "";
  }
}

}  // namespace

std::string WhatIsThere(const fs::path& path) { return InWords(platform::KindOfTarget(path)); }

TableText ReadTable(const fs::path& path) {
  TableText table;
  table.path = Utf8FromPath(path);
  const platform::TargetKind kind = platform::KindOfTarget(path);
  table.found = kind != platform::TargetKind::Missing;
  table.notAFile = InWords(kind);
  bool ok = false;
  std::u16string name = HostPath(path, &ok);
  // Stops before anything is opened, since reading a pipe could wait without end.
  if (!table.found || !table.notAFile.empty() || !ok) return table;
  std::string ignored;
  // The raw bytes are kept beside the decoded units. A failure here is ignored, because `readable`
  // depends on the module's reader alone.
  platform::ReadWholeTextFile(path, &table.bytes, &ignored);
  size_t units = 0;
  char16_t* text = ReadWholeFile(name.c_str(), kSystemFiles, &units);
  if (text == nullptr) return table;
  table.readable = true;
  // The units are copied before the reader's buffer is given back.
  table.units.assign(text, units);
  kSystemFiles.release(text);
  return table;
}

fs::path TableBeside(const fs::path& module, const char16_t* suffix) {
  bool ok = false;
  const std::u16string modulePath = HostPath(module, &ok);
  std::u16string path(modulePath.size() + 8, u'\0');
  if (!ok || !TablePathFrom(modulePath.c_str(), suffix, path.data(), path.size())) return {};
  // The buffer was sized generously, so the path is cut at its terminator.
  path.resize(std::char_traits<char16_t>::length(path.c_str()));
  return fs::path(std::u16string_view(path));
}

unsigned CodePageOption(int option) {
  return option < 0 ? platform::AnsiCodePage() : static_cast<unsigned>(option);
}

}  // namespace veloma::command
