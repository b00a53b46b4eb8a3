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

}  // namespace veloma::platform
