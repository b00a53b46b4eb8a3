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
// Logs of older versions hold the same four fields with their identities
// unprefixed (see ParseIdentity); or with the state "renamed" or "not
// renamed" written after the first three on the same line (an empty state
// is unfinished), their identity as "device:inode"; or the two paths alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program.h"

namespace veloma::command {

// Whether a path fits in a record: it holds no tab and no line break.
bool Loggable(const std::string& path);

// One rename as the log records it.
struct LogEntry {
  std::filesystem::path from;
  std::filesystem::path to;
  platform::FileIdentity identity;
  platform::EntryFacts facts;
};

// An identity as a record holds it, in a form that tells itself: "w:" and
// the volume and the file ID (Windows), "i:" and the inode and its birth
// time, or "n:" and the inode, the kind ('f' file, 'd' folder, 'l' link, 'o'
// other), the size and the modification time where the file system keeps
// no birth time. All numbers are hexadecimal.
std::string IdentityText(const platform::FileIdentity& identity, const platform::EntryFacts& facts);

// How well a record tells the entry it names.
enum class Evidence {
  None,           // two paths alone, as the first versions wrote
  Whole,          // volume and file ID, or inode and birth time: no other entry has it
  Inode,          // the inode alone, which a new file may get again ("device:inode" and
                  // inode with change time, of older versions: both those times move)
  InodeAndFacts,  // the inode with the kind, size and modification time
};

// One rename as undo reads it.
struct Record {
  std::string from;
  std::string to;
  size_t line = 0;
  Evidence evidence = Evidence::None;
  platform::FileIdentity identity;
  platform::EntryFacts facts;
  bool finished = true;
};

// Reads a record's identity into `record`. Besides the forms IdentityText
// writes, older versions wrote "volume:file" (Windows), "device:inode" and
// "inode:bTIME" or "inode:cTIME" (POSIX), which only the system that wrote
// them tells apart: `writtenOnWindows`.
bool ParseIdentity(std::string_view text, bool writtenOnWindows, Record* record);

// Whether the entry found now at a record's path is the one it names: Same;
// Changed, for the same inode of the same kind, a file with another size or
// modification time (written since the run, or, where the file system keeps
// no birth time, a file created again under the inode: the two cannot be
// told apart); or Other.
enum class Match { Same, Changed, Other };
Match Compare(const Record& record, const platform::FileIdentity& now,
              const platform::EntryFacts& nowFacts);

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
  bool Open(const std::filesystem::path& given, const char* kind, std::string* why);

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

  // Follows the log when a folder that holds it is renamed from `from` to
  // `to`: true when it did.
  bool Moved(const std::filesystem::path& from, const std::filesystem::path& to);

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

// The records of `text`, the content of the log `name`, in the order their
// renames were planned; each line that is none is reported and passed over,
// and so is each record that no run writes: two paths in different folders,
// a "." or ".." among their parts, a NUL byte, or a path longer than any
// system takes. False when it is no rename log at all. `allParsed` is false
// when a line was passed over. A byte-order mark at its start is skipped,
// and so, with a note, are the NUL bytes a power cut leaves after the last
// line.
bool ReadLog(const std::string& name, std::string_view text, std::vector<Record>* records,
             bool* allParsed);

}  // namespace veloma::command
