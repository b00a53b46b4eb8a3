// `veloma use`: the delivered table sets, and putting one beside a plug-in,
// either as its own tables or beside a copy of the plug-in under a new name.
// Every file is written as a temporary in its folder first and renamed into
// place, so that a failure leaves the folder as it was.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program.h"
#include "command/commands.h"
#include "command/module_host.h"
#include "command/names.h"
#include "command/output.h"
#include "command/table_report.h"
#include "command/text.h"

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

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

// The UTF-16 units the module's reader sees in a file's bytes: an odd last
// byte does not count.
std::u16string Units(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
}

// A set's code names a folder: letters, digits, "-" and "_" only.
bool IsSetCode(std::string_view code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

// The index of the sets, sets.tsv: "#" lines, then one line per set,
// code, language and writing system separated by tabs. `problem` gets the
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
    if (fields.size() != 3 || !IsSetCode(fields[0]) || known(fields[0])) {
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
  const fs::path program = platform::ProgramFilePath();
  if (!program.empty()) folders.push_back(program.parent_path() / "sets");
  const std::string_view source = VELOMA_SOURCE_SETS;
  if (!source.empty()) folders.push_back(PathFromUtf8(source));
  return folders;
}

// A set's two files lie in the folder of its code; the default set's, in a
// source tree, above the sets.
void LocateFiles(const fs::path& folder, TableSet* set) {
  fs::path own = folder / PathFromUtf8(set->code);
  if (set->code == "default" && !Exists(own / "veloma1.tbl")) own = folder.parent_path();
  set->files[0] = own / "veloma1.tbl";
  set->files[1] = own / "veloma2.tbl";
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
    std::error_code error;
    const auto size = fs::file_size(set.files[number], error);
    if (error || size != bytes.size()) continue;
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
  return folder / fs::path(stem + (number == 0 ? u"1.tbl" : u"2.tbl"));
}

std::string Reason() { return std::strerror(errno); }

// Files this run made, removed again unless the run is committed.
class Made {
 public:
  Made() = default;
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  ~Made() {
    if (committed_) return;
    for (auto path = paths_.rbegin(); path != paths_.rend(); ++path) {
      std::error_code ignored;
      fs::remove(*path, ignored);
    }
  }
  void Add(const fs::path& path) { paths_.push_back(path); }
  void Forget(const fs::path& path) {
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
  }
  void Commit() { committed_ = true; }

 private:
  std::vector<fs::path> paths_;
  bool committed_ = false;
};

// Writes `bytes` to a new temporary file beside `target`, which `made`
// removes unless the run is committed. Empty, with a message, on failure.
fs::path WriteTemporary(const fs::path& target, const std::string& bytes, Made* made) {
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = target.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string name;
    PathToUtf16(target.filename(), &name);
    const std::string tag = std::to_string(random() % 1000000000);
    const fs::path temporary =
        folder / fs::path(u"." + name + u"." + std::u16string(tag.begin(), tag.end()) + u".tmp");
    if (Exists(temporary)) continue;
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      PrintError(Utf8FromPath(folder) + ": cannot write in this folder" +
                 (errno != 0 ? ": " + Reason() : std::string()));
      return {};
    }
    made->Add(temporary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      PrintError(Utf8FromPath(temporary) + ": cannot be written" +
                 (errno != 0 ? ": " + Reason() : std::string()));
      return {};
    }
    return temporary;
  }
  PrintError(Utf8FromPath(folder) + ": no free name for a temporary file");
  return {};
}

// Keeps `bytes`, the content of `file`, as `file`.bak, or `file`.bak.N when
// that exists; a backup is never replaced. The backup's path, or empty.
fs::path KeepBackup(const fs::path& file, const std::string& bytes, Made* made) {
  const fs::path temporary = WriteTemporary(file, bytes, made);
  if (temporary.empty()) return {};
  const fs::path base = fs::path(file).concat(".bak");
  for (int number = 0; number < 10000; ++number) {
    const fs::path backup =
        number == 0 ? base : fs::path(base).concat("." + std::to_string(number));
    std::string why;
    switch (platform::RenameWithoutReplacing(temporary, backup, &why)) {
      case platform::RenameOutcome::Renamed:
        made->Forget(temporary);
        made->Add(backup);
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
  std::error_code error;
  const fs::file_type type = fs::status(path, error).type();
  if (type == fs::file_type::not_found || type == fs::file_type::regular) return true;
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
      const std::u16string units = Units(*bytes);
      row.push_back(std::to_string(i == 0 ? CharEntriesTaken(units) : SequenceEntriesTaken(units)));
    }
    rows.push_back(std::move(row));
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      // Counts align right, texts left.
      const std::string pad(widths[i] - DisplayWidth(row[i]), ' ');
      out += i >= 3 ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : "");
      if (i + 1 < row.size()) out += "  ";
    }
    out += "\n";
  }
  Print(out);
  return status;
}

// The set's files as the plug-in's own tables, the replaced ones kept as
// backups unless they are a delivered set's.
int UseAsTables(const SetIndex& index, const TableSet& set, const fs::path& plugin) {
  std::string contents[2];
  if (!ReadSet(set, contents)) return kFailure;
  const fs::path folder = plugin.parent_path();
  const std::u16string stem = Stem(plugin);
  fs::path targets[2];
  std::optional<std::string> before[2];
  bool changes[2] = {};
  bool backUp[2] = {};
  for (int i = 0; i < 2; ++i) {
    targets[i] = TableFile(folder, stem, i);
    if (!RegularFileOrNothing(targets[i])) return kFailure;
    if (Exists(targets[i])) {
      before[i] = ReadBytes(targets[i]);
      if (!before[i]) {
        PrintError(Utf8FromPath(targets[i]) + ": cannot be read; nothing is changed");
        return kFailure;
      }
    }
    changes[i] = !before[i] || *before[i] != contents[i];
    backUp[i] = changes[i] && before[i] && !IsDelivered(index, i, *before[i]);
  }
  if (!changes[0] && !changes[1]) {
    Print(Utf8FromPath(targets[0]) + " and " + Utf8FromPath(targets[1].filename()) +
          " hold " + Described(set) + " already; nothing is changed\n");
    return kSuccess;
  }

  Made made;
  fs::path temporaries[2];
  for (int i = 0; i < 2; ++i) {
    if (!changes[i]) continue;
    temporaries[i] = WriteTemporary(targets[i], contents[i], &made);
    if (temporaries[i].empty()) return kFailure;
  }
  std::string out;
  fs::path backups[2];
  for (int i = 0; i < 2; ++i) {
    if (!backUp[i]) continue;
    backups[i] = KeepBackup(targets[i], *before[i], &made);
    if (backups[i].empty()) return kFailure;
    out += "kept " + Utf8FromPath(targets[i]) + " as " + Utf8FromPath(backups[i].filename()) +
           "\n";
  }
  for (int i = 0; i < 2; ++i) {
    if (!changes[i]) continue;
    std::error_code error;
    fs::rename(temporaries[i], targets[i], error);
    if (!error) {
      made.Forget(temporaries[i]);
      out += "wrote " + Utf8FromPath(targets[i]) + "\n";
      continue;
    }
    PrintError(Utf8FromPath(targets[i]) + ": cannot be replaced: " + error.message() +
               "; nothing is changed");
    // Put back the table replaced before, if any.
    for (int j = 0; j < i; ++j) {
      if (!changes[j]) continue;
      std::error_code failed;
      if (!before[j]) {
        fs::remove(targets[j], failed);
        continue;
      }
      const fs::path restore = WriteTemporary(targets[j], *before[j], &made);
      if (!restore.empty()) fs::rename(restore, targets[j], failed);
      if (restore.empty() || failed) {
        PrintError(Utf8FromPath(targets[j]) + ": holds the new set and cannot be put back" +
                   (backups[j].empty() ? std::string()
                                       : "; its old content is in " + Utf8FromPath(backups[j])));
        if (!backups[j].empty()) made.Forget(backups[j]);
      }
    }
    return kFailure;
  }
  made.Commit();
  Print(out + "The plug-in " + Utf8FromPath(plugin) + " now has " + Described(set) + ".\n" +
        kRestartNote);
  return kSuccess;
}

// A copy of the plug-in (and of its 32-bit sibling) as NAME, with the set's
// files as its tables; nothing that exists is ever replaced.
int UseAsCopy(const TableSet& set, const fs::path& plugin, const std::string& name) {
  const std::u16string newStem = Utf16FromUtf8(name);
  std::string problem = Utf8FromUtf16(newStem) == name ? NameProblem(newStem, true)
                                                       : "the name is not valid UTF-8";
  if (!problem.empty()) {
    PrintError("--as \"" + OneLine(name) + "\": not a plug-in name: " + problem +
               "; nothing is changed");
    return kFailure;
  }
  std::string contents[2];
  if (!ReadSet(set, contents)) return kFailure;

  struct Copy {
    fs::path target;
    const std::string* bytes;
    std::string what;
  };
  const fs::path folder = plugin.parent_path();
  const std::u16string stem = Stem(plugin);
  std::vector<std::string> modules;
  std::vector<Copy> copies;
  auto addModule = [&](const fs::path& source) {
    std::u16string extension;
    PathToUtf16(source.extension(), &extension);
    std::optional<std::string> bytes = ReadBytes(source);
    if (!bytes) {
      PrintError(Utf8FromPath(source) + ": cannot be read; nothing is changed");
      return false;
    }
    modules.push_back(std::move(*bytes));
    copies.push_back({folder / fs::path(newStem + extension), nullptr,
                      "a copy of " + Utf8FromPath(source.filename())});
    return true;
  };
  modules.reserve(3);
  if (!addModule(plugin)) return kFailure;
  // The 64-bit and 32-bit plug-ins lie side by side; the copy keeps both.
  for (const char16_t* extension : {u".wdx64", u".wdx"}) {
    const fs::path sibling = folder / fs::path(stem + extension);
    std::error_code error;
    if (sibling.filename() == plugin.filename() || !fs::is_regular_file(sibling, error)) continue;
    if (!addModule(sibling)) return kFailure;
  }
  for (size_t i = 0; i < copies.size(); ++i) copies[i].bytes = &modules[i];
  for (int i = 0; i < 2; ++i) copies.push_back({TableFile(folder, newStem, i), &contents[i], ""});
  copies[copies.size() - 2].what = copies.back().what = Described(set);
  // "COM" is a name, but its table "COM1.tbl" a device.
  for (const Copy& copy : copies) {
    std::u16string file;
    PathToUtf16(copy.target.filename(), &file);
    problem = NameProblem(file, true);
    if (!problem.empty()) {
      PrintError("--as \"" + name + "\": not a plug-in name: for " +
                 Utf8FromPath(copy.target.filename()) + ", " + problem + "; nothing is changed");
      return kFailure;
    }
  }

  bool taken = false;
  for (const Copy& copy : copies) {
    if (Exists(copy.target)) {
      PrintError(Utf8FromPath(copy.target) + ": exists already");
      taken = true;
    }
  }
  if (taken) {
    PrintError("--as " + name + ": nothing is changed; choose another name");
    return kFailure;
  }

  Made made;
  std::vector<fs::path> temporaries;
  for (const Copy& copy : copies) {
    temporaries.push_back(WriteTemporary(copy.target, *copy.bytes, &made));
    if (temporaries.back().empty()) return kFailure;
  }
  std::string out;
  for (size_t i = 0; i < copies.size(); ++i) {
    std::string why;
    const platform::RenameOutcome outcome =
        platform::RenameWithoutReplacing(temporaries[i], copies[i].target, &why);
    if (outcome != platform::RenameOutcome::Renamed) {
      PrintError(Utf8FromPath(copies[i].target) +
                 (outcome == platform::RenameOutcome::TargetExists
                      ? std::string(": exists already")
                      : ": cannot be written: " + why) +
                 "; nothing is changed");
      return kFailure;
    }
    made.Forget(temporaries[i]);
    made.Add(copies[i].target);
    out += "wrote " + Utf8FromPath(copies[i].target) + ": " + copies[i].what + "\n";
  }
  made.Commit();
  Print(out + "Add " + Utf8FromPath(copies[0].target.filename()) +
        " to the file manager as a content plug-in beside the others.\n" + kRestartNote);
  return kSuccess;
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
  const fs::path given =
      options.plugin.empty() ? DefaultModulePath() : PathFromUtf8(options.plugin);
  std::error_code error;
  fs::path plugin = fs::absolute(given, error);
  if (error) plugin = given;
  if (!fs::is_regular_file(plugin, error)) {
    PrintError(Utf8FromPath(given) + ": no such plug-in; nothing is changed");
    return kFailure;
  }
  return options.as ? UseAsCopy(*set, plugin, *options.as) : UseAsTables(index, *set, plugin);
}

}  // namespace veloma::command
