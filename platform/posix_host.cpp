#include <dlfcn.h>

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

}  // namespace veloma::platform
