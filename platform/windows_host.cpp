// Loading a module file as a Windows host does.
#include "platform/host.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace veloma::platform {

// Hands back the HMODULE as a plain pointer, or null on failure, with `*error` filled only if the
// caller passed one.
void* LoadModuleFile(const std::filesystem::path& path, std::string* error) {
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr && error != nullptr) {
    *error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
  }
  return module;
}

void* FindModuleExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// The system counts loads of a module, so each successful LoadModuleFile needs one call here.
void UnloadModuleFile(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace veloma::platform
