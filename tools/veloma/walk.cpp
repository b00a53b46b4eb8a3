/*
 * Walks a folder tree depth first, handing each entry to the callback before descending into it.
 * Symbolic links are visited but not entered, so a link to a parent cannot cause endless
 * recursion.
 */
#include "tools/veloma/walk.h"

#include "platform/program.h"
#include "tools/veloma/text.h"

namespace veloma::command {

namespace fs = std::filesystem;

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
    // A failed subfolder spoils the result, but its siblings are still walked.
    if (isFolder && !WalkFolder(entry, visit, error)) ok = false;
  }
  if (failure) {
    // When `ok` is already false, a subfolder's message is kept.
    if (error != nullptr && ok) *error = Utf8FromPath(folder) + ": " + failure.message();
    return false;
  }
  return ok;
}

}  // namespace veloma::command
