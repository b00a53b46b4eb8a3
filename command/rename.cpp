// `veloma rename`: every entry given (with -r, every one below too) takes
// the module's field as its new name. The whole run is planned first, each
// taken name numbered; then the renames are made one by one through the log
// (command/rename_log.h), none ever replacing an entry.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/program.h"
#include "plugin/field_catalogue.h"
#include "command/commands.h"
#include "command/file_names.h"
#include "command/module_host.h"
#include "command/output.h"
#include "command/rename_log.h"
#include "command/text.h"
#include "command/undo.h"
#include "command/walk.h"

namespace veloma::command {

namespace fs = std::filesystem;

using platform::EntryKind;
using platform::FileIdentity;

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
  FileIdentity identity;
};

bool Exists(const fs::path& path) { return platform::KindOf(path) != EntryKind::Missing; }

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

// Names already given in this run, per folder.
using Planned = std::map<fs::path, std::set<std::u16string>>;

// Whether `name` in the entry's folder is taken: by an existing entry (one
// that differs from the entry's own name only in letter case on a system
// that ignores case is the entry itself), or by a name given in this run.
bool Taken(const Planned& planned, const fs::path& from, const FileIdentity& identity,
           const std::u16string& current, const std::u16string& name) {
  const fs::path folder = from.parent_path();
  auto names = planned.find(folder);
  if (names != planned.end() && names->second.count(name) != 0) return true;
  const fs::path target = folder / fs::path(name);
  FileIdentity there;
  if (!platform::IdentityOf(target, &there)) return Exists(target);
  // Elsewhere the same file under another name is a hard link, which a
  // rename without replacing does not take over.
  return !(platform::UsesWindowsFileNames() && EqualIgnoringAsciiCase(name, current) &&
           there == identity);
}

std::u16string Numbered(const Planned& planned, const Step& step, const std::u16string& current,
                        int* number) {
  std::u16string name =
      *number == 0 ? step.wanted : NumberedName(step.wanted, *number, step.folder);
  while (Taken(planned, step.from, step.identity, current, name) && *number < kMostNumbers) {
    name = NumberedName(step.wanted, ++*number, step.folder);
  }
  return name;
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
    const fs::path typed = PathFromUtf8(WithoutTrailingSeparators(given));
    fs::path path;
    std::string why;
    if (!platform::AbsolutePath(typed, &path, &why)) {
      PrintError(given + ": " + why);
      ok = false;
      continue;
    }
    const EntryKind kind = platform::KindOf(path);
    if (kind == EntryKind::Missing) {
      PrintError(given + ": no such file or folder");
      ok = false;
      continue;
    }
    const bool folder = kind == EntryKind::Folder;
    // "." and ".." stand for a folder the user is in: only its content is
    // renamed (with -r).
    const fs::path written = typed.filename();
    if (written != "." && written != ".." && !written.empty() && path != path.root_path()) {
      add(path, given, folder);
    } else if (!options.recursive) {
      PrintError(given + ": not renamed: \".\", \"..\" and a root are renamed only "
                         "with -r, and then only their content");
      ok = false;
      continue;
    }
    if (!options.recursive || !folder) continue;
    const bool walked = WalkFolder(
        path,
        [&](const fs::path& entry, bool isFolder) {
          add(entry, JoinShown(given, entry.lexically_relative(path)), isFolder);
          PrintWalkProgress(entries->size());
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

// The log's path made absolute, and the identities of the log and of every
// folder that holds it: none of them is renamed.
struct LogPlace {
  fs::path path;
  std::set<std::pair<uint64_t, uint64_t>> holders;
  FileIdentity file;
  bool exists = false;
};

LogPlace PlaceOfLog(const fs::path& log) {
  LogPlace place;
  std::string ignored;
  if (!platform::AbsolutePath(log, &place.path, &ignored)) place.path = log;
  place.exists = platform::IdentityOf(place.path, &place.file);
  for (fs::path folder = place.path.parent_path();; folder = folder.parent_path()) {
    FileIdentity identity;
    if (platform::IdentityOf(folder, &identity)) place.holders.insert({identity.volume, identity.file});
    if (folder == folder.parent_path()) break;
  }
  return place;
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
  const LogPlace logPlace =
      PlaceOfLog(PathFromUtf8(options.log.empty() ? DefaultLogName("rename") : options.log));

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
    FileIdentity identity;
    if (!platform::IdentityOf(entry.path, &identity)) {
      PrintError(entry.shown + ": cannot be looked at; left as it is");
      status = kFailure;
      continue;
    }
    if (logPlace.exists && identity == logPlace.file) continue;  // the log itself
    const FieldValue value = module.Value(hostPath, options.field);
    if (value.code != kTypeWideString) {
      PrintError(entry.shown + ": the module gives no name for it (code " +
                 std::to_string(value.code) + "); left as it is");
      status = kFailure;
      continue;
    }
    if (value.text == current) continue;
    if (logPlace.holders.count({identity.volume, identity.file}) != 0) {
      PrintError(entry.shown + ": left as it is: it holds the log " +
                 Utf8FromPath(logPlace.path));
      continue;
    }
    std::string problem = NameProblem(value.text, windowsRules);
    if (problem.empty()) problem = StemProblem(value.text, current);
    if (!problem.empty()) {
      PrintError(entry.shown + ": not renamed: " + problem + " (\"" +
                 Utf8FromUtf16(value.text) + "\")");
      status = kFailure;
      continue;
    }
    Step step{entry.path, {}, entry.shown, value.text, entry.folder, identity};
    int number = 0;
    const std::u16string name = Numbered(planned, step, current, &number);
    if (number >= kMostNumbers) {
      PrintError(entry.shown + ": not renamed: every numbered name is taken");
      status = kFailure;
      continue;
    }
    problem = NameProblem(name, windowsRules);
    if (!problem.empty()) {
      PrintError(entry.shown + ": not renamed: " + problem + " (\"" + Utf8FromUtf16(name) +
                 "\")");
      status = kFailure;
      continue;
    }
    step.to = entry.path.parent_path() / fs::path(name);
    if (!Loggable(Utf8FromPath(entry.path)) || !Loggable(Utf8FromPath(step.to))) {
      PrintError(entry.shown + ": not renamed: its path holds a tab or a line break, "
                               "which the log cannot hold");
      status = kFailure;
      continue;
    }
    planned[entry.path.parent_path()].insert(name);
    steps.push_back(std::move(step));
  }

  if (options.dryRun) {
    std::string out;
    for (const Step& step : steps) {
      out += "would rename " + OneLine(step.shown) + " -> " +
             OneLine(Utf8FromPath(step.to.filename())) + "\n";
    }
    Print(out);
    return status;
  }

  Log log(logPlace.path);
  bool announced = false;
  platform::DeferStopRequests();
  for (Step& step : steps) {
    if (platform::StopRequested()) Stop(&log, log.records(), steps.size());
    std::u16string current;
    PathToUtf16(step.from.filename(), &current);
    std::string problem;
    Log::Result result = log.Rename(step.from, step.to, step.identity, &problem);
    // Taken since the plan was made: the next free number.
    for (int number = 1; result == Log::Result::TargetExists && number < kMostNumbers; ++number) {
      step.to = step.from.parent_path() / fs::path(Numbered(planned, step, current, &number));
      std::u16string taken;
      PathToUtf16(step.to.filename(), &taken);
      planned[step.from.parent_path()].insert(taken);
      result = log.Rename(step.from, step.to, step.identity, &problem);
    }
    if (result == Log::Result::LogFailed) {
      PrintError(Utf8FromPath(log.path()) + ": the log cannot be " +
                 (log.opened() ? "written" : "opened") + " (" + problem +
                 "); " + (log.records() == 0 ? "nothing is renamed" : "nothing more is renamed"));
      return kFailure;
    }
    if (result != Log::Result::Renamed) {
      PrintError(step.shown + ": cannot be renamed to " + Utf8FromPath(step.to.filename()) + ": " +
                 (result == Log::Result::TargetExists ? "every numbered name is taken" : problem));
      status = kFailure;
      continue;
    }
    AnnounceLog(log, &announced);
    Print("renamed " + OneLine(step.shown) + " -> " + OneLine(Utf8FromPath(step.to.filename())) +
          "\n");
  }
  return status;
}

}  // namespace veloma::command
