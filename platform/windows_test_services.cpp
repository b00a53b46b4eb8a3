// The tests' and the benchmark's services over Win32: CreateProcessW,
// VirtualAlloc, files held without sharing, trees removed through the
// "\\?\" form.
#include "platform/test_services.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/windows_text.h"

namespace veloma::platform {

namespace {

using windows::Describe;
using windows::Wide;

// One argument quoted so that the C runtime's parser gives it back whole.
void AppendQuoted(std::wstring* line, const std::wstring& word) {
  // Plain words go in as they are. An empty word needs quotes, or it would vanish from the command
  // line.
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += word;
    return;
  }
  *line += L'"';
  // Counts a run of backslashes held back until the next character shows how they must be written.
  size_t backslashes = 0;
  // With a quote next, n backslashes become 2n + 1, the last one escaping the quote: `a\"b` is
  // written `a\\\"b`. Before another character they stay as they are, so `a\b c` keeps its single
  // one.
  for (wchar_t unit : word) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote.
    line->append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += unit;
  }
  // The closing quote follows, so a run at the end is doubled as well: `my dir\` becomes `"my
  // dir\\"`. Otherwise it would escape that quote and the next argument would be drawn in.
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

}  // namespace

// An empty value removes the variable, as a null pointer does for SetEnvironmentVariableW.
void SetEnvironment(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(Wide(name).c_str(), value.empty() ? nullptr : Wide(value).c_str());
}

// Starts the program and returns without waiting. It reads from NUL and writes to the two files,
// which are emptied or created first. On success `started` owns the process handle, which
// WaitForProgram closes.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const std::filesystem::path& outputFile,
                  const std::filesystem::path& errorFile, StartedProgram* started,
                  std::string* error) {
  std::wstring line;
  AppendQuoted(&line, program.wstring());
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(&line, Wide(argument));
  }

  // The TRUE makes the handles inheritable; without it the child could not use the three it is
  // given.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto open = [&](const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE output = open(outputFile);
  HANDLE errors = open(errorFile);
  auto close = [&] {
    for (HANDLE handle : {input, output, errors}) {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  };
  if (output == INVALID_HANDLE_VALUE || errors == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = "cannot create the output files: " + Describe(GetLastError());
    close();
    return false;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  BOOL created = FALSE;
  DWORD startFailure = 0;
  // Wine now and then cannot map a new process's shared data where it wants
  // it and reports an internal error, where the same start works a moment
  // later; Windows gives no such error.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // CreateProcessW may write into the command line it is given.
    std::wstring attemptLine = line;
    created = CreateProcessW(program.c_str(), attemptLine.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, folder.c_str(), &startup, &process);
    // Saved at once, because close() below makes system calls that may change the last error.
    startFailure = GetLastError();
    if (created || startFailure != ERROR_INTERNAL_ERROR) break;
  }
  // The child has its own inherited copies by now, so the parent's are closed whether or not the
  // start succeeded.
  close();
  if (!created) {
    if (error != nullptr) *error = Describe(startFailure);
    return false;
  }
  // Only the process handle is needed for stopping and waiting.
  CloseHandle(process.hThread);
  started->id = reinterpret_cast<intptr_t>(process.hProcess);
  return true;
}

// Ends the process with status 1 whatever `kind` says. The handle stays open, so WaitForProgram is
// still to be called.
void StopProgram(const StartedProgram& started, StopKind kind) {
  (void)kind;
  if (started.id != -1) TerminateProcess(reinterpret_cast<HANDLE>(started.id), 1);
}

// Waits without a time limit, then closes the handle and sets the id to -1, after which
// StopProgram does nothing. A status with the top bit set comes back negative: 0xC0000005 gives
// -1073741819.
int WaitForProgram(StartedProgram* started, std::string* error) {
  (void)error;
  HANDLE process = reinterpret_cast<HANDLE>(started->id);
  WaitForSingleObject(process, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  started->id = -1;
  return static_cast<int>(status);
}

// The pages are committed but get memory only when first touched, so touching them is left to the
// caller.
void* AllocateUntouchedPages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseUntouchedPages(void* pages, size_t bytes) {
  (void)bytes;
  if (pages != nullptr) VirtualFree(pages, 0, MEM_RELEASE);
}

// Takes three pages without access and opens only the middle one, so a step past either end faults
// at once. With pages of 4096 bytes, `data` lies at base + 4096 and the guards at base and base +
// 8192.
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
  // VirtualFree with MEM_RELEASE wants the address of the whole allocation, which is one page
  // before `data`.
  if (page.data != nullptr) VirtualFree(page.data - page.bytes, 0, MEM_RELEASE);
}

// A share mode of 0 makes other attempts to open the file for reading or writing fail until
// ReleaseHeldFile. OPEN_ALWAYS creates the file if it is absent.
void* HoldFileWithoutSharing(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Failure becomes null, which ReleaseHeldFile accepts.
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
  // Windows refuses to delete a read-only entry, so the attribute is taken off first.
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
        // Following "." or ".." would lead back into this folder or out to its parent.
        if (name != L"." && name != L"..") RemoveExtended(path + L"\\" + name);
      } while (FindNextFileW(search, &entry));
      FindClose(search);
    }
  }
  // Removes only an empty folder, or a link itself. Failures on the way are not reported here;
  // what they leave behind makes RemoveFolderTree return false.
  RemoveDirectoryW(path.c_str());
}

}  // namespace

bool RemoveFolderTree(const std::filesystem::path& folder) {
  // The folders of deep test paths are beyond MAX_PATH: only the \\?\ form
  // reaches them.
  std::error_code error;
  // Behind the prefix the path must be absolute and use backslashes, hence both conversions before
  // it is added.
  std::wstring path = std::filesystem::absolute(folder, error).make_preferred().wstring();
  if (error || path.empty()) return false;
  // A path that already starts with two backslashes is left as it is.
  if (path.rfind(L"\\\\", 0) != 0) path = L"\\\\?\\" + path;
  RemoveExtended(path);
  // Judges by what is left and not by the single calls, so a folder that was never there counts as
  // removed.
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace veloma::platform
