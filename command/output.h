// Printing for the command: UTF-8 text on standard output and error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veloma::command {

void Print(std::string_view text);
// "veloma: " and the message on standard error, with a line end.
void PrintError(std::string_view message);
// A progress line on standard error that the next one overwrites; only when
// standard error is a terminal. An empty text clears it.
void PrintProgress(std::string_view text);
// The progress of a walk: "walked N entries" every 250 entries.
void PrintWalkProgress(size_t entries);

}  // namespace veloma::command
