// The subcommands of `veloma`. Each returns the exit status: 0 success, 1
// findings or failures (usage errors, 2, are the parser's).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin/host_interface.h"

namespace veloma::command {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsageError = 2;

// Paths are taken from the command line once, as the system names files;
// empty: not given.
struct FieldsOptions {
  std::filesystem::path module;  // empty: beside the command
  std::string format = "table";
  bool recursive = false;
  std::filesystem::path from;  // a file of paths, one a line
  std::vector<std::filesystem::path> paths;
};
int RunFields(const FieldsOptions& options);

struct TablesOptions {
  std::filesystem::path module;
  std::filesystem::path dir;
  int codePage = -1;  // -1: the system's ANSI code page
};
int RunTables(const TablesOptions& options);

struct TranslitOptions {
  std::filesystem::path module;
  int codePage = -1;
  std::vector<std::string> texts;
};
int RunTranslit(const TranslitOptions& options);

struct RenameOptions {
  std::filesystem::path module;
  int field = kNameReplaceUserAll;
  bool dryRun = false;
  bool recursive = false;
  std::filesystem::path log;                 // empty: a new one in the current folder
  std::filesystem::path undo;                // the log to undo
  std::vector<std::filesystem::path> paths;  // as typed: a trailing separator tells
};
int RunRename(const RenameOptions& options);

struct UseOptions {
  bool list = false;
  std::string set;
  std::filesystem::path plugin;   // empty: the module beside the command
  std::optional<std::string> as;  // a copy of the plug-in under this name
};
int RunUse(const UseOptions& options);

}  // namespace veloma::command
