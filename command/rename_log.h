// The log of `veloma rename` and of its undo, written so that it tells the
// whole truth whenever the run stops.
//
// A record is one line of four tab-separated fields: the old full path, the
// new full path, the identity of the entry renamed (volume and file number
// in hexadecimal, "volume:file"), and "renamed". The first three are written
// before the rename, the last after it: a record without it is a rename that
// may or may not have happened, which undo settles by the identity. Logs of
// older versions hold the two paths alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program.h"

namespace veloma::command {

// Whether a path fits in a record: it holds no tab and no line break.
bool Loggable(const std::string& path);

// "veloma-<kind>-<date>-<time>.tsv" in the current folder, numbered when
// that is taken.
std::string DefaultLogName(const char* kind);

// The log of a run, opened when the first rename is about to be made.
class Log {
 public:
  explicit Log(std::filesystem::path path) : path_(std::move(path)) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log() { Close(); }

  const std::filesystem::path& path() const { return path_; }

  enum class Result { Renamed, TargetExists, Failed, LogFailed };

  // Records the rename, makes it and marks the record done. Only a rename
  // whose record is whole is ever left made; on a failed write the log is
  // cut back to its last whole record.
  Result Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                const platform::FileIdentity& identity, std::string* why);

  // Closes the log; one this run created and left empty is removed.
  void Close();

  int records() const { return records_; }
  bool opened() const { return file_.handle != -1; }

 private:
  bool Open(std::string* why);

  std::filesystem::path path_;
  platform::RecordFile file_;
  bool needsLineBreak_ = false;
  int records_ = 0;
};

// Prints the log's path once, when the first rename of the run is made.
void AnnounceLog(const Log& log, bool* announced);

// Reports a stop request that came during a step, once the step is whole,
// and stops the program.
[[noreturn]] void Stop(Log* log, int done, size_t planned);

// One rename as a log records it.
struct Record {
  std::string from;
  std::string to;
  size_t line;
  bool checked = false;  // has an identity
  platform::FileIdentity identity;
  bool finished = true;
};

// The records of a log, each line that is none reported; false when the
// file is no rename log at all. `allParsed` is false when a line was passed
// over.
bool ReadLog(const std::string& name, std::vector<Record>* records, bool* allParsed);

}  // namespace veloma::command
