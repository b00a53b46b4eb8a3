#include "command/walk.h"

#include <vector>

#include "command/text.h"
#include "platform/program.h"

namespace veloma::command {

namespace fs = std::filesystem;

std::string JoinShown(const std::string& shown, const fs::path& relative) {
  const char separator = static_cast<char>(fs::path::preferred_separator);
  std::string joined = shown;
  // An empty `shown` gets no separator, which would turn a relative result into a rooted one.
  if (!joined.empty() && joined.back() != separator && joined.back() != '/') joined += separator;
  return joined + Utf8FromPath(fs::path(relative).make_preferred());
}

// The path as typed without its trailing separators ("a/" is "a", "./" is
// "."); a root keeps its own.
std::string WithoutTrailingSeparators(std::string text) {
  const auto separator = [](char c) {
    // Elsewhere a backslash can belong to a name, so it stays.
    return c == '/' || (fs::path::preferred_separator == '\\' && c == '\\');
  };
  // The last character is never removed: "/" stays whole.
  while (text.size() > 1 && separator(text.back())) {
    const std::string shorter = text.substr(0, text.size() - 1);
    if (PathFromUtf8(shorter).root_path() == PathFromUtf8(text)) break;  // "C:\"
    text = shorter;
  }
  return text;
}

bool IsRealFolder(const fs::path& path) {
  return platform::KindOf(path) == platform::EntryKind::Folder;
}

bool Exists(const fs::path& path) { return platform::KindOf(path) != platform::EntryKind::Missing; }

bool WalkFolder(const fs::path& folder,
                const std::function<void(const fs::path& entry, bool isFolder)>& visit,
                std::string* error) {
  std::vector<platform::FolderEntry> entries;
  std::string why;
  const bool listed = platform::ListFolder(folder, &entries, &why);
  bool ok = listed;
  if (!listed && error != nullptr) *error = Utf8FromPath(folder) + ": " + why;
  for (const platform::FolderEntry& entry : entries) {
    const fs::path path = folder / entry.name;
    const bool isFolder = entry.kind == platform::EntryKind::Folder;
    visit(path, isFolder);
    // After a failure, later folders are still walked but get a null `error`, so the first message
    // survives.
    if (isFolder && !WalkFolder(path, visit, ok ? error : nullptr)) ok = false;
  }
  return ok;
}

}  // namespace veloma::command
