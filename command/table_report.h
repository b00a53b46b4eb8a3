// What the module's readers make of a pair of table files, in words: for
// `veloma tables`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace veloma::command {

// A table file as found: none when missing, else its text as the module's
// reader gives it (UTF-16 units, an odd last byte dropped).
struct TableText {
  std::string path;  // UTF-8, for the report
  bool found = false;
  std::string notAFile;  // what it is instead of a file ("a folder"), or empty
  std::u16string units;  // empty: the file is empty (or could not be read)
  bool readable = false;
  std::string bytes;  // the file's own bytes, when they could be read
};

struct TableReport {
  std::string text;  // the report, lines ending in "\n"
  int problems = 0;  // findings that lose entries or break names
};

// `codePage` is the ANSI code page whose native keys fields 1 and 3 leave
// alone.
TableReport ExplainTables(const TableText& chars, const TableText& sequences, unsigned codePage);

// How many entries the module's readers take from a table's text (UTF-16
// units as TableText holds them): every entry read, a repeated key again.
size_t CharEntriesTaken(const std::u16string& units);
size_t SequenceEntriesTaken(const std::u16string& units);

}  // namespace veloma::command
