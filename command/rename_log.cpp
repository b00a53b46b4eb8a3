/*
 * Keeps the journal of a rename run by appending lines, and reads such a journal back into one
 * record per rename. Open comes first. After it WritePlan puts down and flushes the whole plan,
 * and RenamePlanned makes each rename and appends its mark, while Rename does plan, rename and
 * mark for a single entry. All writing goes through Append, which shares the open file and the
 * pending line break with Open and Rename. ReadLog goes the other way: it pairs each mark with its
 * earlier plan line by the two paths.
 */
#include "command/rename_log.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>

#include "command/output.h"
#include "command/text.h"

namespace veloma::command {

namespace fs = std::filesystem;

using platform::FileIdentity;
using platform::RenameOutcome;

namespace {

constexpr std::string_view kPlanned = "planned";
constexpr std::string_view kDone = "renamed";
constexpr std::string_view kNotRenamed = "not renamed";

// "volume:file" in hexadecimal (Windows, and the logs of older versions),
// or "inode:bTIME" with the birth time, "inode:cTIME" with the change time.
std::string IdentityText(const FileIdentity& identity) {
  char text[64];
  // A zero time means the identity holds none, so volume and file are written: volume 0x1a and
  // file 0x2b give "1a:2b". File 0x2b with birth time 0xff gives "2b:bff".
  if (identity.time == 0) {
    std::snprintf(text, sizeof text, "%" PRIx64 ":%" PRIx64, identity.volume, identity.file);
  } else {
    std::snprintf(text, sizeof text, "%" PRIx64 ":%c%" PRIx64, identity.file,
                  identity.timeIsBirth ? 'b' : 'c', identity.time);
  }
  return text;
}

bool ParseHex(std::string_view text, uint64_t* value) {
  // Sixteen hexadecimal digits fill 64 bits; a longer text would shift its first digits out. "1f"
  // becomes 1, then 1 * 16 + 15 = 31. When a bad digit comes later, *value is left with the part
  // read so far.
  if (text.empty() || text.size() > 16) return false;
  *value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

bool ParseIdentity(std::string_view text, FileIdentity* identity) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view second = text.substr(colon + 1);
  *identity = {};
  if (!second.empty() && (second[0] == 'b' || second[0] == 'c')) {
    identity->timeIsBirth = second[0] == 'b';
    return ParseHex(text.substr(0, colon), &identity->file) &&
           ParseHex(second.substr(1), &identity->time) && identity->time != 0;
  }
  return ParseHex(text.substr(0, colon), &identity->volume) && ParseHex(second, &identity->file);
}

// Nothing is escaped, so both paths must satisfy Loggable, or the line would split into other
// fields. The closing line break is what lets ReadLog tell a whole record from one cut short.
std::string RecordLine(const LogEntry& entry, std::string_view state) {
  return Utf8FromPath(entry.from) + '\t' + Utf8FromPath(entry.to) + '\t' +
         IdentityText(entry.identity) + '\t' + std::string(state) + '\n';
}

bool AbsoluteText(const std::string& text) { return PathFromUtf8(text).is_absolute(); }

// Empty fields are kept: "a", tab, "b", tab gives three fields, the last one empty. ReadLog relies
// on this, since it tells the forms of a record apart by their number of fields.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The stamp is local time to the second, so two runs in the same second get the same stem; Open
// then numbers the name.
std::string DefaultLogStem(const char* kind) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  return std::string("veloma-") + kind + "-" + stamp;
}

// Marks reach the disk at least this often during a long run.
constexpr auto kFlushInterval = std::chrono::seconds(2);

}  // namespace

bool Loggable(const std::string& path) { return path.find_first_of("\t\r\n") == std::string::npos; }

bool IsTheEntry(const FileIdentity& recorded, const FileIdentity& now) {
  if (recorded.time == 0 && now.time != 0) return recorded.file == now.file;
  return recorded == now;
}

bool Log::Open(const std::string& given, const char* kind, std::string* why) {
  using platform::RecordOpening;
  // Tries one path and leaves the handle in file_. A file in use gets its own wording in place of
  // whatever the platform put in `why`.
  const auto opened = [&](const fs::path& path, bool mustCreate) {
    const RecordOpening opening = platform::OpenRecordFile(path, mustCreate, &file_, why);
    if (opening == RecordOpening::InUse) *why = "another run of veloma is writing to it";
    return opening;
  };
  // Falls back to the name as given when no absolute path can be had, so the opening itself then
  // reports what is wrong.
  const auto absolute = [](const fs::path& name) {
    fs::path path;
    std::string ignored;
    return platform::AbsolutePath(name, &path, &ignored) ? path : name;
  };
  RecordOpening opening;
  if (!given.empty()) {
    file_.path = absolute(PathFromUtf8(given));
    opening = opened(file_.path, false);
  } else {
    const std::string stem = DefaultLogStem(kind);
    // Goes on to the next number only when the name exists: stem.tsv, stem-2.tsv, stem-3.tsv.
    // Success or any other failure ends the loop, so a folder that cannot be written to does not
    // keep it running.
    for (int number = 1;; ++number) {
      const std::string name =
          stem + (number == 1 ? std::string() : "-" + std::to_string(number)) + ".tsv";
      file_.path = absolute(PathFromUtf8(name));
      if ((opening = opened(file_.path, true)) != RecordOpening::Exists) break;
    }
  }
  if (opening != RecordOpening::Opened) return false;
  // A given log may end within a line, as after a crash. The first Append then starts with a line
  // break, so that the new record does not run into that remnant.
  needsLineBreak_ = file_.endsWithinLine;
  flushed_ = std::chrono::steady_clock::now();
  return true;
}

bool Log::Append(const std::string& lines, std::string* why) {
  if (!needsLineBreak_) return platform::AppendRecord(&file_, lines, why);
  if (!platform::AppendRecord(&file_, "\n" + lines, why)) return false;
  // Cleared only after a successful write; after a failure the next Append tries the line break
  // again.
  needsLineBreak_ = false;
  return true;
}

bool Log::Flush(std::string* why) {
  flushed_ = std::chrono::steady_clock::now();
  return platform::FlushRecordFile(&file_, why);
}

bool Log::WritePlan(const std::vector<LogEntry>& plan, std::string* why) {
  std::string lines;
  for (const LogEntry& entry : plan) lines += RecordLine(entry, kPlanned);
  return Append(lines, why) && Flush(why);
}

// Both lines go out in one write with the new plan directly after the old one's mark, because
// ReadLog gives `next` the place of `old` only when they follow each other.
bool Log::Replan(const LogEntry& old, const LogEntry& next, std::string* why) {
  return Append(RecordLine(old, kNotRenamed) + RecordLine(next, kPlanned), why) && Flush(why);
}

// Not flushed here. If the line is lost, the entry still reads as planned, and undo settles it by
// the identity.
bool Log::NotRenamed(const LogEntry& entry, std::string* why) {
  return Append(RecordLine(entry, kNotRenamed), why);
}

Log::Result Log::RenamePlanned(const LogEntry& entry, std::string* why) {
  const RenameOutcome outcome = platform::RenameWithoutReplacing(entry.from, entry.to, why);
  if (outcome == RenameOutcome::TargetExists) return Result::TargetExists;
  if (outcome != RenameOutcome::Renamed) return Result::Failed;
  // Counts renames made, so it goes up even when the mark below cannot be written.
  ++records_;
  LogEntry made = entry;
  // A change time moves with the rename itself: the mark holds the new one.
  if (!entry.identity.timeIsBirth && entry.identity.time != 0) {
    platform::IdentityOf(entry.to, &made.identity);
  }
  std::string failure;
  // Most marks wait for a later flush, which spares a disk flush per rename. A mark lost meanwhile
  // leaves the flushed or appended plan line standing.
  if (!Append(RecordLine(made, kDone), &failure) ||
      (std::chrono::steady_clock::now() - flushed_ >= kFlushInterval && !Flush(&failure))) {
    *why = failure + "; " + Utf8FromPath(entry.from) + " was renamed to " +
           Utf8FromPath(entry.to) + ", which the log records as planned";
    return Result::LogFailed;
  }
  return Result::Renamed;
}

Log::Result Log::Rename(const LogEntry& entry, std::string* why) {
  // The size before the plan line is the point to cut back to if the rename is not made.
  const int64_t before = platform::RecordFileSize(file_);
  const bool breakPending = needsLineBreak_;
  if (before < 0 || !Append(RecordLine(entry, kPlanned), why)) {
    if (before < 0) *why = "its size cannot be had";
    return Result::LogFailed;
  }
  const Result result = RenamePlanned(entry, why);
  // Only these two results mean that nothing was renamed. After Renamed or LogFailed the plan line
  // must stay, since it describes a rename that was made.
  if (result != Result::TargetExists && result != Result::Failed) return result;
  if (platform::CutRecordFile(&file_, before)) {
    // The cut also takes away the line break that Append may have put first, so the flag goes back
    // to its earlier value.
    needsLineBreak_ = breakPending;
  } else {
    // The plan line could not be cut off, so it is settled by a "not renamed" line instead. If
    // that fails too, the log is no longer right, and LogFailed replaces the result.
    std::string failure;
    if (!NotRenamed(entry, &failure)) {
      *why = failure;
      return Result::LogFailed;
    }
  }
  return result;
}

void Log::Close() {
  if (file_.handle == -1) return;
  // Measured while the file is still open. A negative size, meaning failure, counts as not empty,
  // so a log whose size is unknown is kept.
  const bool empty = platform::RecordFileSize(file_) == 0;
  std::string ignored;
  if (!empty) platform::FlushRecordFile(&file_, &ignored);
  platform::CloseRecordFile(&file_);
  if (file_.created && empty) platform::RemoveFile(file_.path);
}

void AnnounceLog(const Log& log, bool* announced) {
  if (*announced) return;
  *announced = true;
  Print("log: " + OneLine(Utf8FromPath(log.path())) + "\n");
}

void StopProgramAfterStep(Log* log, int done, size_t planned) {
  // Closed before anything else, because StopAsRequested does not return and so the marks must be
  // flushed here.
  log->Close();
  PrintError("stopped after " + std::to_string(done) + " of " + std::to_string(planned) +
             " renames; " +
             (done > 0 ? "the log " + Utf8FromPath(log->path()) + " records every one made"
                       : std::string("nothing was renamed")));
  platform::StopAsRequested();
}

bool ReadLog(const std::string& name, std::vector<Record>* records, bool* allParsed) {
  std::string text;
  std::string why;
  if (!platform::ReadWholeTextFile(PathFromUtf8(name), &text, &why)) {
    PrintError(name + ": cannot be read as a rename log: " + why);
    return false;
  }
  // As some editors save it.
  const size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  *allParsed = true;
  size_t bad = 0;
  size_t number = 0;
  // The records still open, by their two paths: a later line settles them.
  std::map<std::string, size_t> open;
  // Runs parallel to *records, which must therefore be empty on entry. Records are only marked as
  // dropped during the loop, since erasing one would shift the indexes held in `open`.
  std::vector<bool> dropped;
  constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t replacedSlot = kNoSlot;
  for (size_t start = bom; start < text.size();) {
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
    std::string_view state = kDone;
    if (ok && fields.size() == 2) {
      ok = whole;  // an old record cut short may name a path that never was
    } else if (ok && fields.size() == 4) {
      // An empty state passes as well: it settles no earlier record and is stored as an unfinished
      // one.
      state = fields[3];
      record.checked = ParseIdentity(fields[2], &record.identity);
      ok = record.checked &&
           (state == kDone || state == kPlanned || state == kNotRenamed || state.empty());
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
    // No field can hold a tab, so two different pairs of paths never give the same key.
    const std::string key = record.from + '\t' + record.to;
    const auto settled = open.find(key);
    const size_t replaced = replacedSlot;
    // Valid for the next accepted record only; blank lines and lines passed over do not use it up.
    replacedSlot = kNoSlot;
    if (settled != open.end() && (state == kDone || state == kNotRenamed)) {
      Record& planned = (*records)[settled->second];
      planned.finished = state == kDone;
      // The mark's identity wins over the plan's, because a change time may have moved with the
      // rename.
      planned.identity = record.identity;
      if (state == kNotRenamed) {
        dropped[settled->second] = true;
        // With A to B planned in slot 0 and then given up, a plan of A to C right after it takes
        // slot 0.
        replacedSlot = settled->second;
      }
      // Once settled, the same two paths may be planned again later as a new record.
      open.erase(settled);
      continue;
    }
    if (state == kNotRenamed) continue;  // an older log's rename that failed
    record.finished = state == kDone;
    // Planned again right after its plan was given up: in the old plan's
    // place, so that undo keeps the order of the run.
    if (state == kPlanned && replaced != kNoSlot && (*records)[replaced].from == record.from) {
      (*records)[replaced] = record;
      dropped[replaced] = false;
      open[key] = replaced;
      continue;
    }
    // The index is the one push_back is about to fill, so this must come before it.
    if (!record.finished) open[key] = records->size();
    records->push_back(record);
    dropped.push_back(false);
  }
  // Closes the gaps in place and keeps the order. With the middle one of three dropped, index 2
  // moves to index 1 and the size becomes 2; `kept` never passes `i`, so no unread record is
  // overwritten.
  size_t kept = 0;
  for (size_t i = 0; i < records->size(); ++i) {
    if (!dropped[i]) (*records)[kept++] = (*records)[i];
  }
  records->resize(kept);
  if (records->empty()) {
    PrintError(name + ": not a rename log: " +
               (bad > 0 ? "no line of it is a record of a rename" : "it holds no renames"));
    return false;
  }
  return true;
}

}  // namespace veloma::command
