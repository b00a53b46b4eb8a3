// `veloma tables`: what the module's readers make of the two table files.
#include <filesystem>

#include "command/commands.h"
#include "command/module_files.h"
#include "command/output.h"
#include "command/table_report.h"
#include "command/text.h"

namespace veloma::command {

namespace fs = std::filesystem;

int RunTables(const TablesOptions& options) {
  fs::path chars;
  fs::path sequences;
  if (!options.dir.empty()) {
    chars = options.dir / "veloma1.tbl";
    sequences = options.dir / "veloma2.tbl";
  } else {
    const fs::path module = ModuleFile(options.module);
    chars = TableBeside(module, u"1.tbl");
    sequences = TableBeside(module, u"2.tbl");
    if (chars.empty() || sequences.empty()) {
      PrintError(Utf8FromPath(module) + ": no table paths can be derived from this module path");
      return kFailure;
    }
  }
  const TableReport report =
      ExplainTables(ReadTable(chars), ReadTable(sequences), CodePageOption(options.codePage));
  Print(report.text);
  return report.problems == 0 ? kSuccess : kFailure;
}

}  // namespace veloma::command
