#include "command/walk.h"

#include "platform/program.h"
#include "command/text.h"

namespace veloma::command {

namespace fs = std::filesystem;

std::string JoinShown(const std::string& shown, const fs::path& relative) {
  const char separator = static_cast<char>(fs::path::preferred_separator);
  std::string joined = shown;
  if (!joined.empty() && joined.back() != separator && joined.back() != '/') joined += separator;
  return joined + Utf8FromPath(fs::path(relative).make_preferred());
}

bool IsRealFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && !error && !platform::IsLink(path);
}

bool WalkFolder(const fs::path& folder,
                const std::function<void(const fs::path& entry, bool isFolder)>& visit,
                std::string* error) {
  bool ok = true;
  std::error_code failure;
  fs::directory_iterator entries(folder, failure);
  for (; !failure && entries != fs::directory_iterator(); entries.increment(failure)) {
    const fs::path entry = entries->path();
    const bool isFolder = IsRealFolder(entry);
    visit(entry, isFolder);
    if (isFolder && !WalkFolder(entry, visit, error)) ok = false;
  }
  if (failure) {
    if (error != nullptr && ok) *error = Utf8FromPath(folder) + ": " + failure.message();
    return false;
  }
  return ok;
}

}  // namespace veloma::command
