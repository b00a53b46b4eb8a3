#include "command/undo.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "command/output.h"
#include "command/rename_log.h"
#include "command/text.h"
#include "command/walk.h"
#include "platform/program.h"

namespace veloma::command {

namespace fs = std::filesystem;

using platform::FileIdentity;

namespace {

// The log undone, read whole under its lock, which it keeps while the undo
// runs: a run still writing it stops the undo before anything is restored,
// and no run starts on it meanwhile.
class UndoneLog {
 public:
  ~UndoneLog() { platform::CloseRecordFile(&file_); }
  bool Read(const fs::path& path, std::vector<Record>* records, int* status);

 private:
  platform::RecordFile file_;
};

bool UndoneLog::Read(const fs::path& path, std::vector<Record>* records, int* status) {
  const std::string name = Utf8FromPath(path);
  std::string why;
  switch (platform::OpenRecordFileForReading(path, &file_, &why)) {
    case platform::RecordOpening::Opened:
      break;
    case platform::RecordOpening::InUse:
      PrintError(name +
                 ": the log cannot be opened (another run of veloma is writing to it); "
                 "nothing is restored");
      return false;
    default:
      PrintError(name + ": cannot be read as a rename log: " + why);
      return false;
  }
  std::string text;
  if (!platform::ReadRecordFile(file_, &text, &why)) {
    PrintError(name + ": cannot be read as a rename log: " + why);
    return false;
  }
  bool allParsed = true;
  if (!ReadLog(name, text, records, &allParsed)) return false;
  if (!allParsed) *status = kFailure;
  if (std::any_of(records->begin(), records->end(),
                  [](const Record& r) { return r.evidence == Evidence::None; })) {
    PrintError(name +
               ": note: written by an older veloma, without the identities of "
               "the entries renamed; it cannot be checked that each is still the "
               "one that was renamed");
  }
  return true;
}

// A dry run restores nothing: where an entry it would have restored (a
// folder, say) still is, for the records after it.
class WouldBeAt {
 public:
  void Restored(fs::path from, fs::path to) { moves_.emplace_back(std::move(from), std::move(to)); }
  // Maps a name as it would be after the restores so far to where the entry still is. Newest first
  // matters: with a still at d, and a/b still at d/c, a/b/y becomes d/c/y; oldest first would give
  // d/b/y, which the move of a/b no longer matches.
  fs::path Now(fs::path path) const {
    for (auto moved = moves_.rbegin(); moved != moves_.rend(); ++moved) {
      // The relative path is "." for the moved entry itself, starts with ".." for a path outside
      // it, and is empty when the two cannot be related.
      const fs::path below = path.lexically_relative(moved->first);
      if (!below.empty() && *below.begin() != "..") {
        path = below == "." ? moved->second : moved->second / below;
      }
    }
    return path;
  }

 private:
  std::vector<std::pair<fs::path, fs::path>> moves_;
};

// InPlace leaves the exit status alone, while Refused makes it a failure.
enum class Settled { Restore, InPlace, Refused };

// Whether the entry at `path` is the one `record` names; `entry` gets what
// it shows now.
Match Found(const Record& record, const fs::path& path, LogEntry* entry) {
  if (!platform::IdentityOf(path, &entry->identity, &entry->facts)) return Match::Other;
  return Compare(record, entry->identity, entry->facts);
}

// What is on the disk for one record: the entry the run renamed, to be
// restored; in place already (restored before, or a rename that was planned
// and never made); or something else, said so. `entry` gets the restore.
Settled Settle(const Record& record, const std::string& where, LogEntry* entry) {
  if (record.evidence == Evidence::None) {
    if (!Exists(entry->from) && Exists(entry->to)) return Settled::InPlace;
    Found(record, entry->from, entry);
    return Settled::Restore;
  }
  const Match there = Found(record, entry->from, entry);
  if (there == Match::Changed) {
    PrintError(where + "note: " + record.to +
               " was written since the run; it is the file "
               "renamed by what the system keeps of it, and is restored");
  }
  if (there != Match::Other) return Settled::Restore;
  LogEntry ignored = *entry;
  if (Found(record, entry->to, &ignored) != Match::Other) return Settled::InPlace;
  if (!record.finished) {
    if (Exists(entry->to)) return Settled::InPlace;
    PrintError(where + "an unfinished rename of " + record.from + ", and neither it nor " +
               record.to + " is that entry now");
    return Settled::Refused;
  }
  if (Exists(entry->from)) {
    PrintError(where + record.to + " is no longer the entry that was renamed; left as it is");
  } else {
    PrintError(where + record.to + " is not there any more; " + record.from +
               " cannot be restored");
  }
  return Settled::Refused;
}

// Restores one record through the undo's own log; false when that log
// cannot be written. The log follows a folder that holds it.
bool Restore(Log* log, const Record& record, const std::string& where, const LogEntry& entry,
             bool* announced, int* status) {
  std::string why;
  switch (log->Rename(entry, &why)) {
    case Log::Result::Renamed:
      AnnounceLog(*log, announced);
      Print("restored " + OneLine(record.to) + " -> " + OneLine(record.from) + "\n");
      if (entry.facts.kind == platform::EntryKind::Folder && log->Moved(entry.from, entry.to)) {
        Print("log: now " + OneLine(Utf8FromPath(log->path())) + "\n");
      }
      return true;
    case Log::Result::TargetExists:
      PrintError(where + record.from + ": exists already; " + record.to + " is left as it is");
      break;
    case Log::Result::Failed:
      PrintError(where + record.to + ": cannot be renamed back to " + record.from + ": " + why);
      break;
    case Log::Result::LogFailed:
      PrintError(Utf8FromPath(log->path()) + ": the log cannot be written (" + why +
                 "); nothing more is restored");
      return false;
  }
  *status = kFailure;
  return true;
}

bool UndoesItself(const RenameOptions& options) {
  FileIdentity undone;
  FileIdentity written;
  return !options.log.empty() && platform::IdentityOf(options.undo, &undone) &&
         platform::IdentityOf(options.log, &written) && undone == written;
}

// The log of the undo opened, and stop requests deferred; false when it
// cannot be had.
bool OpenUndoLog(const RenameOptions& options, Log* log) {
  if (UndoesItself(options)) {
    PrintError(Utf8FromPath(options.log) + ": the log of the undo cannot be the log it undoes");
    return false;
  }
  std::string why;
  if (!log->Open(options.log, "undo", &why)) {
    PrintError(Utf8FromPath(log->path()) + ": the log cannot be opened (" + why +
               "); nothing is restored");
    return false;
  }
  platform::DeferStopRequests();
  return true;
}

// A dry run's account of one restore.
void TellRestore(const Record& record, const std::string& where, const LogEntry& entry,
                 WouldBeAt* wouldBeAt, int* status) {
  if (Exists(entry.to)) {
    PrintError(where + record.from + ": exists already; " + record.to + " would be left as it is");
    *status = kFailure;
    return;
  }
  wouldBeAt->Restored(PathFromUtf8(record.from), entry.from);
  Print("would restore " + OneLine(record.to) + " -> " + OneLine(record.from) + "\n");
}

}  // namespace

int Undo(const RenameOptions& options) {
  std::vector<Record> records;
  int status = kSuccess;
  UndoneLog undone;
  if (!undone.Read(options.undo, &records, &status)) return kFailure;
  Log log;
  if (!options.dryRun && !OpenUndoLog(options, &log)) return kFailure;
  bool announced = false;
  size_t inPlace = 0;
  WouldBeAt wouldBeAt;
  const std::string shown = Utf8FromPath(options.undo);
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (!options.dryRun && platform::StopRequested()) {
      StopProgramAfterStep(&log, log.records(), records.size());
    }
    LogEntry entry{
        wouldBeAt.Now(PathFromUtf8(record->to)), wouldBeAt.Now(PathFromUtf8(record->from)), {}, {}};
    const std::string where = shown + ":" + std::to_string(record->line) + ": ";
    switch (Settle(*record, where, &entry)) {
      case Settled::InPlace:
        ++inPlace;
        continue;
      case Settled::Refused:
        status = kFailure;
        continue;
      case Settled::Restore:
        break;
    }
    if (options.dryRun) {
      TellRestore(*record, where, entry, &wouldBeAt, &status);
    } else if (!Restore(&log, *record, where, entry, &announced, &status)) {
      return kFailure;
    }
  }
  if (inPlace > 0) {
    Print("in place already: " + std::to_string(inPlace) + " of " + std::to_string(records.size()) +
          (records.size() == 1 ? " entry\n" : " entries\n"));
  }
  return status;
}

}  // namespace veloma::command
