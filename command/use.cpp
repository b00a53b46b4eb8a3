// `veloma use`: the delivered table sets, and putting one beside a plug-in,
// either as its own tables or beside a copy of the plug-in under a new name.
// Every file is written as a temporary in its folder first and renamed into
// place, so that a failure leaves the folder as it was. A request to stop
// waits until every file is in place; a run ended outright (kill -9, a
// crash) leaves at most its temporaries, which the next run removes, and
// between its two renames the set's first table beside the other's second,
// which the same command again mends.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "command/commands.h"
#include "command/file_names.h"
#include "command/output.h"
#include "command/table_report.h"
#include "command/text.h"
#include "command/walk.h"
#include "platform/program.h"
#include "plugin/module_host.h"
#include "tables/table_names.h"

#ifndef VELOMA_SOURCE_SETS
#define VELOMA_SOURCE_SETS ""
#endif

namespace veloma::command {

namespace fs = std::filesystem;

namespace {

const char* const kRestartNote =
    "The file manager reads the tables only once, when it first needs them: restart it to "
    "use the new ones.\n";

struct TableSet {
  std::string code;
  std::string language;
  std::string system;
  fs::path files[2];  // the character table, the sequence table
};

struct SetIndex {
  fs::path folder;
  std::vector<TableSet> sets;
};

// Every call on the file system goes through the platform's services, which
// take paths of any length the system allows.
bool IsRegularFile(const fs::path& path) {
  uint64_t ignored = 0;
  return platform::RegularFileSize(path, &ignored);
}

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::string bytes;
  std::string ignored;
  if (!platform::ReadWholeTextFile(path, &bytes, &ignored)) return std::nullopt;
  return bytes;
}

// A set's code names a folder: letters, digits, "-" and "_" only.
bool IsSetCode(std::string_view code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// The index of the sets, sets.tsv: "#" lines, then one line per set,
// code, language and writing system separated by tabs (later columns are
// for the tests). `problem` gets the
// number of the first bad line and what is wrong.
bool ParseSetIndex(std::string_view text, std::vector<TableSet>* sets, std::string* problem) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const auto known = [&](const std::string& code) {
      return std::any_of(sets->begin(), sets->end(),
                         [&](const TableSet& set) { return set.code == code; });
    };
    if (fields.size() < 3 || !IsSetCode(fields[0]) || known(fields[0])) {
      *problem = std::to_string(number) +
                 ": not a set (a new code of letters, digits, \"-\" or \"_\", a tab, the "
                 "language, a tab, the writing system)";
      return false;
    }
    sets->push_back({fields[0], fields[1], fields[2], {}});
  }
  return true;
}

// Packages carry the sets beside the command; a build takes those of its
// source tree.
std::vector<fs::path> SetFolders() {
  std::vector<fs::path> folders;
  const fs::path program = platform::ShownPath(platform::ProgramFilePath());
  if (!program.empty()) folders.push_back(program.parent_path() / "sets");
  const std::string_view source = VELOMA_SOURCE_SETS;
  if (!source.empty()) folders.push_back(PathFromUtf8(source));
  return folders;
}

// A set's two files lie in the folder of its code; the default set's, in a
// source tree, above the sets.
void LocateFiles(const fs::path& folder, TableSet* set) {
  fs::path own = folder / PathFromUtf8(set->code);
  if (set->code == "default" && !Exists(own / kDeliveredCharTable)) own = folder.parent_path();
  set->files[0] = own / kDeliveredCharTable;
  set->files[1] = own / kDeliveredSequenceTable;
}

bool FindSets(SetIndex* index) {
  std::string looked;
  for (const fs::path& folder : SetFolders()) {
    const fs::path file = folder / "sets.tsv";
    looked += (looked.empty() ? "" : ", ") + Utf8FromPath(file);
    if (!Exists(file)) continue;
    const std::optional<std::string> text = ReadBytes(file);
    if (!text) {
      PrintError(Utf8FromPath(file) + ": cannot be read");
      return false;
    }
    std::string problem;
    if (!ParseSetIndex(*text, &index->sets, &problem)) {
      PrintError(Utf8FromPath(file) + ":" + problem);
      return false;
    }
    index->folder = folder;
    for (TableSet& set : index->sets) LocateFiles(folder, &set);
    return true;
  }
  PrintError("no table sets found: looked for " + looked);
  return false;
}

std::string KnownCodes(const SetIndex& index) {
  std::string codes;
  for (const TableSet& set : index.sets) codes += (codes.empty() ? "" : ", ") + set.code;
  return codes;
}

const TableSet* FindSet(const SetIndex& index, const std::string& code) {
  for (const TableSet& set : index.sets) {
    if (set.code == code) return &set;
  }
  return nullptr;
}

// A set's two files, each read whole; false, with a message, when one is
// missing or empty (the module would not use it).
bool ReadSet(const TableSet& set, std::string contents[2]) {
  for (int i = 0; i < 2; ++i) {
    std::optional<std::string> bytes = ReadBytes(set.files[i]);
    if (!bytes || bytes->size() < 2) {
      PrintError(Utf8FromPath(set.files[i]) + ": the set " + set.code +
                 " is incomplete: this file is missing, empty or unreadable");
      return false;
    }
    contents[i] = std::move(*bytes);
  }
  return true;
}

// Whether `bytes` are those of table file `number` (0 or 1) of a delivered
// set.
bool IsDelivered(const SetIndex& index, int number, const std::string& bytes) {
  for (const TableSet& set : index.sets) {
    uint64_t size = 0;
    if (!platform::RegularFileSize(set.files[number], &size) || size != bytes.size()) continue;
    const std::optional<std::string> delivered = ReadBytes(set.files[number]);
    if (delivered && *delivered == bytes) return true;
  }
  return false;
}

// The file name of a module up to its last dot: its tables are that name
// followed by "1.tbl" and "2.tbl".
std::u16string Stem(const fs::path& module) {
  std::u16string name;
  PathToUtf16(module.filename(), &name);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

fs::path TableFile(const fs::path& folder, const std::u16string& stem, int number) {
  return folder / fs::path(stem + (number == 0 ? kCharTableSuffix : kSequenceTableSuffix));
}

// --- Temporaries ---

// A temporary is named ".veloma-<process>-<tag>.tmp": short whatever the
// name of the file it becomes, so that every name a file can have fits, and
// telling which process wrote it.
constexpr std::u16string_view kTemporaryPrefix = u".veloma-";
constexpr std::u16string_view kTemporarySuffix = u".tmp";

std::u16string Ascii16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string TemporaryName(uint64_t process, uint64_t tag) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(tag));
  return std::u16string(kTemporaryPrefix) + Ascii16(std::to_string(process)) + u"-" + Ascii16(hex) +
         std::u16string(kTemporarySuffix);
}

// The process that wrote the temporary `name`; false when `name` is none of
// this command's temporaries.
bool TemporaryOwner(std::u16string_view name, uint64_t* process) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  const size_t dash = name.find(u'-');
  if (dash == 0 || dash == std::u16string_view::npos || dash > 19 || dash + 1 == name.size()) {
    return false;
  }
  const auto isDigit = [](char16_t unit) { return unit >= u'0' && unit <= u'9'; };
  const auto isHex = [&](char16_t unit) { return isDigit(unit) || (unit >= u'a' && unit <= u'f'); };
  const std::u16string_view digits = name.substr(0, dash);
  const std::u16string_view tag = name.substr(dash + 1);
  if (!std::all_of(digits.begin(), digits.end(), isDigit) ||
      !std::all_of(tag.begin(), tag.end(), isHex)) {
    return false;
  }
  *process = 0;
  for (char16_t digit : digits) *process = *process * 10 + (digit - u'0');
  return true;
}

// Removes the temporaries in `folder` whose process has ended: a run ended
// outright leaves them. Those of a run still going are its own.
void RemoveStaleTemporaries(const fs::path& folder) {
  std::vector<platform::FolderEntry> entries;
  std::string ignored;
  if (!platform::ListFolder(folder, &entries, &ignored)) return;
  std::string out;
  for (const platform::FolderEntry& entry : entries) {
    std::u16string name;
    uint64_t process = 0;
    if (entry.kind != platform::EntryKind::File || !PathToUtf16(entry.name, &name) ||
        !TemporaryOwner(name, &process) || process == platform::CurrentProcessId() ||
        platform::ProcessRunning(process)) {
      continue;
    }
    if (platform::RemoveFile(folder / entry.name)) {
      out += "removed " + Utf8FromPath(folder / entry.name) + ", left by a run that was ended\n";
    }
  }
  Print(out);
}

// The files this run has made, removed again unless the run is committed:
// on every return, and before a stop request ends the program.
class UncommittedFiles {
 public:
  UncommittedFiles() = default;
  UncommittedFiles(const UncommittedFiles&) = delete;
  UncommittedFiles& operator=(const UncommittedFiles&) = delete;
  ~UncommittedFiles() {
    if (!committed_) Remove();
  }
  void Add(const fs::path& path) { paths_.push_back(path); }
  void Forget(const fs::path& path) {
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
  }
  void Commit() { committed_ = true; }

  // For a stop request that came before any file was put in place: removes
  // the files and ends the program as the request would have.
  [[noreturn]] void RemoveAndEndProgram() {
    Remove();
    PrintError("stopped; nothing is changed");
    platform::StopAsRequested();
  }

 private:
  void Remove() {
    for (auto path = paths_.rbegin(); path != paths_.rend(); ++path) platform::RemoveFile(*path);
    paths_.clear();
  }

  std::vector<fs::path> paths_;
  bool committed_ = false;
};

// A change made in two steps: `write` writes the temporaries, then `putInPlace`
// renames them into place, each saying what it did in the text it is given.
// A stop request during the first ends the program with nothing changed;
// one during the second waits until every file is in place. `done` follows
// what they said.
using Step = std::function<bool(UncommittedFiles* files, std::string* out)>;

int WriteThenPutInPlace(const Step& write, const Step& putInPlace, const std::string& done) {
  UncommittedFiles files;
  platform::DeferStopRequests();
  std::string out;
  if (!write(&files, &out)) return kFailure;
  if (platform::StopRequested()) files.RemoveAndEndProgram();
  if (!putInPlace(&files, &out)) return kFailure;
  files.Commit();
  Print(out + done);
  if (platform::StopRequested()) platform::StopAsRequested();
  return kSuccess;
}

// Writes `bytes` to a new temporary file in `folder`, which `files` removes
// unless the run is committed. Empty, with a message, on failure.
fs::path WriteTemporary(const fs::path& folder, const std::string& bytes, UncommittedFiles* files) {
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temporary =
        folder / fs::path(TemporaryName(platform::CurrentProcessId(), random()));
    std::string why;
    switch (platform::WriteNewFile(temporary, bytes, &why)) {
      case platform::WriteOutcome::Written:
        files->Add(temporary);
        return temporary;
      case platform::WriteOutcome::TargetExists:
        continue;
      case platform::WriteOutcome::NotCreated:
        PrintError(Utf8FromPath(folder) + ": cannot write in this folder: " + why);
        return {};
      case platform::WriteOutcome::NotWritten:
        PrintError(Utf8FromPath(temporary) + ": cannot be written: " + why);
        return {};
    }
  }
  PrintError(Utf8FromPath(folder) + ": no free name for a temporary file");
  return {};
}

// Keeps `bytes`, the content of `file`, as `file`.bak, or `file`.bak.N when
// that exists; a backup is never replaced. The backup's path, or empty.
fs::path KeepBackup(const fs::path& file, const std::string& bytes, UncommittedFiles* files) {
  const fs::path temporary = WriteTemporary(file.parent_path(), bytes, files);
  if (temporary.empty()) return {};
  const fs::path base = fs::path(file).concat(".bak");
  for (int number = 0; number < 10000; ++number) {
    const fs::path backup =
        number == 0 ? base : fs::path(base).concat("." + std::to_string(number));
    std::string why;
    switch (platform::RenameWithoutReplacing(temporary, backup, &why)) {
      case platform::RenameOutcome::Renamed:
        files->Forget(temporary);
        files->Add(backup);
        return backup;
      case platform::RenameOutcome::TargetExists:
        continue;
      case platform::RenameOutcome::Failed:
        PrintError(Utf8FromPath(backup) + ": the backup cannot be made: " + why);
        return {};
    }
  }
  PrintError(Utf8FromPath(file) + ": every backup name is taken");
  return {};
}

bool RegularFileOrNothing(const fs::path& path) {
  if (!Exists(path) || IsRegularFile(path)) return true;
  PrintError(Utf8FromPath(path) + ": is not a file; nothing is changed");
  return false;
}

std::string Described(const TableSet& set) {
  return "the set " + set.code + " (" + set.language + ", " + set.system + ")";
}

int List(const SetIndex& index) {
  std::vector<std::vector<std::string>> rows{
      {"Code", "Language", "System", "Characters", "Sequences"}};
  int status = kSuccess;
  for (const TableSet& set : index.sets) {
    std::vector<std::string> row{set.code, set.language, set.system};
    for (int i = 0; i < 2; ++i) {
      const std::optional<std::string> bytes = ReadBytes(set.files[i]);
      if (!bytes || bytes->size() < 2) {
        PrintError(Utf8FromPath(set.files[i]) + ": missing, empty or unreadable");
        row.push_back("missing");
        status = kFailure;
        continue;
      }
      const std::u16string units = Utf16LeUnits(*bytes);
      row.push_back(std::to_string(i == 0 ? CharEntriesTaken(units) : SequenceEntriesTaken(units)));
    }
    rows.push_back(std::move(row));
  }
  Print(AlignedTable(rows, 3));
  return status;
}

// --- The set as the plug-in's own tables ---

// One of the plug-in's two tables and what writing the set does to it.
struct TableChange {
  fs::path target;
  std::string content;                // the set's file
  std::optional<std::string> before;  // the target's content, when it exists
  bool changes = false;
  bool backUp = false;  // before is no delivered set's
  fs::path temporary;
  fs::path backup;
};
using TableChanges = std::array<TableChange, 2>;

// What writing `set` as the tables of `plugin` changes. False, with a
// message, when a table is missing from the set, or a target is no file or
// cannot be read.
bool PlanTables(const SetIndex& index, const TableSet& set, const fs::path& plugin,
                TableChanges* tables) {
  std::string contents[2];
  if (!ReadSet(set, contents)) return false;
  for (int i = 0; i < 2; ++i) {
    TableChange& table = (*tables)[i];
    table.target = TableFile(plugin.parent_path(), Stem(plugin), i);
    table.content = std::move(contents[i]);
    if (!RegularFileOrNothing(table.target)) return false;
    if (Exists(table.target)) {
      table.before = ReadBytes(table.target);
      if (!table.before) {
        PrintError(Utf8FromPath(table.target) + ": cannot be read; nothing is changed");
        return false;
      }
    }
    table.changes = !table.before || *table.before != table.content;
    table.backUp = table.changes && table.before && !IsDelivered(index, i, *table.before);
  }
  return true;
}

// Writes each changed table as a temporary and keeps each edited one it
// replaces as a backup, saying so in `out`.
bool PrepareTables(TableChanges* tables, UncommittedFiles* files, std::string* out) {
  for (TableChange& table : *tables) {
    if (!table.changes) continue;
    table.temporary = WriteTemporary(table.target.parent_path(), table.content, files);
    if (table.temporary.empty()) return false;
  }
  for (TableChange& table : *tables) {
    if (!table.backUp) continue;
    table.backup = KeepBackup(table.target, *table.before, files);
    if (table.backup.empty()) return false;
    *out += "kept " + Utf8FromPath(table.target) + " as " + Utf8FromPath(table.backup.filename()) +
            "\n";
  }
  return true;
}

// Gives the table put in place before a failure its old content again.
void PutBack(const TableChange& table, UncommittedFiles* files) {
  if (!table.before) {
    platform::RemoveFile(table.target);
    return;
  }
  const fs::path restore = WriteTemporary(table.target.parent_path(), *table.before, files);
  std::string failure;
  if (!restore.empty() && platform::RenameReplacing(restore, table.target, &failure)) {
    files->Forget(restore);
    return;
  }
  PrintError(Utf8FromPath(table.target) + ": holds the new set and cannot be put back" +
             (table.backup.empty() ? std::string()
                                   : "; its old content is in " + Utf8FromPath(table.backup)));
  if (!table.backup.empty()) files->Forget(table.backup);
}

// Renames the temporaries over the tables; when one cannot be, the one put
// in place before it is put back.
bool PutTablesInPlace(const TableChanges& tables, UncommittedFiles* files, std::string* out) {
  for (size_t i = 0; i < tables.size(); ++i) {
    const TableChange& table = tables[i];
    if (!table.changes) continue;
    std::string why;
    if (platform::RenameReplacing(table.temporary, table.target, &why)) {
      files->Forget(table.temporary);
      *out += "wrote " + Utf8FromPath(table.target) + "\n";
      continue;
    }
    PrintError(Utf8FromPath(table.target) + ": cannot be replaced: " + why +
               "; nothing is changed");
    for (size_t j = 0; j < i; ++j) {
      if (tables[j].changes) PutBack(tables[j], files);
    }
    return false;
  }
  return true;
}

// The set's files as the plug-in's own tables, the replaced ones kept as
// backups unless they are a delivered set's.
int UseAsTables(const SetIndex& index, const TableSet& set, const fs::path& plugin) {
  TableChanges tables;
  if (!PlanTables(index, set, plugin, &tables)) return kFailure;
  if (!tables[0].changes && !tables[1].changes) {
    Print(Utf8FromPath(tables[0].target) + " and " + Utf8FromPath(tables[1].target.filename()) +
          " hold " + Described(set) + " already; nothing is changed\n");
    return kSuccess;
  }
  return WriteThenPutInPlace(
      [&](UncommittedFiles* files, std::string* out) { return PrepareTables(&tables, files, out); },
      [&](UncommittedFiles* files, std::string* out) {
        return PutTablesInPlace(tables, files, out);
      },
      "The plug-in " + Utf8FromPath(plugin) + " now has " + Described(set) + ".\n" + kRestartNote);
}

// --- A copy of the plug-in with the set ---

// One file of the copy.
struct CopyFile {
  fs::path target;
  std::string bytes;
  std::string what;
  bool inPlace = false;  // the target holds these bytes already
  fs::path temporary;
};

// Why NAME cannot name a copy, or empty.
std::string CopyNameProblem(const std::string& name, const std::u16string& stem) {
  return Utf8FromUtf16(stem) == name ? NameProblem(stem, true) : "the name is not valid UTF-8";
}

// The files of a copy of `plugin` named `stem`: the plug-in and its 32-bit
// or 64-bit sibling, if any, then the set's two tables. False, with a
// message, when one cannot be read.
bool PlanCopy(const TableSet& set, const fs::path& plugin, const std::u16string& stem,
              std::vector<CopyFile>* copy) {
  std::string contents[2];
  if (!ReadSet(set, contents)) return false;
  const fs::path folder = plugin.parent_path();
  const auto addModule = [&](const fs::path& source) {
    std::u16string extension;
    PathToUtf16(source.extension(), &extension);
    std::optional<std::string> bytes = ReadBytes(source);
    if (!bytes) {
      PrintError(Utf8FromPath(source) + ": cannot be read; nothing is changed");
      return false;
    }
    copy->push_back({folder / fs::path(stem + extension), std::move(*bytes),
                     "a copy of " + Utf8FromPath(source.filename())});
    return true;
  };
  if (!addModule(plugin)) return false;
  // The 64-bit and 32-bit plug-ins lie side by side; the copy keeps both.
  for (const char16_t* extension : {u".wdx64", u".wdx"}) {
    const fs::path sibling = folder / fs::path(Stem(plugin) + extension);
    if (sibling.filename() == plugin.filename() || !IsRegularFile(sibling)) continue;
    if (!addModule(sibling)) return false;
  }
  for (int i = 0; i < 2; ++i) {
    copy->push_back({TableFile(folder, stem, i), std::move(contents[i]), Described(set)});
  }
  return true;
}

// Whether each file name of the copy can be one: "COM" is a name, but its
// table "COM1.tbl" a device.
bool CopyNamesFit(const std::vector<CopyFile>& copy, const std::string& name) {
  for (const CopyFile& file : copy) {
    std::u16string fileName;
    PathToUtf16(file.target.filename(), &fileName);
    const std::string problem = NameProblem(fileName, true);
    if (!problem.empty()) {
      PrintError("--as \"" + OneLine(name) + "\": not a plug-in name: for " +
                 Utf8FromPath(file.target.filename()) + ", " + problem + "; nothing is changed");
      return false;
    }
  }
  return true;
}

// Marks the files of the copy that are in place already (a run ended
// outright between its renames leaves some); false, with messages, when a
// file of the copy's name holds anything else, or is the plug-in itself.
bool NoneTaken(std::vector<CopyFile>* copy, const fs::path& plugin) {
  std::vector<platform::FileIdentity> modules;
  const fs::path folder = plugin.parent_path();
  for (const fs::path& module : {plugin, folder / fs::path(Stem(plugin) + u".wdx64"),
                                 folder / fs::path(Stem(plugin) + u".wdx")}) {
    platform::FileIdentity identity;
    if (platform::IdentityOf(module, &identity)) modules.push_back(identity);
  }
  bool taken = false;
  for (CopyFile& file : *copy) {
    if (!Exists(file.target)) continue;
    platform::FileIdentity identity;
    const bool isModule = platform::IdentityOf(file.target, &identity) &&
                          std::find(modules.begin(), modules.end(), identity) != modules.end();
    file.inPlace = !isModule && ReadBytes(file.target) == file.bytes;
    if (!file.inPlace) {
      PrintError(Utf8FromPath(file.target) + ": exists already");
      taken = true;
    }
  }
  return !taken;
}

// Writes each file of the copy that is not in place as a temporary.
bool WriteCopyTemporaries(std::vector<CopyFile>* copy, UncommittedFiles* files) {
  for (CopyFile& file : *copy) {
    if (file.inPlace) continue;
    file.temporary = WriteTemporary(file.target.parent_path(), file.bytes, files);
    if (file.temporary.empty()) return false;
  }
  return true;
}

// Renames the temporaries of the copy into place without replacing an
// entry, saying so in `out`.
bool PutCopyInPlace(const std::vector<CopyFile>& copy, UncommittedFiles* files, std::string* out) {
  for (const CopyFile& file : copy) {
    if (file.inPlace) continue;
    std::string why;
    const platform::RenameOutcome outcome =
        platform::RenameWithoutReplacing(file.temporary, file.target, &why);
    if (outcome != platform::RenameOutcome::Renamed) {
      PrintError(Utf8FromPath(file.target) +
                 (outcome == platform::RenameOutcome::TargetExists
                      ? std::string(": exists already")
                      : ": cannot be written: " + why) +
                 "; nothing is changed");
      return false;
    }
    files->Forget(file.temporary);
    files->Add(file.target);
    *out += "wrote " + Utf8FromPath(file.target) + ": " + file.what + "\n";
  }
  return true;
}

// A copy of the plug-in (and of its 32-bit sibling) as NAME, with the set's
// files as its tables; nothing that exists is ever replaced.
int UseAsCopy(const TableSet& set, const fs::path& plugin, const std::string& name) {
  const std::u16string stem = Utf16FromUtf8(name);
  const std::string problem = CopyNameProblem(name, stem);
  if (!problem.empty()) {
    PrintError("--as \"" + OneLine(name) + "\": not a plug-in name: " + problem +
               "; nothing is changed");
    return kFailure;
  }
  std::vector<CopyFile> copy;
  if (!PlanCopy(set, plugin, stem, &copy) || !CopyNamesFit(copy, name)) return kFailure;
  if (!NoneTaken(&copy, plugin)) {
    PrintError("--as " + OneLine(name) + ": nothing is changed; choose another name");
    return kFailure;
  }
  const std::string added = "Add " + Utf8FromPath(copy[0].target.filename()) +
                            " to the file manager as a content plug-in beside the others.\n";
  if (std::all_of(copy.begin(), copy.end(), [](const CopyFile& file) { return file.inPlace; })) {
    Print(Utf8FromPath(copy[0].target) + " and its tables hold " + Described(set) +
          " already; nothing is changed\n" + added);
    return kSuccess;
  }
  return WriteThenPutInPlace(
      [&](UncommittedFiles* files, std::string*) { return WriteCopyTemporaries(&copy, files); },
      [&](UncommittedFiles* files, std::string* out) { return PutCopyInPlace(copy, files, out); },
      added + kRestartNote);
}

}  // namespace

int RunUse(const UseOptions& options) {
  SetIndex index;
  if (!FindSets(&index)) return kFailure;
  if (options.list) return List(index);

  const TableSet* set = FindSet(index, options.set);
  if (set == nullptr) {
    PrintError("no set \"" + OneLine(options.set) + "\"; the sets are " + KnownCodes(index) +
               " (veloma use --list)");
    return kFailure;
  }
  const fs::path given = options.plugin.empty() ? DefaultModulePath() : options.plugin;
  fs::path plugin;
  std::string ignored;
  if (!platform::AbsolutePath(given, &plugin, &ignored) || !IsRegularFile(plugin)) {
    PrintError(Utf8FromPath(given) + ": no such plug-in; nothing is changed");
    return kFailure;
  }
  RemoveStaleTemporaries(plugin.parent_path());
  return options.as ? UseAsCopy(*set, plugin, *options.as) : UseAsTables(index, *set, plugin);
}

}  // namespace veloma::command
