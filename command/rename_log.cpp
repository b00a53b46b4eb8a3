#include "command/rename_log.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "command/output.h"
#include "command/text.h"

namespace veloma::command {

namespace fs = std::filesystem;

using platform::FileIdentity;
using platform::RenameOutcome;

namespace {

constexpr std::string_view kDone = "renamed";
constexpr std::string_view kNotRenamed = "not renamed";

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

}  // namespace

bool Loggable(const std::string& path) { return path.find_first_of("\t\r\n") == std::string::npos; }

std::string DefaultLogName(const char* kind) {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  const std::string start = std::string("veloma-") + kind + "-" + stamp;
  std::string name = start + ".tsv";
  for (int number = 2; platform::KindOf(PathFromUtf8(name)) != platform::EntryKind::Missing;
       ++number) {
    name = start + "-" + std::to_string(number) + ".tsv";
  }
  return name;
}

Log::Result Log::Rename(const fs::path& from, const fs::path& to, const FileIdentity& identity,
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
      if (!platform::AppendRecord(&file_, std::string(kNotRenamed) + "\n", &ignored)) {
        return Result::LogFailed;
      }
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

void Log::Close() {
  if (file_.handle == -1) return;
  const bool empty = platform::RecordFileSize(file_) == 0;
  platform::CloseRecordFile(&file_);
  if (file_.created && empty) platform::RemoveFile(path_);
}

bool Log::Open(std::string* why) {
  if (file_.handle != -1) return true;
  if (!platform::OpenRecordFile(path_, &file_, why)) return false;
  needsLineBreak_ = file_.endsWithinLine;
  return true;
}

void AnnounceLog(const Log& log, bool* announced) {
  if (*announced) return;
  *announced = true;
  Print("log: " + OneLine(Utf8FromPath(log.path())) + "\n");
}

void Stop(Log* log, int done, size_t planned) {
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
      ok = record.checked && (record.finished || fields[3].empty() || fields[3] == kNotRenamed);
      if (fields[3] == kNotRenamed) continue;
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

}  // namespace veloma::command
