// The log of `veloma rename` and of its undo: a journal, written so that it
// tells the whole truth whenever the run stops, even by a power cut.
//
// A record is one line of four tab-separated fields: the old full path, the
// new full path, the identity of the entry renamed (see IdentityText) and
// its state:
//   "planned"      before the first rename, every rename of the run is
//                  planned so, and the plan is flushed to the disk;
//   "renamed"      written once the rename is made;
//   "not renamed"  the planned rename was not made (refused, or planned
//                  again under another name or identity, flushed before
//                  that rename is made).
// A planned record that no later line settles is a rename that may or may
// not have been made, which undo settles by the identity. The marks are
// flushed at the end and every few seconds. A run writes to its log alone:
// the file is locked for it.
//
// Logs of older versions hold the same four fields with the state "renamed"
// or "not renamed" written after the first three on the same line (an empty
// state is unfinished), their identity as "device:inode"; or the two paths
// alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program.h"

namespace veloma::command {

// Whether a path fits in a record: it holds no tab and no line break.
bool Loggable(const std::string& path);

// Whether the entry that `now` identifies is the one `recorded` names. A
// record of an older version on a system of inodes holds the device number
// too, which is not compared: it moves when the disk is mounted elsewhere.
bool IsTheEntry(const platform::FileIdentity& recorded, const platform::FileIdentity& now);

// One rename as the log records it.
struct LogEntry {
  std::filesystem::path from;
  std::filesystem::path to;
  platform::FileIdentity identity;
};

class Log {
 public:
  Log() = default;
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log() { Close(); }

  // Opens the log `given` (created when missing), or with `given` empty a
  // new "veloma-<kind>-<date>-<time>.tsv" in the current folder (numbered
  // when the name is taken), locked for this run. False with `why` set when
  // it cannot be had, also when another run holds it.
  bool Open(const std::string& given, const char* kind, std::string* why);

  const std::filesystem::path& path() const { return file_.path; }
  bool opened() const { return file_.handle != -1; }
  int records() const { return records_; }

  // Records every entry as planned and flushes the log to the disk.
  bool WritePlan(const std::vector<LogEntry>& plan, std::string* why);
  // Settles `old` as not renamed and plans `next` instead, flushed.
  bool Replan(const LogEntry& old, const LogEntry& next, std::string* why);
  // Settles a planned entry as not renamed.
  bool NotRenamed(const LogEntry& entry, std::string* why);

  enum class Result { Renamed, TargetExists, Failed, LogFailed };

  // Makes a planned rename and marks it done. LogFailed when the mark
  // cannot be written: the rename stays made, its plan records it.
  Result RenamePlanned(const LogEntry& entry, std::string* why);
  // Plans, makes and marks one rename (the log of an undo).
  Result Rename(const LogEntry& entry, std::string* why);

  // Flushes and closes the log; one this run created and left empty is
  // removed.
  void Close();

 private:
  bool Append(const std::string& lines, std::string* why);
  bool Flush(std::string* why);

  platform::RecordFile file_;
  bool needsLineBreak_ = false;
  int records_ = 0;
  std::chrono::steady_clock::time_point flushed_;
};

// Prints the log's path once, when the first rename of the run is made.
void AnnounceLog(const Log& log, bool* announced);

// Reports a stop request that came during a step, once the step is whole,
// and stops the program.
[[noreturn]] void StopProgramAfterStep(Log* log, int done, size_t planned);

// One rename as undo reads it.
struct Record {
  std::string from;
  std::string to;
  size_t line;
  bool checked = false;  // has an identity
  platform::FileIdentity identity;
  bool finished = true;
};

// The records of a log, in the order their renames were planned, each line
// that is none reported; false when the file is no rename log at all.
// `allParsed` is false when a line was passed over. A byte-order mark at
// its start is skipped.
bool ReadLog(const std::string& name, std::vector<Record>* records, bool* allParsed);

}  // namespace veloma::command
