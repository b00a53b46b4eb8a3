// Loading a module file as a Windows host does.
#include "platform/host.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace veloma::platform {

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

void UnloadModuleFile(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

void* AllocateUntouchedPages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseUntouchedPages(void* pages, size_t bytes) {
  (void)bytes;
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

GuardedPage AllocateGuardedPage() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t pageBytes = system.dwPageSize;
  void* base = VirtualAlloc(nullptr, 3 * pageBytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  if (base == nullptr) return {};
  unsigned char* data = static_cast<unsigned char*>(base) + pageBytes;
  DWORD previous = 0;
  if (!VirtualProtect(data, pageBytes, PAGE_READWRITE, &previous)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return {};
  }
  return {data, pageBytes};
}

void ReleaseGuardedPage(GuardedPage page) {
  if (page.data != nullptr) VirtualFree(page.data - page.bytes, 0, MEM_RELEASE);
}

void* HoldFileWithoutSharing(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<void*>(file);
}

void ReleaseHeldFile(void* held) {
  if (held != nullptr) CloseHandle(static_cast<HANDLE>(held));
}

bool MakeNamedPipe(const std::filesystem::path&) { return false; }

namespace {

// Removes what `path` names, a \\?\ path: files, and folders with their
// contents. Links to folders are removed, not followed.
void RemoveExtended(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(path.c_str());
    return;
  }
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") RemoveExtended(path + L"\\" + name);
      } while (FindNextFileW(search, &entry));
      FindClose(search);
    }
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

bool RemoveFolderTree(const std::filesystem::path& folder) {
  // The folders of deep test paths are beyond MAX_PATH: only the \\?\ form
  // reaches them.
  std::error_code error;
  std::wstring path = std::filesystem::absolute(folder, error).make_preferred().wstring();
  if (error || path.empty()) return false;
  if (path.rfind(L"\\\\", 0) != 0) path = L"\\\\?\\" + path;
  RemoveExtended(path);
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace veloma::platform
