// Finding the name part of a path: the units after its last separator.
#pragma once

namespace veloma {

struct PathParts {
  const char16_t* name;  // after the last separator, or the path itself
  const char16_t* end;   // the path's terminator
};

// Eight units at a time where the path is aligned for units. The scan reads
// whole aligned blocks of 16 bytes, as a string length of the C library
// does: such a block never reaches into another page, and its units outside
// the path are never looked at for the answer.
PathParts FindNamePart(const char16_t* path, char16_t separator);

// The same answer one unit at a time.
PathParts FindNamePartByUnits(const char16_t* path, char16_t separator);

}  // namespace veloma
