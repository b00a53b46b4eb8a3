// What a command-line program of ours needs of the system beyond the module's
// services: its arguments and its own path, text on a terminal or a pipe,
// files and folders, renames that never replace. What only the tests and the
// benchmark need is in test_services.h.
// Text is UTF-8 throughout; paths are std::filesystem paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veloma::platform {

// The arguments after the program's name, as UTF-8, whatever code page the
// system hands `main`.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The running program's own file; empty when it cannot be had.
std::filesystem::path ProgramFilePath();

enum class OutputStream { Standard, Error };

// Writes UTF-8 text: to a Windows console as UTF-16 (so every character
// shows), anywhere else as the bytes themselves.
void WriteText(OutputStream stream, std::string_view text);
bool IsTerminal(OutputStream stream);

enum class RenameOutcome { Renamed, TargetExists, Failed };

// Renames `from` to `to` in one step that refuses to replace an existing
// entry, even one that appears meanwhile. `error` says why on failure.
RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to, std::string* error);

// --- Paths as the system takes them ---

// `path` in the form the system's file calls take at any length: on Windows
// an absolute path becomes "\\?\C:\..." or "\\?\UNC\server\share\...";
// elsewhere, and for a relative path, it is returned as it is.
std::filesystem::path SystemPath(const std::filesystem::path& path);

// The ordinary form of a path, for what is printed and logged: the
// "\\?\" and "\\?\UNC\" prefixes taken off again.
std::filesystem::path ShownPath(const std::filesystem::path& path);

// `path` made absolute as the system resolves it. The folder it lies in is
// resolved by the system (through links, so ".." means what it means
// there); its last component is kept as written and not followed, unless it
// is "." or ".." (or the path is a root): then the whole path is resolved.
// False with `error` set when the folder names nothing.
bool AbsolutePath(const std::filesystem::path& path, std::filesystem::path* absolute,
                  std::string* error);

enum class EntryKind { Missing, File, Folder, Link, Other };

// What the entry itself is, a link not followed. `Link` is also any other
// reparse point on Windows (junctions too).
EntryKind KindOf(const std::filesystem::path& path);

// Which file an entry is, whatever its name and wherever its disk is
// mounted: on Windows the volume serial number and the file ID; elsewhere
// the inode and the file's birth time, or its change time where the file
// system keeps no birth time (a file deleted and created again may get the
// old inode back, never the old birth time). The device number is left out:
// it moves when a disk is mounted from another device. A link's own
// identity, never its target's.
struct FileIdentity {
  uint64_t volume = 0;  // 0 but on Windows
  uint64_t file = 0;
  uint64_t time = 0;  // nanoseconds since 1970; 0 on Windows
  bool timeIsBirth = false;
  bool operator==(const FileIdentity&) const = default;
};
// What an entry shows of itself beside its identity: where a file system
// keeps no birth time, its kind and, for a file, its size and modification
// time tell it from a file created anew under the same inode.
struct EntryFacts {
  EntryKind kind = EntryKind::Missing;
  uint64_t size = 0;
  uint64_t modified = 0;  // nanoseconds since 1970 on POSIX, FILETIME units on Windows
  bool operator==(const EntryFacts&) const = default;
};

// With `facts`, also what the entry shows beside its identity.
bool IdentityOf(const std::filesystem::path& path, FileIdentity* identity,
                EntryFacts* facts = nullptr);

// `name` as the file system compares names: on Windows in upper case
// (names differing only in letter case are one name there), elsewhere as
// it is.
std::u16string ComparedName(std::u16string_view name);

struct FolderEntry {
  std::filesystem::path name;  // the entry's name alone
  EntryKind kind;
};
// The entries of a folder, "." and ".." left out. False with `error` set
// when the folder cannot be read whole.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>* entries,
                std::string* error);

// The whole content of a regular file. False with `error` set otherwise (a
// folder, a device or a named pipe is not read, and never waited for: it is
// opened without blocking and checked before anything is read).
bool ReadWholeTextFile(const std::filesystem::path& path, std::string* text, std::string* error);

bool RemoveFile(const std::filesystem::path& path);

// The size of the regular file `path` leads to, links followed. False when
// it names no regular file.
bool RegularFileSize(const std::filesystem::path& path, uint64_t* size);

enum class TargetKind { Missing, File, Folder, Pipe, Device, Other };

// What `path` leads to, links followed: for saying what was given in place
// of a file to read. A broken link is Missing.
TargetKind KindOfTarget(const std::filesystem::path& path);

enum class WriteOutcome { Written, TargetExists, NotCreated, NotWritten };

// Creates `path`, refusing to replace an existing entry, and writes `bytes`
// to it down to the disk. A file it created but could not fill is removed
// again. `error` says why on failure.
WriteOutcome WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                          std::string* error);

// Renames `from` to `to` in one step, replacing the file `to` names, if any.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* error);

// --- A file of records ---

// A file that records are appended to, each whole or not at all, by one
// writer at a time.
struct RecordFile {
  intptr_t handle = -1;
  bool created = false;         // by OpenRecordFile
  bool endsWithinLine = false;  // it held text after its last line break
  bool folderFlushed = false;
  std::filesystem::path path;
};
enum class RecordOpening { Opened, Exists, InUse, Failed };
// Opens the file for appending, creating it when it is missing (with
// `mustCreate`, only creating it: Exists when the name is taken), and locks
// it for this process: InUse while another holds it.
RecordOpening OpenRecordFile(const std::filesystem::path& path, bool mustCreate, RecordFile* file,
                             std::string* error);
// Writes what was appended down to the disk; after the first flush of a
// file it created, its folder's entry for it too.
bool FlushRecordFile(RecordFile* file, std::string* error);
// The file's size in bytes, or -1.
int64_t RecordFileSize(const RecordFile& file);
// Appends `text` whole; when that fails (a full disk, a size limit), cuts
// the file back to its size before and returns false with `error` set.
bool AppendRecord(RecordFile* file, std::string_view text, std::string* error);
// Cuts the file back to `size` bytes.
bool CutRecordFile(RecordFile* file, int64_t size);
void CloseRecordFile(RecordFile* file);

// --- Stopping ---

// From now on a request to stop (Ctrl+C, SIGINT, SIGTERM, SIGHUP; on Windows
// the console's Ctrl+C, Ctrl+Break and close) is only remembered, so that a
// step that must finish whole finishes.
void DeferStopRequests();
bool StopRequested();
// Ends the process as the remembered request would have ended it.
[[noreturn]] void StopAsRequested();

// --- Processes ---

// This process's id, and whether a process of the id `process` is running
// on this system (one that cannot be looked at counts as running): whether
// what a process left is still its own.
uint64_t CurrentProcessId();
bool ProcessRunning(uint64_t process);

// Whether file names follow Windows' extra rules here (reserved device names,
// no trailing dot or space).
bool UsesWindowsFileNames();

// --- For undo: a log read under its lock; paths as typed ---

// Opens an existing file of records to read it, locked as OpenRecordFile
// locks it: InUse while a writer holds it, and no writer gets it until it
// is closed. Failed, with `error` set, for anything but a regular file.
RecordOpening OpenRecordFileForReading(const std::filesystem::path& path, RecordFile* file,
                                       std::string* error);
// The whole content of a file of records, from its start.
bool ReadRecordFile(const RecordFile& file, std::string* text, std::string* error);

// Whether `typed`, a path as the user typed it with a trailing separator,
// names a folder, links followed; false with `error` giving the system's
// own reason otherwise (not a folder, no such entry, a loop of links).
bool NamesFolderAsTyped(const std::filesystem::path& typed, std::string* error);

}  // namespace veloma::platform
