#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/host.h"

namespace veloma::platform {

void* LoadModuleFile(const std::filesystem::path& path, std::string* error) {
  // dlopen searches the library path for a name without a slash; a host
  // means the file itself, so name it absolutely.
  std::error_code failure;
  std::filesystem::path file = std::filesystem::absolute(path, failure);
  if (failure) file = path;
  // Like a file manager, which keeps its plug-ins until it ends, nothing is
  // unmapped before the process ends: the tables a module holds for the life
  // of the process stay reachable, and leak checkers can name its code.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "the module cannot be loaded";
  }
  return module;
}

void* FindModuleExport(void* module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module, name);
}

void UnloadModuleFile(void* module) {
  if (module != nullptr) dlclose(module);
}

void* AllocateUntouchedPages(size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void ReleaseUntouchedPages(void* pages, size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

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
  if (page.data != nullptr) munmap(page.data - page.bytes, 3 * page.bytes);
}

// POSIX has advisory locks only: anybody may open a file anyway.
void* HoldFileWithoutSharing(const std::filesystem::path&) { return nullptr; }
void ReleaseHeldFile(void*) {}

bool MakeNamedPipe(const std::filesystem::path& path) {
  return mkfifo(path.c_str(), 0600) == 0;
}

bool RemoveFolderTree(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

}  // namespace veloma::platform
