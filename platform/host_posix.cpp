#include <dlfcn.h>
#include <sys/mman.h>

#include <system_error>

#include "platform/host.h"

namespace veloma::platform {

void* LoadModuleFile(const std::filesystem::path& path, std::string* error) {
  // dlopen searches the library path for a name without a slash; a host
  // means the file itself, so name it absolutely.
  std::error_code failure;
  std::filesystem::path file = std::filesystem::absolute(path, failure);
  if (failure) file = path;
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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

}  // namespace veloma::platform
