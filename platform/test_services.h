// What only the tests and the benchmark need of the system: starting and
// stopping programs, memory laid out on purpose, files held or made in ways
// the module must survive, and removing deep trees. A library of its own,
// which the command never links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veloma::platform {

// Sets (or with an empty value removes) a variable of this process's
// environment, which the programs it starts inherit.
void SetEnvironment(const std::string& name, const std::string& value);

// A program started by StartProgram.
struct StartedProgram {
  intptr_t id = -1;
};
enum class StopKind { Interrupt, Terminate, HangUp, Kill };

// Starts `program` as RunProgram does, without waiting for it.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const std::filesystem::path& outputFile,
                  const std::filesystem::path& errorFile, StartedProgram* started,
                  std::string* error);
// Asks it to stop: SIGINT, SIGTERM, SIGHUP or SIGKILL; on Windows every kind
// ends it at once.
void StopProgram(const StartedProgram& started, StopKind kind);
// Waits for it to end: its exit status, or -1 when a signal ended it.
int WaitForProgram(StartedProgram* started, std::string* error);

// Runs `program` with `arguments` (UTF-8) in `folder`, its standard output
// and error going to the two files, and waits for it. Returns its exit
// status, or -1 when it cannot be started (`error` says why).
inline int RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const std::filesystem::path& outputFile,
                      const std::filesystem::path& errorFile, std::string* error) {
  StartedProgram started;
  if (!StartProgram(program, arguments, folder, outputFile, errorFile, &started, error)) {
    return -1;
  }
  return WaitForProgram(&started, error);
}

// --- Memory and files laid out for a test ---

// Memory straight from the system, zero pages never touched, as the static
// storage of a process that has just started; nullptr when there is none.
// For measuring first loads in a fresh state.
void* AllocateUntouchedPages(size_t bytes);
void ReleaseUntouchedPages(void* pages, size_t bytes);

// One page of memory between two pages that may not be touched at all, so
// that a read past either end of it faults: for proving that a scan reads
// nothing beyond its text. `data` is nullptr when there is none.
struct GuardedPage {
  unsigned char* data = nullptr;
  size_t bytes = 0;
};
GuardedPage AllocateGuardedPage();
void ReleaseGuardedPage(GuardedPage page);

// A file that another program holds open without sharing, so that nobody
// else can open it, as on Windows; nullptr where files cannot be held so.
// `path` is made when it does not exist.
void* HoldFileWithoutSharing(const std::filesystem::path& path);
void ReleaseHeldFile(void* held);

// Makes a named pipe at `path`; false where there are none (Windows).
bool MakeNamedPipe(const std::filesystem::path& path);

// Removes a folder and everything in it, however long the paths inside are
// (beyond MAX_PATH on Windows). True when nothing of it is left.
bool RemoveFolderTree(const std::filesystem::path& folder);

}  // namespace veloma::platform
