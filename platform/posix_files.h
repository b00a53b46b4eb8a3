// Opening a file to read on POSIX, for the module's reads and the command's.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veloma::platform::posix {

// Opens `name` for reading when it is a regular file, as Windows opens no
// folder as a file. A named pipe opened blocking would wait for a writer, so
// it is opened without blocking, checked, and only then made blocking. The
// descriptor, or -1 with errno set; `notRegular` says when it was something
// else than a regular file.
inline int OpenRegularFile(const char* name, bool* notRegular) {
  *notRegular = false;
  int descriptor;
  do {
    descriptor = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return -1;
  struct stat status;
  const bool known = fstat(descriptor, &status) == 0;
  *notRegular = known && !S_ISREG(status.st_mode);
  const int flags = known && !*notRegular ? fcntl(descriptor, F_GETFL) : -1;
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int failure = errno;
    close(descriptor);
    errno = failure;
    return -1;
  }
  return descriptor;
}

}  // namespace veloma::platform::posix
