// The module's file and its two table files as the command finds them,
// paths as the module is handed them, and what a path names that is no
// file: for `veloma fields`, `veloma tables` and `veloma translit`.
#pragma once

#include <filesystem>
#include <string>

#include "command/table_report.h"

namespace veloma::command {

// The module the option names, or the one beside the command.
std::filesystem::path ModuleFile(const std::filesystem::path& option);

// A path as the host hands it over: absolute, in the system's separators.
// `ok` is false when the path cannot be had as UTF-16.
std::u16string HostPath(const std::filesystem::path& path, bool* ok);

// What `path` leads to when that is a folder, a named pipe or a device, in
// words ("a folder"); empty for a file, for nothing, and for what is none of
// these.
std::string WhatIsThere(const std::filesystem::path& path);

// The text of one table file, read by the module's own reader; nothing is
// read from what is no file.
TableText ReadTable(const std::filesystem::path& path);

// The table file of a module file: its name up to the last dot, then
// `suffix` (kCharTableSuffix or kSequenceTableSuffix), as the module derives
// it; empty when none can be derived.
std::filesystem::path TableBeside(const std::filesystem::path& module, const char16_t* suffix);

// The code page an option names, or the system's ANSI code page for -1.
unsigned CodePageOption(int option);

}  // namespace veloma::command
