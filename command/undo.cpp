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

namespace veloma::command {

namespace fs = std::filesystem;

using platform::FileIdentity;

namespace {

bool Exists(const fs::path& path) {
  return platform::KindOf(path) != platform::EntryKind::Missing;
}

}  // namespace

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

}  // namespace veloma::command
