// Which units are foreign to a code page's script, and the pass that
// replaces them.
#pragma once

#include "tables/char_table.h"
#include "tables/process_tables.h"
#include "tables/sequence_table.h"

namespace veloma {

// True when `unit` lies outside the native script ranges of `codePage`;
// every unit is foreign to a code page without ranges, and to 0.
bool IsForeign(unsigned codePage, char16_t unit);

// Size of the pass's work buffer, terminator included.
inline constexpr int kPassBufferUnits = 2048;

// Rewrites the terminated `text` in place: afterwards it holds at most `limit`
// characters and a terminator (room for `limit` + 1 units is needed).
// `textLength`, when known, is the number of units before the terminator.
// Returns the length of the text afterwards, or -1 when `limit` is negative
// and the text was left alone.
int Transliterate(const ReplacementTables& tables, unsigned codePage, char16_t* text, int limit,
                  int textLength = -1);

// What the pass from a source into a target is asked, by name, so that no
// two of its numbers or texts can change places unnoticed:
// `TransliterateTo(tables, {.codePage = 0, .source = name, ...})`.
struct PassRequest {
  unsigned codePage;
  const char16_t* source;  // terminated, left alone
  // Units before the source's terminator when known; -1 counts them.
  int sourceLength = -1;
  char16_t* target;  // gets at most `limit` characters and a terminator
  int limit;
};

// The pass from `request.source` into `request.target`, which needs room
// for `limit` + 1 units. Returns the length written, or -1 when `limit` is
// negative and nothing was written.
int TransliterateTo(const ReplacementTables& tables, const PassRequest& request);

}  // namespace veloma
