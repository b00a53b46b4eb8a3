// How the module's exports meet the host: linkage, visibility, calling
// convention and the host's 16-bit character type.
#pragma once

#if defined(_WIN32)
#define VELOMA_EXPORT extern "C" __declspec(dllexport)
#define VELOMA_CALL __stdcall
// The host's WCHAR.
using HostWideChar = wchar_t;
// Windows calls DllMain itself.
#define VELOMA_LOAD_NOTIFICATION(entry)
#else
#define VELOMA_EXPORT extern "C" __attribute__((visibility("default")))
#define VELOMA_CALL
using HostWideChar = char16_t;
// The dynamic loader has no load notification that hands over a handle:
// a constructor stands in for it, with an address inside the module as
// the handle (ModuleFilePath resolves it).
#define VELOMA_LOAD_NOTIFICATION(entry)                                  \
  __attribute__((constructor)) static void VelomaLoadNotification() {    \
    entry(reinterpret_cast<void*>(&VelomaLoadNotification), 1, nullptr); \
  }
#endif

static_assert(sizeof(HostWideChar) == 2, "the host's wide characters are UTF-16 units");
