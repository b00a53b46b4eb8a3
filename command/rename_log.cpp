#include "command/rename_log.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <utility>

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

// The hexadecimal numbers of `text` between its colons, `count` of them.
bool ParseNumbers(std::string_view text, uint64_t* numbers, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const size_t colon = i + 1 < count ? text.find(':') : text.size();
    if (colon == std::string_view::npos || !ParseHex(text.substr(0, colon), &numbers[i])) {
      return false;
    }
    text.remove_prefix(i + 1 < count ? colon + 1 : colon);
  }
  return true;
}

constexpr std::string_view kKindLetters = "fdlo";
constexpr platform::EntryKind kLetterKinds[] = {
    platform::EntryKind::File, platform::EntryKind::Folder, platform::EntryKind::Link,
    platform::EntryKind::Other};

char KindLetter(platform::EntryKind kind) {
  for (size_t i = 0; i < kKindLetters.size(); ++i) {
    if (kLetterKinds[i] == kind) return kKindLetters[i];
  }
  return 'o';
}

// "n:INODE:KIND:SIZE:MODIFIED"'s part after "n:".
bool ParseInodeAndFacts(std::string_view text, Record* record) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 3 > text.size() || text[colon + 2] != ':' ||
      kKindLetters.find(text[colon + 1]) == std::string_view::npos) {
    return false;
  }
  uint64_t numbers[2];
  if (!ParseHex(text.substr(0, colon), &record->identity.file) ||
      !ParseNumbers(text.substr(colon + 3), numbers, 2)) {
    return false;
  }
  record->facts.kind = kLetterKinds[kKindLetters.find(text[colon + 1])];
  record->facts.size = numbers[0];
  record->facts.modified = numbers[1];
  record->evidence = Evidence::InodeAndFacts;
  return true;
}

// The forms older versions wrote, "A:B" in hexadecimal; on POSIX B may be
// a time, "bTIME" or "cTIME". A time in nanoseconds since 1970 has 15 or 16
// digits (1972 to 2554): an inode of that size does not occur.
bool ParseOlderIdentity(std::string_view text, bool writtenOnWindows, Record* record) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1);
  FileIdentity& identity = record->identity;
  if (!writtenOnWindows && second.size() >= 16 && second.size() <= 17 &&
      (second[0] == 'b' || second[0] == 'c')) {
    identity.timeIsBirth = second[0] == 'b';
    record->evidence = identity.timeIsBirth ? Evidence::Whole : Evidence::Inode;
    return ParseHex(first, &identity.file) && ParseHex(second.substr(1), &identity.time) &&
           identity.time != 0;
  }
  uint64_t volume = 0;
  if (!ParseHex(first, &volume) || !ParseHex(second, &identity.file)) return false;
  // A device number moves when the disk is mounted elsewhere: not compared.
  if (writtenOnWindows) identity.volume = volume;
  record->evidence = writtenOnWindows ? Evidence::Whole : Evidence::Inode;
  return true;
}

std::string RecordLine(const LogEntry& entry, std::string_view state) {
  return Utf8FromPath(entry.from) + '\t' + Utf8FromPath(entry.to) + '\t' +
         IdentityText(entry.identity, entry.facts) + '\t' + std::string(state) + '\n';
}

constexpr bool kWindowsPaths = fs::path::preferred_separator == '\\';

bool IsSeparator(char c) { return c == '/' || (kWindowsPaths && c == '\\'); }

// Longer than the longest path any system takes (32,767 UTF-16 units on
// Windows, each up to three bytes of UTF-8).
constexpr size_t kLongestPath = 3 * 32767;

// Where the parts below a path's root start, or npos when it has no root
// of this system ("/" on POSIX; "C:\" or "\\server" on Windows).
size_t RootLength(std::string_view path) {
  if (!kWindowsPaths) return path.starts_with('/') ? 1 : std::string_view::npos;
  const bool letter = path.size() >= 3 &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (letter && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return 2;
  return std::string_view::npos;
}

// Why a record's path is none that a run writes, or empty.
std::string_view PathProblem(std::string_view path) {
  const size_t root = RootLength(path);
  if (root == std::string_view::npos) return "not a record of a rename log";
  if (path.size() > kLongestPath) return "a path longer than any system takes";
  for (size_t start = root; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return "a path holds \".\" or \"..\", which no run writes";
    start = end + 1;
  }
  return {};
}

// The folder part of a path, up to its last separator.
std::string_view FolderOf(std::string_view path) {
  size_t last = path.size();
  while (last > 0 && !IsSeparator(path[last - 1])) --last;
  return path.substr(0, last);
}

// Why the two paths of a record are none that a run writes, or empty: a
// run renames an entry within its folder.
std::string_view PathsProblem(std::string_view from, std::string_view to) {
  std::string_view problem = PathProblem(from);
  if (problem.empty()) problem = PathProblem(to);
  if (!problem.empty()) return problem;
  const std::string_view folder = FolderOf(from);
  if (folder != FolderOf(to)) return "it moves an entry to another folder, which no run does";
  if (folder.size() == from.size() || folder.size() == to.size())
    return "not a record of a rename log";
  return {};
}

// The tab-separated fields of a line, at most `most` of them (the last
// holding any more tabs).
size_t SplitTabs(std::string_view line, std::string_view* fields, size_t most) {
  size_t count = 0;
  while (count + 1 < most) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields[count++] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[count++] = line;
  return count;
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

std::string IdentityText(const FileIdentity& identity, const platform::EntryFacts& facts) {
  char text[96];
  if (identity.timeIsBirth) {
    std::snprintf(text, sizeof text, "i:%" PRIx64 ":%" PRIx64, identity.file, identity.time);
  } else if (identity.time != 0) {
    std::snprintf(text, sizeof text, "n:%" PRIx64 ":%c:%" PRIx64 ":%" PRIx64, identity.file,
                  KindLetter(facts.kind), facts.size, facts.modified);
  } else {
    std::snprintf(text, sizeof text, "w:%" PRIx64 ":%" PRIx64, identity.volume, identity.file);
  }
  return text;
}

bool ParseIdentity(std::string_view text, bool writtenOnWindows, Record* record) {
  record->identity = {};
  record->facts = {};
  record->evidence = Evidence::None;
  uint64_t numbers[2];
  if (text.starts_with("w:") && ParseNumbers(text.substr(2), numbers, 2)) {
    record->identity.volume = numbers[0];
    record->identity.file = numbers[1];
    record->evidence = Evidence::Whole;
    return true;
  }
  if (text.starts_with("i:") && ParseNumbers(text.substr(2), numbers, 2) && numbers[1] != 0) {
    record->identity.file = numbers[0];
    record->identity.time = numbers[1];
    record->identity.timeIsBirth = true;
    record->evidence = Evidence::Whole;
    return true;
  }
  if (text.starts_with("n:")) return ParseInodeAndFacts(text.substr(2), record);
  return ParseOlderIdentity(text, writtenOnWindows, record);
}

Match Compare(const Record& record, const FileIdentity& now, const platform::EntryFacts& nowFacts) {
  switch (record.evidence) {
    case Evidence::None:
      return Match::Same;
    case Evidence::Whole:
      return record.identity == now ? Match::Same : Match::Other;
    case Evidence::Inode:
      return record.identity.file == now.file ? Match::Same : Match::Other;
    case Evidence::InodeAndFacts:
      break;
  }
  if (record.identity.file != now.file || record.facts.kind != nowFacts.kind) return Match::Other;
  // A folder's time moves with its content; a link is never written.
  if (nowFacts.kind != platform::EntryKind::File) return Match::Same;
  return record.facts == nowFacts ? Match::Same : Match::Changed;
}

bool Log::Open(const fs::path& given, const char* kind, std::string* why) {
  using platform::RecordOpening;
  const auto opened = [&](const fs::path& path, bool mustCreate) {
    const RecordOpening opening = platform::OpenRecordFile(path, mustCreate, &file_, why);
    if (opening == RecordOpening::InUse) *why = "another run of veloma is writing to it";
    return opening;
  };
  const auto absolute = [](const fs::path& name) {
    fs::path path;
    std::string ignored;
    return platform::AbsolutePath(name, &path, &ignored) ? path : name;
  };
  RecordOpening opening;
  if (!given.empty()) {
    file_.path = absolute(given);
    opening = opened(file_.path, false);
  } else {
    const std::string stem = DefaultLogStem(kind);
    for (int number = 1;; ++number) {
      const std::string name =
          stem + (number == 1 ? std::string() : "-" + std::to_string(number)) + ".tsv";
      file_.path = absolute(PathFromUtf8(name));
      if ((opening = opened(file_.path, true)) != RecordOpening::Exists) break;
    }
  }
  if (opening != RecordOpening::Opened) return false;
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
  ++records_;
  std::string failure;
  if (!Append(RecordLine(entry, kDone), &failure) ||
      (std::chrono::steady_clock::now() - flushed_ >= kFlushInterval && !Flush(&failure))) {
    *why = failure + "; " + Utf8FromPath(entry.from) + " was renamed to " + Utf8FromPath(entry.to) +
           ", which the log records as planned";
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

bool Log::Moved(const fs::path& from, const fs::path& to) {
  const fs::path::string_type& folder = from.native();
  const fs::path::string_type& path = file_.path.native();
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 ||
      (path[folder.size()] != '/' && path[folder.size()] != fs::path::preferred_separator)) {
    return false;
  }
  file_.path = fs::path(to.native() + path.substr(folder.size()));
  return true;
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

namespace {

constexpr std::string_view kNotARecord = "not a record of a rename log";

// Why a line is no record that a run writes, or empty, with `record` and
// its `state` read from it.
std::string_view JudgeLine(std::string_view line, bool whole, Record* record,
                           std::string_view* state) {
  if (line.find('\0') != std::string_view::npos) return "it holds a NUL byte, which no run writes";
  std::string_view fields[5];
  const size_t count = SplitTabs(line, fields, 5);
  if (count != 2 && count != 4) return kNotARecord;
  // Cut short, its second path may be cut inside a folder's name: it names
  // a path that never was, not a rename into another folder.
  if (count == 2 && !whole) return kNotARecord;
  const std::string_view problem = PathsProblem(fields[0], fields[1]);
  if (!problem.empty()) return problem;
  *state = kDone;
  record->evidence = Evidence::None;
  if (count == 4) {
    *state = fields[3];
    const bool writtenOnWindows = !fields[0].starts_with('/');
    if (!ParseIdentity(fields[2], writtenOnWindows, record) ||
        !(*state == kDone || *state == kPlanned || *state == kNotRenamed || state->empty())) {
      return kNotARecord;
    }
  }
  record->from = fields[0];
  record->to = fields[1];
  return {};
}

constexpr size_t kNoSlot = static_cast<size_t>(-1);

// The renames of a log as its lines tell them, one line at a time: a later
// line settles a planned one.
class LogReading {
 public:
  void Take(Record record, std::string_view state);
  std::vector<Record> Kept();

 private:
  std::vector<Record> records_;
  std::vector<bool> dropped_;
  // The records still open, by their two paths.
  std::map<std::string, size_t> open_;
  size_t replacedSlot_ = kNoSlot;
};

void LogReading::Take(Record record, std::string_view state) {
  const std::string key = record.from + '\t' + record.to;
  const auto settled = open_.find(key);
  const size_t replaced = replacedSlot_;
  replacedSlot_ = kNoSlot;
  if (settled != open_.end() && (state == kDone || state == kNotRenamed)) {
    Record& planned = records_[settled->second];
    planned.finished = state == kDone;
    // The mark of a version that wrote the change time holds the time after
    // the rename.
    planned.identity = record.identity;
    planned.facts = record.facts;
    planned.evidence = record.evidence;
    if (state == kNotRenamed) {
      dropped_[settled->second] = true;
      replacedSlot_ = settled->second;
    }
    open_.erase(settled);
    return;
  }
  if (state == kNotRenamed) return;  // an older log's rename that failed
  record.finished = state == kDone;
  // Planned again right after its plan was given up: in the old plan's
  // place, so that undo keeps the order of the run.
  if (state == kPlanned && replaced != kNoSlot && records_[replaced].from == record.from) {
    records_[replaced] = std::move(record);
    dropped_[replaced] = false;
    open_[key] = replaced;
    return;
  }
  if (!record.finished) open_[key] = records_.size();
  records_.push_back(std::move(record));
  dropped_.push_back(false);
}

std::vector<Record> LogReading::Kept() {
  size_t kept = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (dropped_[i]) continue;
    if (kept != i) records_[kept] = std::move(records_[i]);
    ++kept;
  }
  records_.resize(kept);
  return std::move(records_);
}

// `text` without the NUL bytes after its last line break, as a power cut
// leaves them where the file's size reached the disk and its last blocks
// did not; said so.
std::string_view WithoutNulTail(const std::string& name, std::string_view text) {
  const size_t kept = text.find_last_not_of('\0') + 1;
  if (kept == text.size() || (kept > 0 && text[kept - 1] != '\n')) return text;
  PrintError(name + ": note: " + std::to_string(text.size() - kept) +
             " NUL bytes after its last line, as a power cut leaves them; passed over");
  return text.substr(0, kept);
}

}  // namespace

bool ReadLog(const std::string& name, std::string_view text, std::vector<Record>* records,
             bool* allParsed) {
  // As some editors save it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = WithoutNulTail(name, text);
  *allParsed = true;
  size_t bad = 0;
  size_t number = 0;
  bool planned = false;  // the log holds plans, which a run writes before its renames
  LogReading reading;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const bool whole = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(whole ? end + 1 : text.size());
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    Record record;
    record.line = number;
    std::string_view state;
    const std::string_view problem = JudgeLine(line, whole, &record, &state);
    if (!problem.empty() && !whole && problem == kNotARecord && planned) {
      // A run writes each rename's planned line whole before it renames, so
      // the line it was ended in announced a rename not yet made, or marked
      // one whose planned line is above: nothing of it is lost.
      PrintError(name + ":" + std::to_string(number) +
                 ": note: an unfinished last line, as a run ended while writing it leaves it; "
                 "passed over");
      continue;
    }
    if (!problem.empty()) {
      PrintError(name + ":" + std::to_string(number) + ": " +
                 (whole || problem != kNotARecord
                      ? std::string(problem)
                      : "an unfinished last line that is not a record") +
                 "; passed over");
      ++bad;
      *allParsed = false;
      continue;
    }
    if (state == kPlanned) planned = true;
    reading.Take(std::move(record), state);
  }
  *records = reading.Kept();
  if (records->empty()) {
    PrintError(name + ": not a rename log: " +
               (bad > 0 ? "no line of it is a record of a rename" : "it holds no renames"));
    return false;
  }
  return true;
}

}  // namespace veloma::command
