#include "command/output.h"

#include "platform/program.h"
#include "command/text.h"

namespace veloma::command {

using platform::OutputStream;

void Print(std::string_view text) { platform::WriteText(OutputStream::Standard, text); }

void PrintError(std::string_view message) {
  // One message, one line: a name's own line breaks are shown escaped.
  platform::WriteText(OutputStream::Error, "veloma: " + OneLine(message) + "\n");
}

void PrintProgress(std::string_view text) {
  static const bool terminal = platform::IsTerminal(OutputStream::Error);
  static size_t shown = 0;
  if (!terminal) return;
  // Spaces over what is left of the line before: no terminal escapes, so
  // that every console shows it alike.
  std::string line = "\r" + std::string(text);
  if (text.size() < shown) line.append(shown - text.size(), ' ');
  if (text.empty()) line += "\r";
  platform::WriteText(OutputStream::Error, line);
  shown = text.size();
}

void PrintWalkProgress(size_t entries) {
  // Often enough to show it moving, seldom enough to cost nothing.
  constexpr size_t kProgressEvery = 250;
  if (entries % kProgressEvery == 0) {
    PrintProgress("walked " + std::to_string(entries) + " entries");
  }
}

}  // namespace veloma::command
