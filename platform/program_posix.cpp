/*
 * Serves the command-line program with POSIX calls and a few Linux ones: /proc/self/exe for its
 * own path, renameat2 for a rename that does not replace. The functions share no state and need no
 * order of calls. Where a failure has a message, it goes into the caller's string, which may be
 * null. Running a program is the longest path: the words become argv, the child gets its folder
 * and streams, and the caller blocks until it ends.
 */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/program.h"

extern char** environ;

namespace veloma::platform {

// With an argc of 0 nothing is skipped, so the range is empty instead of starting past its end.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::filesystem::path ProgramFilePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

void WriteText(OutputStream stream, std::string_view text) {
  const int descriptor = stream == OutputStream::Standard ? STDOUT_FILENO : STDERR_FILENO;
  // write may take only part of the text, so the loop drops what was written and goes on. An
  // interrupted call is repeated; any other failure silently drops the rest.
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

bool IsTerminal(OutputStream stream) {
  return isatty(stream == OutputStream::Standard ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to, std::string* error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return RenameOutcome::Renamed;
  }
  // Kept at once, because later calls may change errno.
  const int failure = errno;
  if (failure == EEXIST) return RenameOutcome::TargetExists;
  if (error != nullptr) {
    *error = failure == EINVAL || failure == ENOSYS
                 ? "this file system cannot rename without the risk of replacing"
                 : std::strerror(failure);
  }
  return RenameOutcome::Failed;
}

bool IsLink(const std::filesystem::path& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool UsesWindowsFileNames() { return false; }

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, const std::filesystem::path& outputFile,
               const std::filesystem::path& errorFile, std::string* error) {
  // argv points into these strings, so the vector must be complete before the pointers are taken
  // and must outlive the spawn.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order added, so relative output paths are resolved
  // inside `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  // posix_spawn returns the error number itself, so errno is not consulted here.
  const int failure = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    if (error != nullptr) *error = std::strerror(failure);
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      if (error != nullptr) *error = std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (error != nullptr) *error = "ended by a signal";
  return -1;
}

}  // namespace veloma::platform
