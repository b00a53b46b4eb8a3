// The platform layer on Linux: the module's own path from the dynamic
// loader. Files (posix_files.cpp), UTF conversions (posix_utf.cpp) and the
// code pages (posix_code_pages.cpp) have files of their own.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_utf.h"

namespace veloma::platform {

char16_t PathSeparator() { return u'/'; }

size_t ModuleFilePath(void* module, char16_t* path, size_t capacity) {
  Dl_info info;
  if (module == nullptr || path == nullptr || capacity == 0 || dladdr(module, &info) == 0 ||
      info.dli_fname == nullptr) {
    return 0;
  }
  const char* name = info.dli_fname;
  char buffer[PATH_MAX];
  if (std::strchr(name, '/') == nullptr) {
    // The main program started through PATH is known by its bare name.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return 0;
    buffer[length] = '\0';
    name = buffer;
  } else if (name[0] != '/') {
    // Loaded by a relative path: relative to the working directory.
    if (getcwd(buffer, sizeof buffer) == nullptr) return 0;
    while (name[0] == '.' && name[1] == '/') {
      name += 2;
      while (*name == '/') ++name;
    }
    size_t used = std::strlen(buffer);
    if (buffer[used - 1] != '/') buffer[used++] = '/';
    const size_t rest = std::strlen(name);
    if (used + rest >= sizeof buffer) return 0;
    std::memcpy(buffer + used, name, rest + 1);
    name = buffer;
  }
  return posix::Utf8ToUtf16(name, path, capacity);
}

}  // namespace veloma::platform
