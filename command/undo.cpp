/*
 * Takes back the renames of a log, going from its last record to its first. For each record,
 * Settle compares the disk with the recorded identity and decides whether to restore, skip or
 * refuse; Restore then renames through a log of the undo's own. A dry run opens no log and renames
 * nothing, and WouldBeAt keeps track of where entries still lie so that later records are looked
 * up correctly. A refused or failed record makes the exit status a failure but does not stop the
 * others.
 */
#include "command/undo.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/program.h"
#include "command/output.h"
#include "command/rename_log.h"
#include "command/text.h"
#include "command/walk.h"

namespace veloma::command {

namespace fs = std::filesystem;

using platform::FileIdentity;

namespace {

bool Is(const fs::path& path, const FileIdentity& recorded) {
  FileIdentity now;
  return platform::IdentityOf(path, &now) && IsTheEntry(recorded, now);
}

// False only when the log cannot be read. If just some of it could not be parsed, the undo goes on
// with the records it has, and `status` remembers the failure.
bool LoadRecords(const std::string& name, std::vector<Record>* records, int* status) {
  bool allParsed = true;
  if (!ReadLog(name, records, &allParsed)) return false;
  if (!allParsed) *status = kFailure;
  if (std::any_of(records->begin(), records->end(), [](const Record& r) { return !r.checked; })) {
    PrintError(name + ": note: written by an older veloma, without the identities of "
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

// What is on the disk for one record: the entry the run renamed, to be
// restored; in place already (restored before, or a rename that was planned
// and never made); or something else, said so.
Settled Settle(const Record& record, const std::string& where, const fs::path& from,
               const fs::path& to, FileIdentity* identity) {
  if (!record.checked) {
    // Without an identity only existence can tell. If both names exist, the answer is Restore, and
    // the taken name is reported later, by the rename or the dry run.
    if (!Exists(from) && Exists(to)) return Settled::InPlace;
    if (!platform::IdentityOf(from, identity)) *identity = {};
    return Settled::Restore;
  }
  *identity = record.identity;
  if (Is(from, record.identity)) return Settled::Restore;
  if (Is(to, record.identity)) return Settled::InPlace;
  // The rename may never have been made, so whatever holds the old name counts as in place, even
  // with another identity.
  if (!record.finished) {
    if (Exists(to)) return Settled::InPlace;
    PrintError(where + "an unfinished rename of " + record.from + ", and neither it nor " +
               record.to + " is that entry now");
    return Settled::Refused;
  }
  if (Exists(from)) {
    PrintError(where + record.to + " is no longer the entry that was renamed; left as it is");
  } else {
    PrintError(where + record.to + " is not there any more; " + record.from +
               " cannot be restored");
  }
  return Settled::Refused;
}

// Restores one record through the undo's own log; false when that log
// cannot be written.
bool Restore(Log* log, const Record& record, const std::string& where, const LogEntry& entry,
             bool* announced, int* status) {
  std::string why;
  // Only a log that cannot be written ends the whole undo, since further renames would go
  // unrecorded. A taken name or a failed rename costs just this record.
  switch (log->Rename(entry, &why)) {
    case Log::Result::Renamed:
      AnnounceLog(*log, announced);
      Print("restored " + OneLine(record.to) + " -> " + OneLine(record.from) + "\n");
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

// Compares file identities, not path strings, so that two spellings of one path are still
// recognized. The undo's log must be open by then, so that its path is known and can be looked up.
bool UndoesItself(const RenameOptions& options, const Log& log) {
  FileIdentity undone;
  FileIdentity written;
  return platform::IdentityOf(PathFromUtf8(options.undo), &undone) &&
         platform::IdentityOf(log.path(), &written) && undone == written;
}

}  // namespace

int Undo(const RenameOptions& options) {
  std::vector<Record> records;
  int status = kSuccess;
  if (!LoadRecords(options.undo, &records, &status)) return kFailure;
  Log log;
  if (!options.dryRun) {
    std::string why;
    if (!log.Open(options.log, "undo", &why)) {
      PrintError(Utf8FromPath(log.path()) + ": the log cannot be opened (" + why +
                 "); nothing is restored");
      return kFailure;
    }
    if (UndoesItself(options, log)) {
      PrintError(options.log + ": the log of the undo cannot be the log it undoes");
      return kFailure;
    }
    // From here on a stop request is only noticed at the top of the loop, between two records, so
    // it does not cut a restore short.
    platform::DeferStopRequests();
  }
  bool announced = false;
  size_t inPlace = 0;
  WouldBeAt wouldBeAt;
  // Backwards, because a later rename can change the path an earlier one recorded: after a/x ->
  // a/y and then a -> b, a/y exists again only once b is back at a.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    if (!options.dryRun && platform::StopRequested()) {
      StopProgramAfterStep(&log, log.records(), records.size());
    }
    // The roles swap: the record's new name is where the entry is now, its old name where it goes.
    // In a real run no moves are noted, and both paths stay as recorded.
    const fs::path from = wouldBeAt.Now(PathFromUtf8(record->to));
    const fs::path to = wouldBeAt.Now(PathFromUtf8(record->from));
    const std::string where = options.undo + ":" + std::to_string(record->line) + ": ";
    FileIdentity identity;
    switch (Settle(*record, where, from, to, &identity)) {
      case Settled::InPlace:
        ++inPlace;
        continue;
      case Settled::Refused:
        status = kFailure;
        continue;
      case Settled::Restore:
        break;
    }
    if (!options.dryRun) {
      if (!Restore(&log, *record, where, {from, to, identity}, &announced, &status)) {
        return kFailure;
      }
    } else if (Exists(to)) {
      PrintError(where + record->from + ": exists already; " + record->to +
                 " would be left as it is");
      status = kFailure;
    } else {
      // The old name is stored as recorded, but paired with the mapped place on the disk, which is
      // what Now has to return for later records.
      wouldBeAt.Restored(PathFromUtf8(record->from), from);
      Print("would restore " + OneLine(record->to) + " -> " + OneLine(record->from) + "\n");
    }
  }
  if (inPlace > 0) {
    Print("in place already: " + std::to_string(inPlace) + " of " +
          std::to_string(records.size()) + (records.size() == 1 ? " entry\n" : " entries\n"));
  }
  return status;
}

}  // namespace veloma::command
