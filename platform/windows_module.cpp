// The platform layer on Windows: the module's own path. Files
// (windows_files.cpp) and the code pages (windows_code_pages.cpp) have files
// of their own; UTF-16 is the system's own form, so there is nothing to
// convert.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace veloma::platform {

char16_t PathSeparator() { return u'\\'; }

size_t ModuleFilePath(void* module, char16_t* path, size_t capacity) {
  if (capacity == 0) return 0;
  DWORD size = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(capacity);
  DWORD length =
      GetModuleFileNameW(static_cast<HMODULE>(module), reinterpret_cast<wchar_t*>(path), size);
  // A path that does not fit comes back cut to the capacity.
  if (length == 0 || length >= size) return 0;
  return length;
}

}  // namespace veloma::platform
