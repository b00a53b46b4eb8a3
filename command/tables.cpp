// `veloma tables`: what the module's readers make of the two table files.
#include <filesystem>

#include "command/commands.h"
#include "command/module_files.h"
#include "command/output.h"
#include "command/table_report.h"
#include "command/text.h"
#include "tables/table_names.h"

namespace veloma::command {

namespace fs = std::filesystem;

int RunTables(const TablesOptions& options) {
  fs::path chars;
  fs::path sequences;
  // With a folder given, the pair is looked up under its delivered names and the module option
  // plays no part.
  if (!options.dir.empty()) {
    chars = options.dir / kDeliveredCharTable;
    sequences = options.dir / kDeliveredSequenceTable;
  } else {
    const fs::path module = ModuleFile(options.module);
    chars = TableBeside(module, kCharTableSuffix);
    sequences = TableBeside(module, kSequenceTableSuffix);
    // An empty path means that no table name could be formed, so the run stops here, before either
    // file is read.
    if (chars.empty() || sequences.empty()) {
      PrintError(Utf8FromPath(module) + ": no table paths can be derived from this module path");
      return kFailure;
    }
  }
  const TableReport report =
      ExplainTables(ReadTable(chars), ReadTable(sequences), CodePageOption(options.codePage));
  Print(report.text);
  // A single counted finding fails the command, so a script can check a table pair by the exit
  // status alone.
  return report.problems == 0 ? kSuccess : kFailure;
}

}  // namespace veloma::command
