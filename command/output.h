// Printing for the command: UTF-8 text on standard output and error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veloma::command {

void Print(std::string_view text);
// "veloma: " and the message on standard error, with a line end.
void PrintError(std::string_view message);
// A progress line on standard error that the next one overwrites; only when
// standard error is a terminal. An empty text clears it.
void PrintProgress(std::string_view text);
// The progress of a walk: "walked N entries" every 250 entries.
void PrintWalkProgress(size_t entries);

// Rows as a table aligned by display width, its columns two spaces apart:
// those before `firstCount` align left, the rest (counts) right.
std::string AlignedTable(const std::vector<std::vector<std::string>>& rows,
                         size_t firstCount = SIZE_MAX);

}  // namespace veloma::command
