// The tests' and the benchmark's services on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/test_services.h"

// POSIX leaves this declaration to the program. Passing it on gives a started program the changes
// made by SetEnvironment.
extern char** environ;

namespace veloma::platform {

// An empty value removes the variable, so one cannot be set to empty here.
void SetEnvironment(const std::string& name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value.c_str(), 1);
  }
}

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const std::filesystem::path& outputFile,
                  const std::filesystem::path& errorFile, StartedProgram* started,
                  std::string* error) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not change or go away before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out the actions in the order added, so relative output and error paths are
  // taken from `folder`.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int failure = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn() returns the error number instead of setting errno.
  if (failure != 0) {
    if (error != nullptr) *error = std::strerror(failure);
    return false;
  }
  started->id = child;
  return true;
}

void StopProgram(const StartedProgram& started, StopKind kind) {
  // Indexed by the value of StopKind, so the order here must match that of its enumerators.
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
  // An id of zero or below would signal process groups; WaitForProgram leaves -1 behind.
  if (started.id > 0) kill(static_cast<pid_t>(started.id), signals[static_cast<int>(kind)]);
}

// Returns the exit status, or -1 with a reason when waiting fails or a signal ended the program.
// Once the child is collected its id is cleared, since the system may give it to another process.
int WaitForProgram(StartedProgram* started, std::string* error) {
  int status = 0;
  while (waitpid(static_cast<pid_t>(started->id), &status, 0) < 0) {
    if (errno != EINTR) {
      if (error != nullptr) *error = std::strerror(errno);
      return -1;
    }
  }
  started->id = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (error != nullptr) *error = "ended by a signal";
  return -1;
}

// The system backs such pages with memory only as they are first touched.
void* AllocateUntouchedPages(size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void ReleaseUntouchedPages(void* pages, size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

// Maps three pages and opens only the middle one, so a step over either edge faults at once. With
// pages of 4096 bytes, the data starts 4096 bytes into a mapping of 12288.
GuardedPage AllocateGuardedPage() {
  const auto pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* base = mmap(nullptr, 3 * pageBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return {};
  unsigned char* data = static_cast<unsigned char*>(base) + pageBytes;
  if (mprotect(data, pageBytes, PROT_READ | PROT_WRITE) != 0) {
    munmap(base, 3 * pageBytes);
    return {};
  }
  return {data, pageBytes};
}

void ReleaseGuardedPage(GuardedPage page) {
  // The mapping starts one page before the data.
  if (page.data != nullptr) munmap(page.data - page.bytes, 3 * page.bytes);
}

// POSIX has advisory locks only: anybody may open a file anyway.
void* HoldFileWithoutSharing(const std::filesystem::path&) { return nullptr; }
void ReleaseHeldFile(void*) {}

bool MakeNamedPipe(const std::filesystem::path& path) { return mkfifo(path.c_str(), 0600) == 0; }

// Judged by what is left, so a folder that was not there counts as removed.
bool RemoveFolderTree(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

}  // namespace veloma::platform
