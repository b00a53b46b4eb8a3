// What a command-line program of ours needs of the system beyond the module's
// services: its arguments and its own path, text on a terminal or a pipe,
// renames that never replace, and starting another program (for the tests).
// Text is UTF-8 throughout; paths are std::filesystem paths.
#pragma once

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

// Whether the entry leads elsewhere: a symbolic link, and on Windows any
// reparse point (junctions too). A walk never goes into one.
bool IsLink(const std::filesystem::path& path);

// Whether file names follow Windows' extra rules here (reserved device names,
// no trailing dot or space).
bool UsesWindowsFileNames();

// Runs `program` with `arguments` (UTF-8) in `folder`, its standard output
// and error going to the two files, and waits for it. Returns its exit
// status, or -1 when it cannot be started (`error` says why).
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, const std::filesystem::path& outputFile,
               const std::filesystem::path& errorFile, std::string* error);

}  // namespace veloma::platform
