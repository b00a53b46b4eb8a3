// Files on POSIX: descriptors behind the platform layer's file handles.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix_files.h"
#include "platform/posix_utf.h"

namespace veloma::platform {

namespace {

int DescriptorOf(FileHandle file) { return static_cast<int>(reinterpret_cast<intptr_t>(file) - 1); }

// Descriptor 0 is a valid file, so the handle is the descriptor plus one.
FileHandle HandleOf(int descriptor) {
  return reinterpret_cast<FileHandle>(static_cast<intptr_t>(descriptor) + 1);
}

}  // namespace

FileHandle OpenFileForReading(const char16_t* path) {
  char name[PATH_MAX];
  if (path == nullptr || !posix::Utf16ToUtf8(path, name, sizeof name)) return nullptr;
  bool notRegular;
  const int descriptor = posix::OpenRegularFile(name, &notRegular);
  return descriptor < 0 ? nullptr : HandleOf(descriptor);
}

bool FileSize(FileHandle file, uint64_t* size) {
  struct stat status;
  if (file == nullptr || size == nullptr || fstat(DescriptorOf(file), &status) != 0 ||
      status.st_size < 0) {
    return false;
  }
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool ReadFromFile(FileHandle file, void* buffer, size_t count, size_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (file == nullptr || (buffer == nullptr && count != 0)) return false;
  // Like ReadFile, go on until the count is read or the file ends: read()
  // may stop short (signals, transfers above 2 GiB).
  auto* bytes = static_cast<char*>(buffer);
  size_t total = 0;
  bool ok = true;
  while (total < count) {
    const size_t chunk = count - total < SSIZE_MAX ? count - total : SSIZE_MAX;
    const ssize_t got = read(DescriptorOf(file), bytes + total, chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return ok;
}

void CloseFile(FileHandle file) {
  if (file != nullptr) close(DescriptorOf(file));
}

}  // namespace veloma::platform
