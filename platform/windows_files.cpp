// Files on Windows, opened through paths of any length.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace veloma::platform {

namespace {

// The tests stop at the first mismatch, so a short path is not read past its terminator. C:\x
// passes; C:x and C:/x do not.
bool IsDriveAbsolute(const wchar_t* path) {
  return ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && path[2] == L'\\';
}

// Paths of MAX_PATH units or more open only with the \\?\ prefix on systems
// that have not enabled long paths.
wchar_t* ExtendedLengthPath(const wchar_t* path) {
  // Returns a malloc'd copy that the caller frees, or nullptr to say that the path is to be used
  // as it stands. MAX_PATH is 260, so 259 units stay unchanged and 260 are looked at further.
  size_t length = std::wcslen(path);
  if (length < MAX_PATH) return nullptr;
  const wchar_t* prefix = nullptr;
  const wchar_t* rest = path;
  if (IsDriveAbsolute(path)) {
    prefix = L"\\\\?\\";
  } else if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.') {
    prefix = L"\\\\?\\UNC\\";
    // Skips the two leading backslashes, which the prefix replaces: \\server\share\x becomes
    // \\?\UNC\server\share\x.
    rest = path + 2;
  } else {
    return nullptr;
  }
  size_t prefixLength = std::wcslen(prefix);
  size_t restLength = std::wcslen(rest);
  auto* extended =
      static_cast<wchar_t*>(std::malloc((prefixLength + restLength + 1) * sizeof(wchar_t)));
  if (extended == nullptr) return nullptr;
  std::memcpy(extended, prefix, prefixLength * sizeof(wchar_t));
  // The extra unit copies the terminator along.
  std::memcpy(extended + prefixLength, rest, (restLength + 1) * sizeof(wchar_t));
  return extended;
}

}  // namespace

FileHandle OpenFileForReading(const char16_t* path) {
  const wchar_t* widePath = reinterpret_cast<const wchar_t*>(path);
  wchar_t* extended = ExtendedLengthPath(widePath);
  HANDLE file = CreateFileW(extended != nullptr ? extended : widePath, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  std::free(extended);
  // INVALID_HANDLE_VALUE is not null, so it is translated here: callers test for nullptr. An
  // opened file is theirs to close with CloseFile.
  return file == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(file);
}

bool FileSize(FileHandle file, uint64_t* size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(static_cast<HANDLE>(file), &value) || value.QuadPart < 0) return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

// Reads at most 0x40000000 bytes in one call, as ReadFile's count is a DWORD. A request for
// 0x50000000 therefore needs at least two calls. At the end of a file it returns true with
// `bytesRead` 0.
bool ReadFromFile(FileHandle file, void* buffer, size_t count, size_t* bytesRead) {
  DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD read = 0;
  if (!ReadFile(static_cast<HANDLE>(file), buffer, chunk, &read, nullptr)) return false;
  *bytesRead = read;
  return true;
}

void CloseFile(FileHandle file) { CloseHandle(static_cast<HANDLE>(file)); }

}  // namespace veloma::platform
