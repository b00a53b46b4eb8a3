// `veloma rename` and `veloma rename --undo`: renames that never replace or
// lose an entry, each recorded in the log before it is made and marked done
// after, so that the log tells the whole truth whenever the run stops.
//
// A record is one line of four tab-separated fields: the old full path, the
// new full path, the identity of the entry renamed (volume and file number
// in hexadecimal, "volume:file"), and "renamed". The first three are written
// before the rename, the last after it: a record without it is a rename that
// may or may not have happened, which undo settles by the identity. Logs of
// older versions hold the two paths alone.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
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

using platform::EntryKind;
using platform::FileIdentity;
using platform::RenameOutcome;

namespace {

constexpr int kMostNumbers = 10000;
constexpr std::string_view kDone = "renamed";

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

bool Loggable(const std::string& path) { return path.find_first_of("\t\r\n") == std::string::npos; }

std::string IdentityText(const FileIdentity& identity) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIx64 ":%" PRIx64, identity.volume, identity.file);
  return text;
}

bool ParseIdentity(const std::string& text, FileIdentity* identity) {
  unsigned long long volume = 0;
  unsigned long long file = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%llx:%llx%n", &volume, &file, &used) != 2 ||
      static_cast<size_t>(used) != text.size() || text.find_first_of(" +-") != std::string::npos) {
    return false;
  }
  *identity = {volume, file};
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

// The path as typed without its trailing separators ("a/" is "a", "./" is
// "."); a root keeps its own.
std::string WithoutTrailingSeparators(std::string text) {
  const auto separator = [](char c) {
    return c == '/' || (fs::path::preferred_separator == '\\' && c == '\\');
  };
  while (text.size() > 1 && separator(text.back())) {
    const std::string shorter = text.substr(0, text.size() - 1);
    if (PathFromUtf8(shorter).root_path() == PathFromUtf8(text)) break;  // "C:\"
    text = shorter;
  }
  return text;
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

std::string DefaultLogName(const char* kind) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  const std::string start = std::string("veloma-") + kind + "-" + stamp;
  std::string name = start + ".tsv";
  for (int number = 2; Exists(PathFromUtf8(name)); ++number) {
    name = start + "-" + std::to_string(number) + ".tsv";
  }
  return name;
}

// The log of a run, opened when the first rename is about to be made.
class Log {
 public:
  explicit Log(fs::path path) : path_(std::move(path)) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log() { Close(); }

  const fs::path& path() const { return path_; }

  enum class Result { Renamed, TargetExists, Failed, LogFailed };

  // Records the rename, makes it and marks the record done. Only a rename
  // whose record is whole is ever left made; on a failed write the log is
  // cut back to its last whole record.
  Result Rename(const fs::path& from, const fs::path& to, const FileIdentity& identity,
                std::string* why) {
    if (!Open(why)) return Result::LogFailed;
    const int64_t before = platform::RecordFileSize(file_);
    const std::string intent = std::string(needsLineBreak_ ? "\n" : "") + Utf8FromPath(from) +
                               '\t' + Utf8FromPath(to) + '\t' + IdentityText(identity) + '\t';
    if (before < 0 || !platform::AppendRecord(&file_, intent, why)) {
      if (before < 0) *why = "its size cannot be had";
      return Result::LogFailed;
    }
    const RenameOutcome outcome = platform::RenameWithoutReplacing(from, to, why);
    if (outcome != RenameOutcome::Renamed) {
      if (!platform::CutRecordFile(&file_, before)) {
        std::string ignored;
        if (!platform::AppendRecord(&file_, "not renamed\n", &ignored)) return Result::LogFailed;
        needsLineBreak_ = false;
      }
      return outcome == RenameOutcome::TargetExists ? Result::TargetExists : Result::Failed;
    }
    needsLineBreak_ = false;
    std::string failure;
    if (platform::AppendRecord(&file_, std::string(kDone) + "\n", &failure)) {
      ++records_;
      return Result::Renamed;
    }
    // Made but not marked: take it back, and its record with it. When it
    // cannot be taken back the record stays, and undo settles it.
    std::string ignored;
    if (platform::RenameWithoutReplacing(to, from, &ignored) == RenameOutcome::Renamed) {
      platform::CutRecordFile(&file_, before);
      *why = failure;
    } else {
      ++records_;
      *why = failure + "; " + Utf8FromPath(from) + " was renamed to " + Utf8FromPath(to) +
             " and cannot be renamed back; the log records it as unfinished";
    }
    return Result::LogFailed;
  }

  // Closes the log; one this run created and left empty is removed.
  void Close() {
    if (file_.handle == -1) return;
    const bool empty = platform::RecordFileSize(file_) == 0;
    platform::CloseRecordFile(&file_);
    if (file_.created && empty) platform::RemoveFile(path_);
  }

  int records() const { return records_; }
  bool opened() const { return file_.handle != -1; }

 private:
  bool Open(std::string* why) {
    if (file_.handle != -1) return true;
    if (!platform::OpenRecordFile(path_, &file_, why)) return false;
    needsLineBreak_ = file_.endsWithinLine;
    return true;
  }

  fs::path path_;
  platform::RecordFile file_;
  bool needsLineBreak_ = false;
  int records_ = 0;
};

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

void AnnounceLog(const Log& log, bool* announced) {
  if (*announced) return;
  *announced = true;
  Print("log: " + OneLine(Utf8FromPath(log.path())) + "\n");
}

// Reports a stop request that came during a step, once the step is whole.
[[noreturn]] void Stop(Log* log, int done, size_t planned) {
  log->Close();
  PrintError("stopped after " + std::to_string(done) + " of " + std::to_string(planned) +
             " renames; " +
             (done > 0 ? "the log " + Utf8FromPath(log->path()) + " records every one made"
                       : std::string("nothing was renamed")));
  platform::StopAsRequested();
}

// --- Undo ---

struct Record {
  std::string from;
  std::string to;
  size_t line;
  bool checked = false;  // has an identity
  FileIdentity identity;
  bool finished = true;
};

bool AbsoluteText(const std::string& text) { return PathFromUtf8(text).is_absolute(); }

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The records of a log; false when the file is no rename log at all.
bool ReadLog(const std::string& name, std::vector<Record>* records, bool* allParsed) {
  std::string text;
  std::string why;
  if (!platform::ReadWholeTextFile(PathFromUtf8(name), &text, &why)) {
    PrintError(name + ": cannot be read as a rename log: " + why);
    return false;
  }
  *allParsed = true;
  size_t bad = 0;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    const bool whole = end != std::string::npos;
    if (!whole) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> fields = SplitTabs(line);
    Record record{fields[0], fields.size() > 1 ? fields[1] : "", number};
    bool ok = AbsoluteText(record.from) && fields.size() > 1 && AbsoluteText(record.to);
    if (ok && fields.size() == 2) {
      ok = whole;  // an old record cut short may name a path that never was
    } else if (ok && fields.size() == 4) {
      record.checked = ParseIdentity(fields[2], &record.identity);
      record.finished = fields[3] == kDone;
      ok = record.checked && (record.finished || fields[3].empty() || fields[3] == "not renamed");
      if (fields[3] == "not renamed") continue;
    } else {
      ok = false;
    }
    if (!ok) {
      PrintError(name + ":" + std::to_string(number) +
                 (whole ? ": not a record of a rename log; passed over"
                        : ": an unfinished last line that is not a record; passed over"));
      ++bad;
      *allParsed = false;
      continue;
    }
    records->push_back(record);
  }
  if (records->empty()) {
    PrintError(name + ": not a rename log: " +
               (bad > 0 ? "no line of it is a record of a rename" : "it holds no renames"));
    return false;
  }
  return true;
}

int Undo(const RenameOptions& options) {
  std::vector<Record> records;
  bool allParsed = true;
  if (!ReadLog(options.undo, &records, &allParsed)) return kFailure;
  int status = allParsed ? kSuccess : kFailure;
  if (std::any_of(records.begin(), records.end(), [](const Record& r) { return !r.checked; })) {
    PrintError(options.undo + ": note: written by an older veloma, without the identities of "
                              "the entries renamed; it cannot be checked that each is still the "
                              "one that was renamed");
  }

  const fs::path logName = PathFromUtf8(options.log.empty() ? DefaultLogName("undo") : options.log);
  FileIdentity undone;
  FileIdentity written;
  if (platform::IdentityOf(PathFromUtf8(options.undo), &undone) &&
      platform::IdentityOf(logName, &written) && undone == written) {
    PrintError(options.log + ": the log of the undo cannot be the log it undoes");
    return kFailure;
  }
  Log log(logName);
  bool announced = false;
  size_t inPlace = 0;
  if (!options.dryRun) platform::DeferStopRequests();
  // A dry run restores nothing: where an entry it would have restored (a
  // folder, say) still is, for the records after it.
  std::vector<std::pair<fs::path, fs::path>> wouldBeAt;
  const auto whereNow = [&](fs::path path) {
    for (auto moved = wouldBeAt.rbegin(); moved != wouldBeAt.rend(); ++moved) {
      const fs::path below = path.lexically_relative(moved->first);
      if (!below.empty() && *below.begin() != "..") {
        path = below == "." ? moved->second : moved->second / below;
      }
    }
    return path;
  };
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (!options.dryRun && platform::StopRequested()) {
      Stop(&log, log.records(), records.size());
    }
    const fs::path from = whereNow(PathFromUtf8(record->to));
    const fs::path to = whereNow(PathFromUtf8(record->from));
    const std::string where = options.undo + ":" + std::to_string(record->line) + ": ";
    FileIdentity identity = record->identity;
    if (record->checked) {
      FileIdentity now;
      if (platform::IdentityOf(from, &now) && now == identity) {
        // The entry the run renamed: restored below.
      } else if (platform::IdentityOf(to, &now) && now == identity) {
        ++inPlace;  // restored already, or (unfinished) never renamed
        continue;
      } else if (!record->finished) {
        ++inPlace;
        if (!Exists(to)) {
          PrintError(where + "an unfinished rename of " + record->from +
                     ", and neither it nor " + record->to + " is that entry now");
          status = kFailure;
        }
        continue;
      } else if (Exists(from)) {
        PrintError(where + record->to + " is no longer the entry that was renamed; left as it is");
        status = kFailure;
        continue;
      } else {
        PrintError(where + record->to + " is not there any more; " + record->from +
                   " cannot be restored");
        status = kFailure;
        continue;
      }
    } else {
      if (!Exists(from) && Exists(to)) {
        ++inPlace;
        continue;
      }
      if (!platform::IdentityOf(from, &identity)) identity = {};
    }
    if (options.dryRun) {
      if (Exists(to)) {
        PrintError(where + record->from + ": exists already; " + record->to +
                   " would be left as it is");
        status = kFailure;
        continue;
      }
      wouldBeAt.emplace_back(PathFromUtf8(record->from), from);
      Print("would restore " + OneLine(record->to) + " -> " + OneLine(record->from) + "\n");
      continue;
    }
    std::string why;
    switch (log.Rename(from, to, identity, &why)) {
      case Log::Result::Renamed:
        AnnounceLog(log, &announced);
        Print("restored " + OneLine(record->to) + " -> " + OneLine(record->from) + "\n");
        break;
      case Log::Result::TargetExists:
        PrintError(where + record->from + ": exists already; " + record->to +
                   " is left as it is");
        status = kFailure;
        break;
      case Log::Result::Failed:
        PrintError(where + record->to + ": cannot be renamed back to " + record->from + ": " +
                   why);
        status = kFailure;
        break;
      case Log::Result::LogFailed:
        PrintError(Utf8FromPath(log.path()) + ": the log cannot be written (" + why +
                   "); nothing more is restored");
        return kFailure;
    }
  }
  if (inPlace > 0) {
    Print("in place already: " + std::to_string(inPlace) + " of " +
          std::to_string(records.size()) + (records.size() == 1 ? " entry\n" : " entries\n"));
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
