// `veloma rename` and `veloma rename --undo`: renames that never replace or
// lose an entry, logged as they happen.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/program.h"
#include "plugin/field_catalogue.h"
#include "command/commands.h"
#include "command/module_host.h"
#include "command/names.h"
#include "command/output.h"
#include "command/text.h"
#include "command/walk.h"

namespace veloma::command {

namespace fs = std::filesystem;

namespace {

constexpr int kMostNumbers = 10000;

struct Entry {
  fs::path path;  // absolute
  std::string shown;
  size_t depth;
  bool folder;
};

struct Step {
  fs::path from;
  fs::path to;
  std::string shown;
  std::u16string wanted;  // the field's value, before any number
  bool folder;
};

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char16_t unit) {
      return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool Loggable(const std::string& path) { return path.find_first_of("\t\r\n") == std::string::npos; }

// Names already given in this run, per folder.
using Planned = std::map<fs::path, std::set<std::u16string>>;

// Whether `name` in the entry's folder is taken: by an existing entry (one
// that differs from the entry's own name only in letter case on a system
// that ignores case is the entry itself), or by a name given in this run.
bool Taken(const Planned& planned, const fs::path& from, const std::u16string& current,
           const std::u16string& name) {
  const fs::path folder = from.parent_path();
  auto names = planned.find(folder);
  if (names != planned.end() && names->second.count(name) != 0) return true;
  const fs::path target = folder / fs::path(name);
  if (!Exists(target)) return false;
  std::error_code error;
  return !(EqualIgnoringAsciiCase(name, current) && fs::equivalent(from, target, error));
}

std::u16string Numbered(const Planned& planned, const fs::path& from,
                        const std::u16string& current, const std::u16string& wanted, bool folder,
                        int* number) {
  std::u16string name = *number == 0 ? wanted : NumberedName(wanted, *number, folder);
  while (Taken(planned, from, current, name) && *number < kMostNumbers) {
    name = NumberedName(wanted, ++*number, folder);
  }
  return name;
}

fs::path AbsoluteEntry(const fs::path& given) {
  std::error_code ignored;
  fs::path path = fs::absolute(given, ignored).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

size_t Depth(const fs::path& path) {
  return static_cast<size_t>(std::distance(path.begin(), path.end()));
}

bool Gather(const RenameOptions& options, std::vector<Entry>* entries) {
  bool ok = true;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& path, const std::string& shown, bool folder) {
    if (seen.insert(path).second) entries->push_back({path, shown, Depth(path), folder});
  };
  for (const std::string& given : options.paths) {
    const fs::path path = AbsoluteEntry(PathFromUtf8(given));
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found) {
      PrintError(given + ": no such file or folder");
      ok = false;
      continue;
    }
    const bool folder = IsRealFolder(path);
    // "." and ".." stand for a folder the user is in: only its content is
    // renamed (with -r).
    const fs::path written = PathFromUtf8(given).filename();
    if (written != "." && written != ".." && path != path.root_path()) {
      add(path, given, folder);
    } else if (!options.recursive) {
      PrintError(given + ": not renamed: \".\", \"..\" and a root are renamed only "
                         "with -r, and then only their content");
      ok = false;
      continue;
    }
    if (!options.recursive || !folder) continue;
    std::string why;
    const bool walked = WalkFolder(
        path,
        [&](const fs::path& entry, bool isFolder) {
          add(entry, JoinShown(given, entry.lexically_relative(path)), isFolder);
          if (entries->size() % 250 == 0) {
            PrintProgress("walked " + std::to_string(entries->size()) + " entries");
          }
        },
        &why);
    PrintProgress("");
    if (!walked) {
      PrintError(given + ": cannot walk the whole folder: " + why);
      ok = false;
    }
  }
  // The deepest entries first, so that a folder is renamed after its content.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
  return ok;
}

std::string DefaultLogName() {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::string name = std::string("veloma-rename-") + stamp + ".tsv";
  for (int number = 2; Exists(name); ++number) {
    name = std::string("veloma-rename-") + stamp + "-" + std::to_string(number) + ".tsv";
  }
  return name;
}

int Undo(const RenameOptions& options) {
  std::ifstream in(PathFromUtf8(options.undo), std::ios::binary);
  if (!in) {
    PrintError(options.undo + ": cannot be read");
    return kFailure;
  }
  struct Done {
    std::string from;
    std::string to;
    size_t line;
  };
  std::vector<Done> done;
  int status = kSuccess;
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size() ||
        line.find('\t', tab + 1) != std::string::npos) {
      PrintError(options.undo + ":" + std::to_string(number) +
                 ": not a line of a rename log (old path, tab, new path); passed over");
      status = kFailure;
      continue;
    }
    done.push_back({line.substr(0, tab), line.substr(tab + 1), number});
  }
  std::string out;
  for (auto step = done.rbegin(); step != done.rend(); ++step) {
    const fs::path from = PathFromUtf8(step->to);
    const fs::path to = PathFromUtf8(step->from);
    if (options.dryRun) {
      Print("would restore " + step->to + " -> " + step->from + "\n");
      continue;
    }
    std::string why;
    switch (platform::RenameWithoutReplacing(from, to, &why)) {
      case platform::RenameOutcome::Renamed:
        Print("restored " + step->to + " -> " + step->from + "\n");
        break;
      case platform::RenameOutcome::TargetExists:
        PrintError(step->from + ": exists already; " + step->to + " is left as it is");
        status = kFailure;
        break;
      case platform::RenameOutcome::Failed:
        PrintError(step->to + ": cannot be renamed back to " + step->from + ": " + why);
        status = kFailure;
        break;
    }
  }
  return status;
}

}  // namespace

int RunRename(const RenameOptions& options) {
  if (!options.undo.empty()) return Undo(options);
  const fs::path modulePath =
      options.module.empty() ? DefaultModulePath() : PathFromUtf8(options.module);
  HostedModule module;
  std::string why;
  if (!module.Load(modulePath, &why)) {
    PrintError(Utf8FromPath(modulePath) + ": cannot load the module: " + why);
    return kFailure;
  }

  std::vector<Entry> entries;
  int status = Gather(options, &entries) ? kSuccess : kFailure;
  const bool windowsRules = platform::UsesWindowsFileNames();

  // The plan: each entry's new name, numbered when it is taken.
  Planned planned;
  std::vector<Step> steps;
  for (const Entry& entry : entries) {
    std::u16string current;
    std::u16string hostPath;
    if (!PathToUtf16(entry.path.filename(), &current) ||
        !PathToUtf16(fs::path(entry.path).make_preferred(), &hostPath)) {
      PrintError(entry.shown + ": the name is not valid UTF-8; left as it is");
      status = kFailure;
      continue;
    }
    const FieldValue value = module.Value(hostPath, options.field);
    if (value.code != kTypeWideString) {
      PrintError(entry.shown + ": the module gives no name for it (code " +
                 std::to_string(value.code) + "); left as it is");
      status = kFailure;
      continue;
    }
    if (value.text == current) continue;
    const std::string problem = NameProblem(value.text, windowsRules);
    if (!problem.empty()) {
      PrintError(entry.shown + ": not renamed: " + problem + " (\"" +
                 OneLine(Utf8FromUtf16(value.text)) + "\")");
      status = kFailure;
      continue;
    }
    int number = 0;
    const std::u16string name =
        Numbered(planned, entry.path, current, value.text, entry.folder, &number);
    if (number >= kMostNumbers) {
      PrintError(entry.shown + ": not renamed: every numbered name is taken");
      status = kFailure;
      continue;
    }
    const fs::path target = entry.path.parent_path() / fs::path(name);
    if (!Loggable(Utf8FromPath(entry.path)) || !Loggable(Utf8FromPath(target))) {
      PrintError(entry.shown + ": not renamed: its path holds a tab or a line break, "
                               "which the log cannot hold");
      status = kFailure;
      continue;
    }
    planned[entry.path.parent_path()].insert(name);
    steps.push_back({entry.path, target, entry.shown, value.text, entry.folder});
  }

  if (options.dryRun) {
    std::string out;
    for (const Step& step : steps) {
      out += "would rename " + step.shown + " -> " + Utf8FromPath(step.to.filename()) + "\n";
    }
    Print(out);
    return status;
  }

  const fs::path logPath = PathFromUtf8(options.log.empty() ? DefaultLogName() : options.log);
  std::ofstream log;
  if (!steps.empty()) {
    log.open(logPath, std::ios::binary | std::ios::app);
    if (!log) {
      PrintError(Utf8FromPath(logPath) + ": the log cannot be opened; nothing is renamed");
      return kFailure;
    }
    Print("log: " + Utf8FromPath(logPath) + "\n");
  }
  for (Step& step : steps) {
    std::string problem;
    platform::RenameOutcome outcome = platform::RenameWithoutReplacing(step.from, step.to, &problem);
    // Taken since the plan was made: the next free number.
    int number = 0;
    while (outcome == platform::RenameOutcome::TargetExists && number < kMostNumbers) {
      std::u16string current;
      PathToUtf16(step.from.filename(), &current);
      ++number;
      step.to = step.from.parent_path() /
                fs::path(Numbered(planned, step.from, current, step.wanted, step.folder, &number));
      std::u16string taken;
      PathToUtf16(step.to.filename(), &taken);
      planned[step.from.parent_path()].insert(taken);
      outcome = platform::RenameWithoutReplacing(step.from, step.to, &problem);
    }
    if (outcome != platform::RenameOutcome::Renamed) {
      PrintError(step.shown + ": cannot be renamed to " + Utf8FromPath(step.to.filename()) + ": " +
                 (problem.empty() ? "every numbered name is taken" : problem));
      status = kFailure;
      continue;
    }
    log << Utf8FromPath(step.from) << '\t' << Utf8FromPath(step.to) << '\n' << std::flush;
    if (!log) {
      // A rename that cannot be logged cannot be undone: take it back and stop.
      std::string why;
      const bool takenBack =
          platform::RenameWithoutReplacing(step.to, step.from, &why) ==
          platform::RenameOutcome::Renamed;
      PrintError(Utf8FromPath(logPath) + ": the log cannot be written; nothing more is renamed");
      if (!takenBack) {
        PrintError(step.shown + ": renamed to " + Utf8FromPath(step.to) +
                   " but not logged, and cannot be renamed back: " + why);
      }
      return kFailure;
    }
    Print("renamed " + step.shown + " -> " + Utf8FromPath(step.to.filename()) + "\n");
  }
  return status;
}

}  // namespace veloma::command
