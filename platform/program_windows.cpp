// The command-line program's services over Win32: the wide command line,
// console writes in UTF-16, MoveFileExW without replacing, CreateProcessW.
#include "platform/program.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace veloma::platform {

namespace {

// Converts in two calls, the first only measuring. With a length of -1 the terminating NUL is
// counted too and ends up inside the result; a failed conversion gives an empty string.
std::string Utf8(const wchar_t* text, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

// Measures, then fills, like Utf8. The length is passed explicitly, so the view needs no
// terminator and none is added; empty text gives an empty string.
std::wstring Wide(std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring result(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size);
  return result;
}

// Turns a Win32 error code into the system's message without its final period and line break, so
// that it can be placed within a longer message. A code the system has no text for, say 12345,
// becomes "error 12345".
std::string Describe(DWORD code) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer to its own buffer, hence the
  // cast of the pointer's address and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Utf8(text, static_cast<int>(length)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(code);
  return message;
}

HANDLE StreamHandle(OutputStream stream) {
  return GetStdHandle(stream == OutputStream::Standard ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// One argument quoted so that the C runtime's parser gives it back whole.
void AppendQuoted(std::wstring* line, const std::wstring& word) {
  // An empty word has to be quoted, or it would vanish from the line. Backslashes alone need no
  // quotes, since the parser takes them literally unless a quote follows.
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    *line += word;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t unit : word) {
    // Backslashes are held back until the next unit shows whether they stand before a quote. For
    // a\"b one is pending at the quote, so three are written before it: two give back the
    // backslash and the third escapes the quote.
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote.
    line->append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += unit;
  }
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::vector<std::string> arguments;
  int count = 0;
  // The wide command line is parsed again because argv has already been through a code page, which
  // may not hold every character.
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  // Word 0 is the program's name. The length -1 leaves a NUL at the end of the converted string,
  // which c_str() cuts off again.
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(words[i], -1).c_str());
  // The array and its strings are one block, so a single call frees them.
  LocalFree(words);
  return arguments;
}

std::filesystem::path ProgramFilePath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path that does not fit is cut and its length reported as the full buffer size, so equality
  // counts as failure too.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return std::filesystem::path(path);
}

void WriteText(OutputStream stream, std::string_view text) {
  HANDLE handle = StreamHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  // Succeeds only for a console, which makes it the test between UTF-16 console output and plain
  // bytes for a file or pipe.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(text);
    size_t done = 0;
    while (done < wide.size()) {
      DWORD chunk = static_cast<DWORD>(wide.size() - done < 8192 ? wide.size() - done : 8192);
      // Never split a surrogate pair between two writes.
      const wchar_t last = wide[done + chunk - 1];
      // If the 8192nd unit is a high surrogate, 8191 are written and the pair opens the next
      // chunk. The test for more than one unit keeps a lone surrogate at the end from shrinking
      // the chunk to 0.
      if (chunk > 1 && last >= 0xD800 && last <= 0xDBFF) --chunk;
      DWORD written = 0;
      if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) {
        return;
      }
      done += written;
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    // Chunks of at most 65536 bytes keep the length within a DWORD; the loop also carries on after
    // a partial write.
    const DWORD chunk = static_cast<DWORD>(text.size() < 65536 ? text.size() : 65536);
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

bool IsTerminal(OutputStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

RenameOutcome RenameWithoutReplacing(const std::filesystem::path& from,
                                     const std::filesystem::path& to, std::string* error) {
  // Without MOVEFILE_REPLACE_EXISTING the call fails when `to` exists.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return RenameOutcome::Renamed;
  const DWORD failure = GetLastError();
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) {
    return RenameOutcome::TargetExists;
  }
  if (error != nullptr) *error = Describe(failure);
  return RenameOutcome::Failed;
}

bool IsLink(const std::filesystem::path& path) {
  // These are the attributes of the entry itself, not of what it leads to, so a link with a
  // missing target still counts. Other reparse points, such as junctions, count as well.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool UsesWindowsFileNames() { return true; }

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, const std::filesystem::path& outputFile,
               const std::filesystem::path& errorFile, std::string* error) {
  std::wstring line;
  // CreateProcessW takes one command line, not a list. The program goes first because the child's
  // runtime treats the first word as its name.
  AppendQuoted(&line, program.wstring());
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(&line, Wide(argument));
  }

  // TRUE makes the handles opened with this inheritable; without it the child could not use them
  // as its streams.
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
    return -1;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles below are ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  // The command line must be a writable buffer, since CreateProcessW may modify it.
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, folder.c_str(), &startup, &process);
  // Read before close(), whose CloseHandle calls may change the last error.
  const DWORD startFailure = GetLastError();
  // A started child holds its own inherited copies, so ours can go before the wait.
  close();
  if (!started) {
    if (error != nullptr) *error = Describe(startFailure);
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}

}  // namespace veloma::platform
