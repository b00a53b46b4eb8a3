// The command-line program's services over Win32: the wide command line,
// console writes in UTF-16, MoveFileExW without replacing, and every file
// call through the "\\?\" form, so that paths of any length work.
#include "platform/program.h"

#include "base/unicode.h"
#include "platform/windows_text.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: shellapi.h needs its declarations.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace veloma::platform {

namespace windows {

// Asks for the size first, then converts into a string of that size. A `length` of -1 means
// zero-terminated text, and the terminator is then converted too: "ab" with -1 gives three bytes,
// the last one zero. Text that cannot be converted gives an empty string.
std::string Utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

// The same two passes the other way. The length is passed explicitly, so the view needs no
// terminator and none is added; with flags of 0, malformed UTF-8 becomes replacement characters
// instead of failing.
std::wstring Wide(std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring result(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size);
  return result;
}

std::string Describe(unsigned long code) {
  // Reached when a write took no bytes yet the system set no error; its text for code 0 would
  // report success.
  if (code == ERROR_SUCCESS) return "the system gave no reason";
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Utf8(text, static_cast<int>(length)) : std::string();
  // FormatMessageW allocated this buffer itself, so it is freed here once Utf8 has copied the
  // text.
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", ready to stand inside a longer line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // Covers codes the system has no text for, so the message is never empty.
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

}  // namespace windows

using windows::Describe;
using windows::Utf8;
using windows::Wide;

namespace {

HANDLE StreamHandle(OutputStream stream) {
  return GetStdHandle(stream == OutputStream::Standard ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

// Leaves `argv` aside, since the narrow arguments have been through the code page and may have
// lost characters, and splits the wide command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  // Starts at 1 to leave out the program's own name. The -1 makes Utf8 keep the terminating zero
  // inside the string; going through c_str() drops it again.
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(words[i], -1).c_str());
  LocalFree(words);
  return arguments;
}

// Returns an empty path when the system gives no name or the name does not fit.
std::filesystem::path ProgramFilePath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A name that was cut comes back with the buffer's full size as its length, so equality counts
  // as failure too.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return std::filesystem::path(path);
}

// A console gets UTF-16 through WriteConsoleW, so the text shows correctly under any code page; a
// file or pipe gets the UTF-8 bytes unchanged. Failures end the writing silently, as there is no
// result to report them in.
void WriteText(OutputStream stream, std::string_view text) {
  HANDLE handle = StreamHandle(stream);
  // A program without a console can have a null handle here.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, which makes it the test for which route to
  // take.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(text);
    size_t done = 0;
    while (done < wide.size()) {
      DWORD chunk = static_cast<DWORD>(wide.size() - done < 8192 ? wide.size() - done : 8192);
      // Never split a surrogate pair between two writes.
      const wchar_t last = wide[done + chunk - 1];
      // If unit 8191 of a full chunk is a high surrogate, 8191 units go out and the pair opens the
      // next chunk. A chunk of one unit is not shortened, since zero units would stop the loop.
      if (chunk > 1 && IsHighSurrogate(last)) --chunk;
      DWORD written = 0;
      // A call that succeeds but writes nothing also ends the loop, which would otherwise never
      // advance.
      if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
        return;
      }
      done += written;
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    // The cap keeps the length within a DWORD, however long the text is.
    const DWORD chunk = static_cast<DWORD>(text.size() < 65536 ? text.size() : 65536);
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    // Moves on by what was really written, which on a pipe may be less than the chunk.
    text.remove_prefix(written);
  }
}

bool IsTerminal(OutputStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

// Puts absolute paths in the "\\?\" form: "C:/a/b" becomes "\\?\C:\a\b", and "\\server\share"
// becomes "\\?\UNC\server\share". A relative path comes back as given, since the form takes only
// absolute ones. The system does not resolve ".." behind the prefix, so a path should have gone
// through AbsolutePath first.
std::filesystem::path SystemPath(const std::filesystem::path& path) {
  std::wstring text = path.wstring();
  // Behind the prefix a forward slash is no longer taken as a separator, so each is turned round
  // first.
  for (wchar_t& unit : text) unit = unit == L'/' ? L'\\' : unit;
  // Must come before the test for a network path, which these prefixes would also pass, giving a
  // second prefix.
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
  if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return path;
}

// Undoes SystemPath for display: "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\a"
// becomes "C:\a".
std::filesystem::path ShownPath(const std::filesystem::path& path) {
  const std::wstring text = path.wstring();
  // The longer prefix is tested first because it also begins with the shorter one, which would
  // leave "UNC\server\share".
  if (text.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + text.substr(8);
  if (text.starts_with(L"\\\\?\\")) return text.substr(4);
  return path;
}

bool AbsolutePath(const std::filesystem::path& path, std::filesystem::path* absolute,
                  std::string* error) {
  // Windows itself takes ".." off a path before it looks at the disk.
  const std::wstring given = path.wstring();
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // When the buffer is too small, the call returns the size it needs, so a length at or above the
  // buffer's size means `full` holds no usable path.
  if (length == 0 || length >= full.size()) {
    if (error != nullptr) *error = Describe(GetLastError());
    return false;
  }
  full.resize(length);
  *absolute = ShownPath(full);
  return true;
}

namespace {

EntryKind KindOfAttributes(DWORD attributes) {
  // Tested before the folder bit, since a link to a folder carries both. Taking it for a folder
  // would send a walk of the tree through the link.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
  return EntryKind::File;
}

}  // namespace

// Looks at the entry itself, so a link is Link even if its target is gone. Missing stands for
// every case in which the attributes cannot be read.
EntryKind KindOf(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
  return KindOfAttributes(attributes);
}

// Volume serial number and file index together identify a file, so two paths to the same file
// compare equal. The entry is opened without following a link, and FILE_FLAG_BACKUP_SEMANTICS is
// what lets CreateFileW open a folder. On failure neither `identity` nor `facts` is touched.
bool IdentityOf(const std::filesystem::path& path, FileIdentity* identity, EntryFacts* facts) {
  HANDLE file =
      CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL got = GetFileInformationByHandle(file, &information);
  CloseHandle(file);
  if (!got) return false;
  *identity = {};
  identity->volume = information.dwVolumeSerialNumber;
  // Joins two 32-bit halves: high 1 and low 2 give 0x100000002. The cast must come before the
  // shift, which would otherwise be done in 32 bits.
  identity->file =
      static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  if (facts != nullptr) {
    facts->kind = KindOfAttributes(information.dwFileAttributes);
    facts->size = static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    facts->modified = static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
                      information.ftLastWriteTime.dwLowDateTime;
  }
  return true;
}

// Gives the form under which names differing only in case are equal: "ReadMe.txt" and "README.TXT"
// both give "README.TXT". It is for comparing, not for showing or opening.
std::u16string ComparedName(std::u16string_view name) {
  // LCMapStringEx rejects a length of 0, so the empty name is answered here.
  if (name.empty()) return {};
  const std::wstring wide(name.begin(), name.end());
  const int length = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  // The file system's own comparison: simple upper case, unit for unit.
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), length, upper.data(),
                    length, nullptr, nullptr, 0) != length) {
    // Without a mapping the name stands for itself, and the comparison becomes an exact one.
    return std::u16string(name);
  }
  return std::u16string(upper.begin(), upper.end());
}

// Appends to `entries` without clearing it. If the listing breaks off halfway, the entries found
// so far stay there although the result is false.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>* entries,
                std::string* error) {
  const std::wstring pattern = SystemPath(folder).wstring() + L"\\*";
  WIN32_FIND_DATAW found;
  HANDLE listing =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = Describe(GetLastError());
    return false;
  }
  do {
    const std::wstring_view name = found.cFileName;
    // In a do-while loop `continue` goes to the condition, so FindNextFileW still moves on to the
    // next entry.
    if (name == L"." || name == L"..") continue;
    entries->push_back({std::filesystem::path(name), KindOfAttributes(found.dwFileAttributes)});
  } while (FindNextFileW(listing, &found));
  // The loop ends both at the last entry and on a failure; only this code tells them apart. It is
  // read before FindClose, which may overwrite it.
  const DWORD failure = GetLastError();
  FindClose(listing);
  if (failure != ERROR_NO_MORE_FILES) {
    if (error != nullptr) *error = Describe(failure);
    return false;
  }
  return true;
}

bool ReadWholeTextFile(const std::filesystem::path& path, std::string* text, std::string* error) {
  const std::wstring name = SystemPath(path).wstring();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  // Opening a folder this way would fail with "access denied", so folders are caught beforehand to
  // give the real reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (error != nullptr) *error = "not a regular file";
    return false;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = Describe(GetLastError());
    return false;
  }
  // Names such as "NUL" open successfully without being files; reading from a pipe or device might
  // wait forever.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    if (error != nullptr) *error = "not a regular file";
    CloseHandle(file);
    return false;
  }
  // Cleared only now, so a file that cannot be opened leaves the caller's text alone. A read that
  // fails later leaves the part read so far.
  text->clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      if (error != nullptr) *error = Describe(GetLastError());
      CloseHandle(file);
      return false;
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    text->append(buffer, got);
  }
  CloseHandle(file);
  return true;
}

// DeleteFileW refuses folders, which come back as false; for a link it removes the link and not
// the target.
bool RemoveFile(const std::filesystem::path& path) {
  return DeleteFileW(SystemPath(path).c_str()) != 0;
}

bool RegularFileSize(const std::filesystem::path& path, uint64_t* size) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT a link is followed to its target.
  HANDLE file = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  // The order matters: `information` is filled by the second condition and read by the third, and
  // a failure of either call stops before that.
  const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(file, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  if (!regular) return false;
  *size = static_cast<uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  return true;
}

TargetKind KindOfTarget(const std::filesystem::path& path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT a link is followed to its target.
  HANDLE file = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Something is there that cannot be opened, or nothing is.
    const DWORD failure = GetLastError();
    // These two codes show that the entry exists but is closed to us, so it must not pass for a
    // free name.
    return failure == ERROR_ACCESS_DENIED || failure == ERROR_SHARING_VIOLATION
               ? TargetKind::Other
               : TargetKind::Missing;
  }
  // Stays Other for a type the system does not know, which no case below handles.
  TargetKind kind = TargetKind::Other;
  BY_HANDLE_FILE_INFORMATION information;
  switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
      // The attributes are read only if the call filled them; a disk entry that gives no
      // information counts as File.
      kind = GetFileInformationByHandle(file, &information) &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? TargetKind::Folder
                 : TargetKind::File;
      break;
    case FILE_TYPE_PIPE:
      kind = TargetKind::Pipe;
      break;
    case FILE_TYPE_CHAR:
      kind = TargetKind::Device;
      break;
  }
  CloseHandle(file);
  return kind;
}

// Creates the file, writes all of `bytes` and flushes them, or leaves no new file behind.
// CREATE_NEW makes the check and the creation one step, so an existing file is never overwritten.
// TargetExists leaves `*error` unset; NotCreated and NotWritten describe the failure if the caller
// asked for it.
WriteOutcome WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                          std::string* error) {
  const std::wstring name = SystemPath(path).wstring();
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) {
      return WriteOutcome::TargetExists;
    }
    if (error != nullptr) *error = Describe(failure);
    return WriteOutcome::NotCreated;
  }
  DWORD failure = ERROR_SUCCESS;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < 65536 ? bytes.size() : 65536);
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      failure = GetLastError();
      // A write that took nothing may leave no error code; without a substitute the loop's failure
      // would pass for success below.
      if (failure == ERROR_SUCCESS) failure = ERROR_DISK_FULL;
      break;
    }
    bytes.remove_prefix(written);
  }
  // Renamed over a file afterwards, it must be whole on the disk first.
  if (failure == ERROR_SUCCESS && !FlushFileBuffers(file)) failure = GetLastError();
  // Closing can fail too, but an earlier failure is the one worth reporting, so it is kept.
  if (!CloseHandle(file) && failure == ERROR_SUCCESS) failure = GetLastError();
  if (failure == ERROR_SUCCESS) return WriteOutcome::Written;
  // Comes after CloseHandle, because the file was opened without any sharing and cannot be deleted
  // while that handle is open.
  DeleteFileW(name.c_str());
  if (error != nullptr) *error = Describe(failure);
  return WriteOutcome::NotWritten;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
// which could be seen half done.
bool RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string* error) {
  if (MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  if (error != nullptr) *error = Describe(GetLastError());
  return false;
}

namespace {

// A record file that could not be opened: in use while another run or undo
// holds it, else failed with the system's reason.
RecordOpening OpeningFailure(DWORD failure, std::string* error) {
  // Both codes mean that someone else holds the file. InUse is answer enough, so `*error` stays
  // unset.
  if (failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION) {
    return RecordOpening::InUse;
  }
  if (error != nullptr) *error = Describe(failure);
  return RecordOpening::Failed;
}

// Keeps the opened `handle` in `file` when it is a file on a disk; closes
// it and says why otherwise.
bool KeepRecordFile(HANDLE handle, const std::filesystem::path& path, RecordFile* file,
                    std::string* error) {
  // On refusal the handle is closed here, so the callers return without closing it again.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    if (error != nullptr) *error = "not a regular file";
    CloseHandle(handle);
    return false;
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  file->path = path;
  return true;
}

}  // namespace

// Opens a record file for reading and writing, creating it if it is absent. With `mustCreate` only
// a new file will do, and an existing one gives Exists. After Opened the caller owns the handle
// and returns it through CloseRecordFile.
RecordOpening OpenRecordFile(const std::filesystem::path& path, bool mustCreate, RecordFile* file,
                             std::string* error) {
  const std::wstring name = SystemPath(path).wstring();
  // Shared for reading only: a second writer is refused while this one
  // holds the file.
  const auto open = [&](DWORD disposition) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = mustCreate ? INVALID_HANDLE_VALUE : open(OPEN_EXISTING);
  file->created = false;
  // Only a missing file leads on to creation; one that is held or refused keeps its error for the
  // code below. Nothing between the opening and this test calls the system, so GetLastError still
  // belongs to that opening.
  if (mustCreate || (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)) {
    handle = open(CREATE_NEW);
    file->created = handle != INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    if (mustCreate && (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS)) {
      return RecordOpening::Exists;
    }
    return OpeningFailure(failure, error);
  }
  if (!KeepRecordFile(handle, path, file, error)) return RecordOpening::Failed;
  const int64_t size = RecordFileSize(*file);
  char last = '\n';
  DWORD got = 0;
  LARGE_INTEGER at;
  at.QuadPart = size - 1;
  // True when the last byte is not a line break, as after a record cut short: for "a\nb" of size 3
  // it reads offset 2, finds 'b' and gives true, while "a\n" gives false. An empty file, or a size
  // of -1 from a failed query, gives false without reading.
  file->endsWithinLine = size > 0 && SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) &&
                         ReadFile(handle, &last, 1, &got, nullptr) && got == 1 && last != '\n';
  return RecordOpening::Opened;
}

bool FlushRecordFile(RecordFile* file, std::string* error) {
  // The file's entry in its folder goes down with it.
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(file->handle))) return true;
  if (error != nullptr) *error = Describe(GetLastError());
  return false;
}

// Returns -1 on failure, a value no file can have; callers must test for it before using the size
// as an offset.
int64_t RecordFileSize(const RecordFile& file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file.handle), &size)) return -1;
  return size.QuadPart;
}

// SetEndOfFile cuts at the current position, hence the seek first. A negative size is refused,
// which also covers a failed RecordFileSize passed straight in. A size beyond the end would
// lengthen the file.
bool CutRecordFile(RecordFile* file, int64_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(file->handle);
  LARGE_INTEGER at;
  at.QuadPart = size;
  return size >= 0 && SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// Adds `text` at the end, or tries to restore the old length, so that a failed write does not
// leave part of a record. The bytes reach the disk for certain only after FlushRecordFile.
bool AppendRecord(RecordFile* file, std::string_view text, std::string* error) {
  HANDLE handle = reinterpret_cast<HANDLE>(file->handle);
  const int64_t before = RecordFileSize(*file);
  LARGE_INTEGER end;
  end.QuadPart = 0;
  // Seeks each time, because reading the last byte, reading the whole file or cutting it moves the
  // same file position.
  if (before < 0 || !SetFilePointerEx(handle, end, nullptr, FILE_END)) {
    if (error != nullptr) *error = Describe(GetLastError());
    return false;
  }
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(text.size() < 65536 ? text.size() : 65536);
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) {
      // The reason is fetched before the cut, whose own calls may replace the last error.
      if (error != nullptr) *error = Describe(GetLastError());
      CutRecordFile(file, before);
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

void CloseRecordFile(RecordFile* file) {
  if (file->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file->handle));
  // The mark of a closed file, equal to INVALID_HANDLE_VALUE; with it a second close does nothing.
  file->handle = -1;
}

namespace {

// Holds -1 until a stop is asked for. Zero would not do, since CTRL_C_EVENT is itself 0.
volatile LONG stopEvent = -1;

// The system runs this on a thread of its own, hence the interlocked write to a volatile.
// Returning TRUE keeps the default handler from ending the process, so after Ctrl+C the program
// runs on until it asks StopRequested.
BOOL WINAPI RememberStop(DWORD event) {
  InterlockedExchange(&stopEvent, static_cast<LONG>(event));
  // A closing console ends the process when this returns: wait for the
  // step under way to finish, and the process to end after it.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

// Must run before StopRequested can ever be true; until then Ctrl+C ends the process at once.
void DeferStopRequests() { SetConsoleCtrlHandler(RememberStop, TRUE); }

bool StopRequested() { return stopEvent != -1; }

// Does not return, and objects still alive on the callers' stacks are not destroyed, so files
// should be finished first. It also ends a RememberStop that is sleeping on its own thread.
void StopAsRequested() {
  // The status of a console program that Ctrl+C ended.
  ExitProcess(static_cast<UINT>(0xC000013AL));
}

// Check and rename are one system call, so no file can appear in between and be lost. TargetExists
// leaves `*error` unset; other failures, among them a move to another volume, are Failed.
RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to, std::string* error) {
  // Without MOVEFILE_REPLACE_EXISTING the call fails when `to` exists.
  if (MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), 0)) {
    return RenameOutcome::Renamed;
  }
  const DWORD failure = GetLastError();
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
    return RenameOutcome::TargetExists;
  }
  if (error != nullptr) *error = Describe(failure);
  return RenameOutcome::Failed;
}

uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRunning(uint64_t process) {
  // Process ids are 32 bits wide here. A larger number would be cut by the cast below and name
  // another process: 0x100000004 would become 4.
  if (process == 0 || process > 0xFFFFFFFFu) return false;
  HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                              static_cast<DWORD>(process));
  // The system reports an invalid parameter for an id that no process has. Other failures, such as
  // a denied access, mean there is a process, so they count as running.
  if (handle == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A process that has ended stays openable while a handle to it is open.
  const bool running = WaitForSingleObject(handle, 0) != WAIT_OBJECT_0;
  CloseHandle(handle);
  return running;
}

bool UsesWindowsFileNames() { return true; }

// Opens an existing record file and never creates one. `endsWithinLine` is not set here, unlike in
// OpenRecordFile, so callers should not rely on it.
RecordOpening OpenRecordFileForReading(const std::filesystem::path& path, RecordFile* file,
                                       std::string* error) {
  const std::wstring name = SystemPath(path).wstring();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (error != nullptr) *error = "not a regular file";
    return RecordOpening::Failed;
  }
  // Shared for reading only, as a writer shares it: neither gets the file
  // while the other holds it.
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpeningFailure(GetLastError(), error);
  if (!KeepRecordFile(handle, path, file, error)) return RecordOpening::Failed;
  file->created = false;
  return RecordOpening::Opened;
}

// Reads from the start wherever the position was, and leaves it at the end.
bool ReadRecordFile(const RecordFile& file, std::string* text, std::string* error) {
  HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) {
    if (error != nullptr) *error = Describe(GetLastError());
    return false;
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      if (error != nullptr) *error = Describe(GetLastError());
      return false;
    }
    if (got == 0) return true;
    text->append(buffer, got);
  }
}

bool NamesFolderAsTyped(const std::filesystem::path& typed, std::string* error) {
  std::wstring name = typed.wstring();
  // Takes off trailing separators, so "a\b\\" becomes "a\b". "C:\" keeps its own, since "C:" would
  // mean the current folder of that drive, and a lone "\" stays as the root.
  while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/') &&
         !(name.size() == 3 && name[1] == L':')) {
    name.pop_back();
  }
  // Without FILE_FLAG_OPEN_REPARSE_POINT the links are followed, as the
  // trailing separator asks.
  HANDLE file = CreateFileW(SystemPath(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD failure = ERROR_SUCCESS;
  if (file == INVALID_HANDLE_VALUE) {
    failure = GetLastError();
  } else {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
      failure = GetLastError();
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      // The open succeeded but found something else than a folder, so no system error exists; this
      // one supplies the message.
      failure = ERROR_DIRECTORY;
    }
    CloseHandle(file);
  }
  if (failure != ERROR_SUCCESS && error != nullptr) *error = Describe(failure);
  return failure == ERROR_SUCCESS;
}

}  // namespace veloma::platform
