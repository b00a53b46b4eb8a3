// What the readers of both table files share: the line ends, and the limits
// of the sequence table's format, how much of a key and of a replacement
// the reader takes. The generator (tools/tablegen, text.py) reads the three
// numbers from this file, so they are written once.
#pragma once

#include <cstddef>

namespace veloma {

// A key is the run of units before "="; a single unit is the character
// table's, so a shorter key ends the reading.
inline constexpr size_t kSequenceKeyMinUnits = 2;
// Units of a longer key beyond these are not part of the run.
inline constexpr size_t kSequenceKeyUnits = 4;
// A longer replacement is cut to this many units.
inline constexpr size_t kSequenceReplacementUnits = 7;

// CR and LF each end a line; the sequence table's lines end in both.
constexpr bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// A line end or the terminator; one comparison for the units of a line.
constexpr bool EndsLine(char16_t unit) { return unit <= u'\r' && (unit == 0 || IsLineEnd(unit)); }

}  // namespace veloma
