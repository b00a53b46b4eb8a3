// `veloma translit`: the transliteration pass on texts, with the tables
// beside the module.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "command/commands.h"
#include "command/module_files.h"
#include "command/output.h"
#include "command/table_report.h"
#include "command/text.h"
#include "tables/char_table.h"
#include "tables/sequence_table.h"
#include "tables/table_names.h"
#include "translit/transliterate.h"

namespace veloma::command {

namespace fs = std::filesystem;

int RunTranslit(const TranslitOptions& options) {
  const fs::path module = ModuleFile(options.module);
  const fs::path charsPath = TableBeside(module, kCharTableSuffix);
  const fs::path sequencesPath = TableBeside(module, kSequenceTableSuffix);
  TableText chars = ReadTable(charsPath);
  TableText sequenceText = ReadTable(sequencesPath);
  int status = kSuccess;
  // Both tables are created whether or not their files can be read, so the two calls that free
  // them at the end have an object to work on.
  auto charTable = std::make_unique<CharTable>();
  auto sequenceTable = std::make_unique<SequenceTable>();
  if (!chars.readable) {
    // Without a character table the module runs no pass at all.
    const std::string what = !chars.notAFile.empty() ? chars.notAFile + ", not a file"
                             : chars.found           ? "empty or unreadable"
                                                     : "not found";
    PrintError(Utf8FromPath(charsPath) + ": " + what + "; nothing is replaced");
    status = kFailure;
  } else {
    // The parsers get a pointer without a length; the end of the text is marked by the terminator
    // that u16string keeps after its last unit.
    ParseCharTable(chars.units.data(), charTable.get());
    if (sequenceText.readable) ParseSequenceTable(sequenceText.units.data(), sequenceTable.get());
  }
  // An unreadable sequence file gives a null table here, not an empty one, and leaves the status a
  // success.
  const ReplacementTables tables{charTable.get(),
                                 sequenceText.readable ? sequenceTable.get() : nullptr};
  const unsigned codePage = CodePageOption(options.codePage);
  std::string out;
  for (const std::string& text : options.texts) {
    std::u16string units = Utf16FromUtf8(text);
    if (chars.readable) {
      // The pass rewrites the text in place and may lengthen it, so the buffer holds at least
      // `kPassBufferUnits` units, plus one for a terminator; the added units are zeros.
      const size_t room = std::max(units.size(), static_cast<size_t>(kPassBufferUnits));
      units.resize(room + 1, u'\0');
      Transliterate(tables, codePage, units.data(), kPassBufferUnits - 1);
      // Cuts the padding off at the first zero unit; a U+0000 within the text would end it there
      // too.
      units.resize(std::char_traits<char16_t>::length(units.c_str()));
    }
    // Without a character table the texts are still printed, unreplaced, though the command fails.
    out += Utf8FromUtf16(units) + "\n";
  }
  Print(out);
  // `tables` points into both objects, so this has to follow the last pass.
  FreeSequenceTable(sequenceTable.get());
  FreeCharTable(charTable.get());
  return status;
}

}  // namespace veloma::command
