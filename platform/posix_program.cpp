/*
 * Gives a command-line program its Linux services: arguments, output, path questions, renames,
 * whole-file reads and writes, locked record files, stop signals and process checks. Failures come
 * back as result values, and where a function takes an `error` pointer it may be null. A record
 * file is opened and locked first, then appended to, flushed, measured, cut or read through the
 * handle kept in RecordFile, until CloseRecordFile gives up handle and lock. For stop signals,
 * DeferStopRequests installs a handler that only notes the first one; StopRequested then reports
 * it, and StopAsRequested ends the process by that same signal.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/posix_files.h"
#include "platform/program.h"

namespace veloma::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 nothing is skipped: starting at argv + 1 would put the beginning of the range past
  // its end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// The kernel's link names the running executable whatever argv[0] says. An empty path means that
// it could not be read.
std::filesystem::path ProgramFilePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

// Writes straight to the descriptor, without stdio's buffer. A write that fails ends the call, and
// the caller is not told.
void WriteText(OutputStream stream, std::string_view text) {
  const int descriptor = stream == OutputStream::Standard ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // write() may take only part: of 10 bytes with 4 taken, the next round offers the last 6.
    text.remove_prefix(static_cast<size_t>(written));
  }
}

bool IsTerminal(OutputStream stream) {
  return isatty(stream == OutputStream::Standard ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// The kernel checks for the target and renames in one step, so a file that appears at `to` in the
// meantime is not overwritten. Looking first and then calling rename() would leave that gap.
RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to, std::string* error) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return RenameOutcome::Renamed;
  }
  const int failure = errno;
  if (failure == EEXIST) return RenameOutcome::TargetExists;
  if (error != nullptr) {
    *error = failure == EINVAL || failure == ENOSYS
                 ? "this file system cannot rename without the risk of replacing"
                 : std::strerror(failure);
  }
  return RenameOutcome::Failed;
}

std::filesystem::path SystemPath(const std::filesystem::path& path) { return path; }

std::filesystem::path ShownPath(const std::filesystem::path& path) { return path; }

// Only the folder has to exist; the last name is appended as given, so it may be missing, and a
// link there is not followed. In /work, with a real folder notes, "notes/a.txt" gives
// "/work/notes/a.txt", while "notes/.." is resolved whole and gives "/work".
bool AbsolutePath(const std::filesystem::path& path, std::filesystem::path* absolute,
                  std::string* error) {
  // ".", ".." and a root stand for a folder: that one is resolved whole.
  const std::filesystem::path last = path.filename();
  const bool whole = last.empty() || last == "." || last == "..";
  std::filesystem::path folder = whole ? path : path.parent_path();
  // A bare name has no parent path, and realpath() refuses an empty string.
  if (folder.empty()) folder = ".";
  // Given no buffer, realpath() allocates the result, which must be freed once it is copied into
  // the path.
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) {
    if (error != nullptr) {
      *error = errno == ENOENT || errno == ENOTDIR ? folder.string() + " names nothing"
                                                   : folder.string() + ": " + std::strerror(errno);
    }
    return false;
  }
  *absolute = whole ? std::filesystem::path(resolved) : std::filesystem::path(resolved) / last;
  std::free(resolved);
  return true;
}

namespace {

// Link can come out only for a mode read without following links, as KindOf and IdentityOf read
// it; stat() would give the target's mode.
EntryKind KindOfMode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

}  // namespace

// Looks at the entry itself, so a link whose target is gone is still a Link. Any failure of
// lstat(), a folder that may not be searched included, counts as Missing.
EntryKind KindOf(const std::filesystem::path& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return EntryKind::Missing;
  return KindOfMode(status.st_mode);
}

// Identifies an entry by inode number and time together, since a file system may give a deleted
// file's inode number to a new one. A link is described itself, not its target. On failure neither
// output is touched; `facts` may be null.
bool IdentityOf(const std::filesystem::path& path, FileIdentity* identity, EntryFacts* facts) {
  struct statx status;
  constexpr unsigned kWanted =
      STATX_INO | STATX_BTIME | STATX_CTIME | STATX_TYPE | STATX_SIZE | STATX_MTIME;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &status) != 0) return false;
  if (facts != nullptr) {
    facts->kind = KindOfMode(status.stx_mode);
    facts->size = status.stx_size;
    facts->modified =
        static_cast<uint64_t>(status.stx_mtime.tv_sec) * 1000000000u + status.stx_mtime.tv_nsec;
  }
  // Not every file system records a birth time, and stx_mask tells whether this one did. The
  // change time used otherwise moves on with later changes to the inode, so timeIsBirth tells
  // callers which of the two they hold.
  const bool born = (status.stx_mask & STATX_BTIME) != 0;
  const struct statx_timestamp& time = born ? status.stx_btime : status.stx_ctime;
  *identity = {};
  identity->file = static_cast<uint64_t>(status.stx_ino);
  // One count of nanoseconds: 2 s and 5 ns become 2000000005.
  identity->time = static_cast<uint64_t>(time.tv_sec) * 1000000000u + time.tv_nsec;
  identity->timeIsBirth = born;
  return true;
}

// Names are compared exactly as they stand, so two that differ only in case remain two names.
std::u16string ComparedName(std::u16string_view name) { return std::u16string(name); }

// Adds to `entries` without clearing it, in the order the system lists them. After a failure part
// way, the entries found so far stay in it.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>* entries,
                std::string* error) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  // readdir() returns null both at the end and on an error; only errno tells them apart, so it
  // must be zero before each call.
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries->push_back({std::filesystem::path(name), KindOf(folder / name)});
    // KindOf may have left an errno of its own, which would make the normal end of the listing
    // look like a failure.
    errno = 0;
  }
  // Kept before closedir() can change errno.
  const int failure = errno;
  closedir(listing);
  if (failure != 0) {
    if (error != nullptr) *error = std::strerror(failure);
    return false;
  }
  return true;
}

namespace {

// Closes `descriptor` and says why unless it is a regular file.
bool KeepIfRegular(int descriptor, struct stat* status, std::string* error) {
  // A failing fstat() counts as not regular too. On success the filled `status` stays with the
  // caller, and OpenRecordFile takes the size from it.
  if (fstat(descriptor, status) == 0 && S_ISREG(status->st_mode)) return true;
  if (error != nullptr) *error = "not a regular file";
  close(descriptor);
  return false;
}

}  // namespace

// `text` is left alone when the file cannot be opened, but holds the part already read when a
// later read fails.
bool ReadWholeTextFile(const std::filesystem::path& path, std::string* text, std::string* error) {
  bool notRegular;
  const int descriptor = posix::OpenRegularFile(path.c_str(), &notRegular);
  if (descriptor < 0) {
    if (error != nullptr) *error = notRegular ? "not a regular file" : std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (error != nullptr) *error = std::strerror(errno);
      close(descriptor);
      return false;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  close(descriptor);
  return true;
}

bool RemoveFile(const std::filesystem::path& path) { return unlink(path.c_str()) == 0; }

// Follows links, so a link to a regular file gives that file's size.
bool RegularFileSize(const std::filesystem::path& path, uint64_t* size) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

// Follows links, unlike KindOf: a link to a folder is a Folder here, and a link to nothing is
// Missing.
TargetKind KindOfTarget(const std::filesystem::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return TargetKind::Missing;
  if (S_ISREG(status.st_mode)) return TargetKind::File;
  if (S_ISDIR(status.st_mode)) return TargetKind::Folder;
  if (S_ISFIFO(status.st_mode)) return TargetKind::Pipe;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return TargetKind::Device;
  return TargetKind::Other;
}

// Creates the file exclusively, so an existing one is never opened or cut short. Once it is
// created, any failure to write, flush or close removes it again, so that no partial file is left
// to be taken for a whole one.
WriteOutcome WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                          std::string* error) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    if (errno == EEXIST) return WriteOutcome::TargetExists;
    if (error != nullptr) *error = std::strerror(errno);
    return WriteOutcome::NotCreated;
  }
  int failure = 0;
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so a full disk is reported for it.
      failure = written < 0 ? errno : ENOSPC;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  // Renamed over a file afterwards, it must be whole on the disk first.
  if (failure == 0 && fsync(descriptor) != 0) failure = errno;
  // close() can report a late write error. An earlier failure is kept, as it is the cause.
  if (close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure == 0) return WriteOutcome::Written;
  unlink(path.c_str());
  if (error != nullptr) *error = std::strerror(failure);
  return WriteOutcome::NotWritten;
}

// Replaces an existing target in one step, so others see either the old file or the new one. Both
// paths must be on the same file system.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (error != nullptr) *error = std::strerror(errno);
  return false;
}

namespace {

// Takes a record file's lock without waiting; a descriptor it cannot lock
// is closed. Opened when the lock is held, InUse when another holds it.
RecordOpening LockRecordFile(int descriptor, std::string* error) {
  // The lock belongs to the open file, so the kernel drops it when the last descriptor for it
  // closes, even if the process crashes. It is advisory and holds off only those who ask for it
  // too.
  if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) return RecordOpening::Opened;
  const int failure = errno;
  close(descriptor);
  if (failure == EWOULDBLOCK) return RecordOpening::InUse;
  if (error != nullptr) *error = std::strerror(failure);
  return RecordOpening::Failed;
}

}  // namespace

// Opens or creates the file, checks that it is regular, restores blocking mode and takes the lock,
// in that order. From the check on, a step that fails closes the descriptor. The handle and path
// are stored only at the end.
RecordOpening OpenRecordFile(const std::filesystem::path& path, bool mustCreate, RecordFile* file,
                             std::string* error) {
  // A write over a size limit then fails with EFBIG instead of ending the
  // process half way through a record.
  signal(SIGXFSZ, SIG_IGN);
  constexpr int kAppend = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;
  // Not blocking, so that opening something other than a regular file does not stall before the
  // check below.
  int descriptor = mustCreate ? -1 : open(path.c_str(), kAppend | O_NONBLOCK);
  file->created = false;
  // Only a missing file leads to creation; any other error is reported. O_EXCL makes `created`
  // true only when this very call made the file, which FlushRecordFile relies on.
  if (mustCreate || (descriptor < 0 && errno == ENOENT)) {
    descriptor = open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0644);
    file->created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST && mustCreate) return RecordOpening::Exists;
  }
  if (descriptor < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return RecordOpening::Failed;
  }
  struct stat status;
  if (!KeepIfRegular(descriptor, &status, error)) return RecordOpening::Failed;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    close(descriptor);
    return RecordOpening::Failed;
  }
  if (const RecordOpening locking = LockRecordFile(descriptor, error);
      locking != RecordOpening::Opened) {
    return locking;
  }
  char last = '\n';
  // For "a\nb", 3 bytes long, the byte at offset 2 is 'b', so the file ends within a line. An
  // empty file does not: `last` keeps its newline.
  file->endsWithinLine =
      status.st_size > 0 && pread(descriptor, &last, 1, status.st_size - 1) == 1 && last != '\n';
  file->handle = descriptor;
  file->path = path;
  return RecordOpening::Opened;
}

// Makes the records written so far last through a crash of the system. For a file created by this
// opening, the folder is flushed as well, or the name itself could be lost.
bool FlushRecordFile(RecordFile* file, std::string* error) {
  if (fsync(static_cast<int>(file->handle)) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  if (!file->created || file->folderFlushed) return true;
  // A new file's name lives in its folder, which is flushed once.
  std::filesystem::path folder = file->path.parent_path();
  if (folder.empty()) folder = ".";
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 || fsync(descriptor) != 0) {
    if (error != nullptr) *error = folder.string() + ": " + std::strerror(errno);
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  close(descriptor);
  // Set only after success, so a failed folder flush is tried again at the next call.
  file->folderFlushed = true;
  return true;
}

int64_t RecordFileSize(const RecordFile& file) {
  struct stat status;
  if (fstat(static_cast<int>(file.handle), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

// Refuses a negative size, so the -1 of a failed RecordFileSize cannot cut anything.
bool CutRecordFile(RecordFile* file, int64_t size) {
  return size >= 0 && ftruncate(static_cast<int>(file->handle), static_cast<off_t>(size)) == 0;
}

// Notes the size first and cuts the file back to it when a write fails, so that no half record
// stays. If the file has 100 bytes and the disk fills after 30 of 50 more, it is cut from 130 to
// 100. The exclusive lock keeps others who honour it from appending in between.
bool AppendRecord(RecordFile* file, std::string_view text, std::string* error) {
  const int64_t before = RecordFileSize(*file);
  if (before < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  const int descriptor = static_cast<int>(file->handle);
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Taken before the cut, which may change errno.
      if (error != nullptr) *error = written < 0 ? std::strerror(errno) : "nothing written";
      CutRecordFile(file, before);
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Closing also releases the lock. The handle becomes -1, so a second call does nothing.
void CloseRecordFile(RecordFile* file) {
  if (file->handle >= 0) close(static_cast<int>(file->handle));
  file->handle = -1;
}

namespace {

// The type a handler may write while the program reads it. Zero means that no stop was requested.
volatile sig_atomic_t stopSignal = 0;

// A second request is not deferred: the record written before each rename
// still lets undo settle the step it cuts short.
void RememberStop(int stop) {
  // The signal is blocked while its own handler runs, so the raised one takes effect, with the
  // default action, as the handler returns.
  if (stopSignal != 0) {
    signal(stop, SIG_DFL);
    raise(stop);
  }
  stopSignal = stop;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void DeferStopRequests() {
  struct sigaction action {};
  action.sa_handler = RememberStop;
  sigemptyset(&action.sa_mask);
  // System calls that can be restarted go on after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int stop : kStopSignals) sigaction(stop, &action, nullptr);
}

bool StopRequested() { return stopSignal != 0; }

// Ends by the signal's default action, so the parent sees a process ended by that signal rather
// than an ordinary exit. Without a noted signal it uses SIGTERM.
void StopAsRequested() {
  const int stop = stopSignal != 0 ? stopSignal : SIGTERM;
  signal(stop, SIG_DFL);
  raise(stop);
  // Reached only if the signal did not end the process, for instance because it is blocked.
  // SIGINT, number 2, then gives 130, the shell's convention.
  _exit(128 + stop);
}

uint64_t CurrentProcessId() { return static_cast<uint64_t>(getpid()); }

bool ProcessRunning(uint64_t process) {
  // 0 and the negative ids would name process groups.
  if (process == 0 || process > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  // Signal 0 delivers nothing and only checks the id. EPERM means the process exists but may not
  // be signalled by this user.
  return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

bool UsesWindowsFileNames() { return false; }

// Never creates the file. It takes the same exclusive lock as OpenRecordFile, so the result is
// InUse while another opening holds the file.
RecordOpening OpenRecordFileForReading(const std::filesystem::path& path, RecordFile* file,
                                       std::string* error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return RecordOpening::Failed;
  }
  struct stat status;
  if (!KeepIfRegular(descriptor, &status, error)) return RecordOpening::Failed;
  if (const RecordOpening locking = LockRecordFile(descriptor, error);
      locking != RecordOpening::Opened) {
    return locking;
  }
  file->handle = descriptor;
  file->created = false;
  file->path = path;
  return RecordOpening::Opened;
}

// Reads by explicit offset, so each call starts at the beginning and the descriptor's position
// does not move.
bool ReadRecordFile(const RecordFile& file, std::string* text, std::string* error) {
  text->clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = pread(static_cast<int>(file.handle), buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (error != nullptr) *error = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    text->append(buffer, static_cast<size_t>(got));
    at += got;
  }
}

bool NamesFolderAsTyped(const std::filesystem::path& typed, std::string* error) {
  // The system itself follows the links of a path that ends in a separator.
  struct stat status;
  // Zero for a folder, stat()'s own errno when the path leads nowhere, and ENOTDIR when it leads
  // to something else.
  const int failure = stat(typed.c_str(), &status) != 0 ? errno
                      : S_ISDIR(status.st_mode)         ? 0
                                                        : ENOTDIR;
  if (failure != 0 && error != nullptr) *error = std::strerror(failure);
  return failure == 0;
}

}  // namespace veloma::platform
