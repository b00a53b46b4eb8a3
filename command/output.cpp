#include "command/output.h"

#include <algorithm>
#include <cstdint>

#include "command/text.h"
#include "platform/program.h"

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

std::string AlignedTable(const std::vector<std::vector<std::string>>& rows, size_t firstCount) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      const bool last = i + 1 == row.size();
      const std::string pad(widths[i] - DisplayWidth(row[i]), ' ');
      out += i >= firstCount ? pad + row[i] : row[i] + (last ? "" : pad);
      if (!last) out += "  ";
    }
    out += "\n";
  }
  return out;
}

void PrintWalkProgress(size_t entries) {
  // Often enough to show it moving, seldom enough to cost nothing.
  constexpr size_t kProgressEvery = 250;
  if (entries % kProgressEvery == 0) {
    PrintProgress("walked " + std::to_string(entries) + " entries");
  }
}

}  // namespace veloma::command
