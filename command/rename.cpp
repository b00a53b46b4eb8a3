// `veloma rename`: every entry given (with -r, every one below too) takes
// the module's field as its new name. The whole run is planned first, each
// taken name numbered, and the plan written to the log and flushed to the
// disk (command/rename_log.h); then the renames are made one by one, each
// entry looked at again right before, none ever replacing an entry, each
// marked in the log as it is made.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command/commands.h"
#include "command/file_names.h"
#include "command/output.h"
#include "command/rename_log.h"
#include "command/text.h"
#include "command/undo.h"
#include "command/walk.h"
#include "platform/program.h"
#include "plugin/field_catalogue.h"
#include "plugin/module_host.h"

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
  LogEntry entry;  // from and to absolute
  std::string shown;
  std::u16string wanted;  // the field's value, before any number
  bool folder = false;
};

// Names already given in this run, per folder, as the file system compares
// them, and the numbers given.
struct Planned {
  std::map<fs::path, std::set<std::u16string>> names;
  NameNumbers numbers;
};

void Give(Planned* planned, const fs::path& path) {
  std::u16string name;
  PathToUtf16(path.filename(), &name);
  planned->names[path.parent_path()].insert(platform::ComparedName(name));
}

// Whether `name` in the entry's folder is taken: by an existing entry (one
// that differs from the entry's own name only in letter case on a system
// that ignores case is the entry itself), or by a name given in this run.
bool Taken(const Planned& planned, const Step& step, const std::u16string& current,
           const std::u16string& name) {
  const fs::path folder = step.entry.from.parent_path();
  auto names = planned.names.find(folder);
  if (names != planned.names.end() && names->second.count(platform::ComparedName(name)) != 0) {
    return true;
  }
  const fs::path target = folder / fs::path(name);
  FileIdentity there;
  if (!platform::IdentityOf(target, &there)) return Exists(target);
  // Elsewhere the same file under another name is a hard link, which a
  // rename without replacing does not take over.
  return !(platform::ComparedName(name) == platform::ComparedName(current) &&
           there == step.entry.identity);
}

// The wanted name, or with the first free number from `*number` on.
std::u16string Numbered(Planned* planned, const Step& step, int* number) {
  std::u16string current;
  PathToUtf16(step.entry.from.filename(), &current);
  const std::u16string compared = platform::ComparedName(step.wanted);
  return planned->numbers.Give(
      step.entry.from.parent_path(), step.wanted, compared, step.folder,
      platform::ComparedName(current) == compared, kMostNumbers, number,
      [&](const std::u16string& name) { return Taken(*planned, step, current, name); });
}

size_t Depth(const fs::path& path) {
  return static_cast<size_t>(std::distance(path.begin(), path.end()));
}

// Where the walk of one path given starts, and whether that path is itself
// an entry to rename.
struct Start {
  fs::path path;
  EntryKind kind;
  bool isEntry;
};

bool StartOf(const std::string& given, Start* start) {
  if (given.empty()) {
    PrintError("an empty path names nothing");
    return false;
  }
  const std::string bare = WithoutTrailingSeparators(given);
  const fs::path typed = PathFromUtf8(bare);
  std::string why;
  if (!platform::AbsolutePath(typed, &start->path, &why)) {
    PrintError(given + ": " + why);
    return false;
  }
  start->kind = platform::KindOf(start->path);
  if (start->kind == EntryKind::Missing) {
    PrintError(given + ": no such file or folder");
    return false;
  }
  // A trailing separator names a folder, links followed as the system
  // follows them: on anything else it is refused in the system's words.
  const bool trailing = bare.size() < given.size();
  if (trailing && !platform::NamesFolderAsTyped(PathFromUtf8(given), &why)) {
    PrintError(given + ": " + why);
    return false;
  }
  // "." and ".." stand for a folder the user is in, and "link/" for the
  // folder the link leads to: only its content is renamed (with -r).
  const bool throughLink = trailing && start->kind == EntryKind::Link;
  if (throughLink) {
    if (!platform::AbsolutePath(typed / ".", &start->path, &why)) {
      PrintError(given + ": " + why);
      return false;
    }
    start->kind = EntryKind::Folder;
  }
  const fs::path written = typed.filename();
  start->isEntry = !throughLink && written != "." && written != ".." && !written.empty() &&
                   start->path != start->path.root_path();
  return true;
}

bool Gather(const RenameOptions& options, Log* log, std::vector<Entry>* entries) {
  bool ok = true;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& path, const std::string& shown, bool folder) {
    if (seen.insert(path).second) entries->push_back({path, shown, Depth(path), folder});
  };
  for (const fs::path& typed : options.paths) {
    const std::string given = Utf8FromPath(typed);
    Start start;
    if (!StartOf(given, &start)) {
      ok = false;
      continue;
    }
    const bool folder = start.kind == EntryKind::Folder;
    if (start.isEntry) {
      add(start.path, given, folder);
    } else if (!options.recursive) {
      PrintError(given +
                 ": not renamed: \".\", \"..\", a root and a link to a folder with a "
                 "trailing separator are renamed only with -r, and then only their "
                 "content");
      ok = false;
      continue;
    }
    if (!options.recursive || !folder) continue;
    std::string why;
    const bool walked = WalkFolder(
        start.path,
        [&](const fs::path& entry, bool isFolder) {
          add(entry, JoinShown(given, entry.lexically_relative(start.path)), isFolder);
          if (platform::StopRequested()) StopProgramAfterStep(log, 0, 0);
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
  std::vector<FileIdentity> holders;
  FileIdentity file;
  bool exists = false;

  bool Holds(const FileIdentity& identity) const {
    return std::find(holders.begin(), holders.end(), identity) != holders.end();
  }
};

LogPlace PlaceOfLog(const fs::path& log) {
  LogPlace place;
  if (log.empty()) return place;
  std::string ignored;
  if (!platform::AbsolutePath(log, &place.path, &ignored)) place.path = log;
  place.exists = platform::IdentityOf(place.path, &place.file);
  for (fs::path folder = place.path.parent_path();; folder = folder.parent_path()) {
    FileIdentity identity;
    if (platform::IdentityOf(folder, &identity)) place.holders.push_back(identity);
    if (folder == folder.parent_path()) break;
  }
  return place;
}

void Refuse(const std::string& shown, const std::string& problem, const std::u16string& name) {
  PrintError(shown + ": not renamed: " + problem + " (\"" + Utf8FromUtf16(name) + "\")");
}

enum class Planning { Planned, LeftAlone, Refused };

// The step for one entry with the field's value as the name it wants, or
// why there is none; `current` gets its name now.
Planning WantedName(const HostedModule& module, int field, const Entry& entry,
                    const LogPlace& logPlace, std::u16string* current, Step* step) {
  std::u16string hostPath;
  if (!PathToUtf16(entry.path.filename(), current) ||
      !PathToUtf16(fs::path(entry.path).make_preferred(), &hostPath)) {
    PrintError(entry.shown + ": the name is not valid UTF-8; left as it is");
    return Planning::Refused;
  }
  FileIdentity identity;
  platform::EntryFacts facts;
  if (!platform::IdentityOf(entry.path, &identity, &facts)) {
    PrintError(entry.shown + ": cannot be looked at; left as it is");
    return Planning::Refused;
  }
  if (logPlace.exists && identity == logPlace.file) return Planning::LeftAlone;  // the log itself
  const FieldValue value = module.Value(hostPath, field);
  if (value.code != kTypeWideString) {
    PrintError(entry.shown + ": the module gives no name for it (code " +
               std::to_string(value.code) + "); left as it is");
    return Planning::Refused;
  }
  if (value.text == *current) return Planning::LeftAlone;
  if (logPlace.Holds(identity)) {
    PrintError(entry.shown + ": left as it is: it holds the log " + Utf8FromPath(logPlace.path));
    return Planning::LeftAlone;
  }
  *step = {{entry.path, {}, identity, facts}, entry.shown, value.text, entry.folder};
  return Planning::Planned;
}

// The new name of a step, numbered when it is taken, or why it has none.
Planning NewName(Planned* planned, const std::u16string& current, Step* step) {
  const bool windowsRules = platform::UsesWindowsFileNames();
  std::string problem = NameProblem(step->wanted, windowsRules);
  if (problem.empty()) problem = StemProblem(step->wanted, current);
  if (!problem.empty()) {
    Refuse(step->shown, problem, step->wanted);
    return Planning::Refused;
  }
  int number = 0;
  const std::u16string name = Numbered(planned, *step, &number);
  if (number >= kMostNumbers) {
    PrintError(step->shown + ": not renamed: every numbered name is taken");
    return Planning::Refused;
  }
  problem = NameProblem(name, windowsRules);
  if (!problem.empty()) {
    Refuse(step->shown, problem, name);
    return Planning::Refused;
  }
  step->entry.to = step->entry.from.parent_path() / fs::path(name);
  if (!Loggable(Utf8FromPath(step->entry.from)) || !Loggable(Utf8FromPath(step->entry.to))) {
    PrintError(step->shown +
               ": not renamed: its path holds a tab or a line break, "
               "which the log cannot hold");
    return Planning::Refused;
  }
  Give(planned, step->entry.to);
  return Planning::Planned;
}

// The plan: each entry's new name, numbered when it is taken; each entry
// that cannot be renamed said so.
bool PlanSteps(const HostedModule& module, int field, const std::vector<Entry>& entries,
               const LogPlace& logPlace, Planned* planned, std::vector<Step>* steps) {
  bool ok = true;
  for (const Entry& entry : entries) {
    std::u16string current;
    Step step;
    Planning planning = WantedName(module, field, entry, logPlace, &current, &step);
    if (planning == Planning::Planned) planning = NewName(planned, current, &step);
    if (planning == Planning::Refused) ok = false;
    if (planning == Planning::Planned) steps->push_back(std::move(step));
  }
  return ok;
}

void PrintPlan(const std::vector<Step>& steps) {
  std::string out;
  for (const Step& step : steps) {
    out += "would rename " + OneLine(step.shown) + " -> " +
           OneLine(Utf8FromPath(step.entry.to.filename())) + "\n";
  }
  Print(out);
}

// For the tests: with VELOMA_TEST_HOLD=FILE the run, once its plan is on
// the disk, creates FILE.held and waits for FILE to appear.
void HoldForTest() {
  const char* hold = std::getenv("VELOMA_TEST_HOLD");
  if (hold == nullptr || *hold == '\0') return;
  std::string ignored;
  platform::WriteNewFile(PathFromUtf8(std::string(hold) + ".held"), "", &ignored);
  for (int wait = 0; wait < 6000 && !Exists(PathFromUtf8(hold)); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

enum class StepOutcome { Renamed, Refused, LogFailed };

void ReportLogFailure(const Log& log, const std::string& problem) {
  PrintError(Utf8FromPath(log.path()) + ": the log cannot be written (" + problem + "); " +
             (log.records() == 0 ? "nothing is renamed" : "nothing more is renamed"));
}

// The entry as it is now: a file saved anew since the plan (a new file
// renamed over the old one, as editors do) is planned again under its new
// identity; one gone, or no longer of the kind planned, is left.
StepOutcome Recheck(Log* log, Step* step) {
  FileIdentity now;
  platform::EntryFacts facts;
  std::string problem;
  const FileIdentity& planned = step->entry.identity;
  if (platform::IdentityOf(step->entry.from, &now, &facts) &&
      (now == planned ||
       // A change time moves with any change, the renames in a folder too:
       // without a birth time the inode alone tells.
       (!planned.timeIsBirth && planned.time != 0 && now.file == planned.file))) {
    // The mark records the entry as it is renamed.
    step->entry.facts = facts;
    return StepOutcome::Renamed;
  }
  const EntryKind kind = platform::KindOf(step->entry.from);
  if (kind == EntryKind::Missing || (kind == EntryKind::Folder) != step->folder) {
    PrintError(step->shown + ": not renamed: " +
               (kind == EntryKind::Missing ? "it is not there any more"
                                           : "it was replaced since the plan by another kind "
                                             "of entry"));
    if (!log->NotRenamed(step->entry, &problem)) {
      ReportLogFailure(*log, problem);
      return StepOutcome::LogFailed;
    }
    return StepOutcome::Refused;
  }
  LogEntry next = step->entry;
  next.identity = now;
  next.facts = facts;
  if (!log->Replan(step->entry, next, &problem)) {
    ReportLogFailure(*log, problem);
    return StepOutcome::LogFailed;
  }
  PrintError(step->shown +
             ": note: replaced since the plan by another file of that name; "
             "that one is renamed");
  step->entry = next;
  return StepOutcome::Renamed;
}

// Makes one planned rename; a name taken since the plan gets the next free
// number, planned again before it is tried.
StepOutcome RenameStep(Log* log, Planned* planned, Step* step) {
  StepOutcome checked = Recheck(log, step);
  if (checked != StepOutcome::Renamed) return checked;
  std::string problem;
  Log::Result result = log->RenamePlanned(step->entry, &problem);
  for (int number = 1; result == Log::Result::TargetExists && number < kMostNumbers; ++number) {
    LogEntry next = step->entry;
    next.to = next.from.parent_path() / fs::path(Numbered(planned, *step, &number));
    Give(planned, next.to);
    if (!log->Replan(step->entry, next, &problem)) {
      ReportLogFailure(*log, problem);
      return StepOutcome::LogFailed;
    }
    step->entry = next;
    result = log->RenamePlanned(step->entry, &problem);
  }
  if (result == Log::Result::LogFailed) {
    ReportLogFailure(*log, problem);
    return StepOutcome::LogFailed;
  }
  if (result == Log::Result::Renamed) return StepOutcome::Renamed;
  PrintError(step->shown + ": cannot be renamed to " + Utf8FromPath(step->entry.to.filename()) +
             ": " +
             (result == Log::Result::TargetExists ? "every numbered name is taken" : problem));
  if (!log->NotRenamed(step->entry, &problem)) {
    ReportLogFailure(*log, problem);
    return StepOutcome::LogFailed;
  }
  return StepOutcome::Refused;
}

// The plan written to the log and flushed, then each rename made and
// marked.
int RunSteps(Log* log, Planned* planned, std::vector<Step>* steps, int status) {
  std::vector<LogEntry> plan;
  plan.reserve(steps->size());
  for (const Step& step : *steps) plan.push_back(step.entry);
  std::string problem;
  if (!steps->empty() && !log->WritePlan(plan, &problem)) {
    ReportLogFailure(*log, problem);
    return kFailure;
  }
  plan.clear();
  if (!steps->empty()) HoldForTest();
  bool announced = false;
  for (Step& step : *steps) {
    if (platform::StopRequested()) StopProgramAfterStep(log, log->records(), steps->size());
    switch (RenameStep(log, planned, &step)) {
      case StepOutcome::LogFailed:
        return kFailure;
      case StepOutcome::Refused:
        status = kFailure;
        break;
      case StepOutcome::Renamed:
        AnnounceLog(*log, &announced);
        Print("renamed " + OneLine(step.shown) + " -> " +
              OneLine(Utf8FromPath(step.entry.to.filename())) + "\n");
        break;
    }
  }
  log->Close();
  return status;
}

}  // namespace

int RunRename(const RenameOptions& options) {
  if (!options.undo.empty()) return Undo(options);
  const fs::path modulePath = options.module.empty() ? DefaultModulePath() : options.module;
  HostedModule module;
  std::string why;
  if (!module.Load(modulePath, &why)) {
    PrintError(Utf8FromPath(modulePath) + ": cannot load the module: " + why);
    return kFailure;
  }
  // The log is had first, so that a second run on it stops before it walks.
  Log log;
  if (!options.dryRun) {
    if (!log.Open(options.log, "rename", &why)) {
      PrintError(Utf8FromPath(log.path()) + ": the log cannot be opened (" + why +
                 "); nothing is renamed");
      return kFailure;
    }
    platform::DeferStopRequests();
  }
  std::vector<Entry> entries;
  int status = Gather(options, &log, &entries) ? kSuccess : kFailure;
  // A dry run plans as the run would, with its log in the current folder
  // unless named.
  const LogPlace logPlace = PlaceOfLog(!options.dryRun       ? log.path()
                                       : options.log.empty() ? fs::path("veloma-rename.tsv")
                                                             : options.log);
  Planned planned;
  std::vector<Step> steps;
  if (!PlanSteps(module, options.field, entries, logPlace, &planned, &steps)) status = kFailure;
  if (options.dryRun) {
    PrintPlan(steps);
    return status;
  }
  return RunSteps(&log, &planned, &steps, status);
}

}  // namespace veloma::command
