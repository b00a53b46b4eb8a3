// Which units are foreign to a code page's script, and the pass that
// replaces them.
#pragma once

#include "tables/char_table.h"
#include "tables/sequence_table.h"

namespace veloma {

// True when `unit` lies outside the native script ranges of `codePage`;
// every unit is foreign to a code page without ranges, and to 0.
bool IsForeign(unsigned codePage, char16_t unit);

// The tables a pass consults; `sequences` may be nullptr.
struct ReplacementTables {
  const CharTable* chars;
  const SequenceTable* sequences;
};

// Size of the pass's work buffer, terminator included.
inline constexpr int kPassBufferUnits = 2048;

// Rewrites the terminated `text` in place: afterwards it holds at most `limit`
// characters and a terminator (room for `limit` + 1 units is needed).
// `textLength`, when known, is the number of units before the terminator.
// Returns the length of the text afterwards, or -1 when `limit` is negative
// and the text was left alone.
int TransliterateWith(const ReplacementTables& tables, unsigned codePage, char16_t* text,
                      int limit, int textLength = -1);

// The same pass from `source` (terminated, left alone) into `target`, which
// gets at most `limit` characters and a terminator (room for `limit` + 1
// units is needed). `sourceLength`, when known, is the number of units
// before the terminator; it spares counting them. Returns the length
// written, or -1 when `limit` is negative and nothing was written.
int TransliterateTo(const ReplacementTables& tables, unsigned codePage, const char16_t* source,
                    char16_t* target, int limit, int sourceLength = -1);

// The pass over the process-wide tables (the sequence table only when
// loaded). Their load must have been attempted.
int Transliterate(unsigned codePage, char16_t* text, int limit, int textLength = -1);
int TransliterateTo(unsigned codePage, const char16_t* source, char16_t* target, int limit,
                    int sourceLength = -1);

}  // namespace veloma
