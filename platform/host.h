// The host's side of the platform: loading a module file and finding its
// exports, for our own host program and the tests that act as a host.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace veloma::platform {

// nullptr when the module cannot be loaded; `error` then says why.
void* LoadModuleFile(const std::filesystem::path& path, std::string* error);
void* FindModuleExport(void* module, const char* name);
void UnloadModuleFile(void* module);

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
