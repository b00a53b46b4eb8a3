/*
 * Sends results to standard output, and prefixed errors and progress to the error stream, which
 * keeps redirected output free of both.
 */
#include "tools/veloma/output.h"

#include "platform/program.h"

namespace veloma::command {

using platform::OutputStream;

void Print(std::string_view text) { platform::WriteText(OutputStream::Standard, text); }

void PrintError(std::string_view message) {
  platform::WriteText(OutputStream::Error, "veloma: " + std::string(message) + "\n");
}

void PrintProgress(std::string_view text) {
  static const bool terminal = platform::IsTerminal(OutputStream::Error);
  if (!terminal) return;
  // The carriage return and erase sequence clear the previous progress text first.
  platform::WriteText(OutputStream::Error, "\r\x1B[K" + std::string(text));
}

}  // namespace veloma::command
