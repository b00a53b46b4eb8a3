// How a field's text reaches the host's buffer: as it is (fields 3 and 4),
// or through one or two code pages and back (fields 1 and 2); and whether a
// path survives the ANSI code page (field 0). Every buffer here is fixed in
// size and lives for one call.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace veloma {

// The module's own bounds on a request, which hold however large the host's
// buffer is (the host's bound is `maxlen`, which a field never passes):
// - the working text: a name part of up to 1,024 units (far more than the
//   255 of the longest Windows file name) and its terminator; a longer name
//   is cut there before the pass;
inline constexpr int kWorkUnits = 1025;
inline constexpr int kNameLimit = kWorkUnits - 1;
// - the pass cuts its result to 1,023 units, and so do fields 3 and 4 when
//   the pass writes straight into the host's buffer.
inline constexpr int kPassLimit = 1023;

// Writes at most `limit` units of `text` and a terminator into the host's
// buffer, which may not be aligned for 16-bit units. `length`, when known,
// spares counting the units.
void DeliverText(void* fieldValue, const char16_t* text, int limit, int length = -1);

// How fields 0, 1 and 2 pass text through code pages: by the round-trip
// tables, or by the conversions themselves, which the tables stand in for and
// which answer where a table cannot.
enum class RoundTrips { kByTable, kByConversions };

// Whether the whole path comes back unchanged from `codePage`, however long
// it is, by the conversions themselves.
int32_t PathLeavesByConversions(unsigned codePage, const char16_t* path);

// 1 when a unit of `path` does not come back as itself, 0 when all do, -1
// when one needs the conversions (and none before it changed).
inline int32_t PathLeavesByTable(const platform::RoundTripTable& table, const char16_t* path) {
  for (const char16_t* p = path; *p != 0; ++p) {
    const char16_t back = table.back[*p];
    if (back != *p) return back == 0 ? -1 : 1;
  }
  return 0;
}

// Field 0's value: 1 when `path` does not come back unchanged from a round
// trip through `codePage`, 0 when it does. Inline, as the whole of a
// request for field 0, which is short.
inline int32_t PathLeavesCodePage(unsigned codePage, const char16_t* path, RoundTrips how) {
  if (how == RoundTrips::kByTable) {
    const platform::RoundTripTable* table = platform::RoundTripTableFor(codePage);
    const int32_t answer = table != nullptr ? PathLeavesByTable(*table, path) : -1;
    if (answer >= 0) return answer;
  }
  return PathLeavesByConversions(codePage, path);
}

// Field 1's last step: `text`, of at most 1,024 units, through one round
// trip into the host's buffer of `cap` + 1 units. `textLength`, when known,
// spares counting the text's units.
void DeliverThroughCodePage(unsigned codePage, const char16_t* text, void* fieldValue, int cap,
                            RoundTrips how, int textLength = -1);

// Field 2's last step: `text` through `firstCodePage` back into a working
// text, and that through `secondCodePage` into the host's buffer.
void DeliverThroughCodePages(unsigned firstCodePage, unsigned secondCodePage, const char16_t* text,
                             void* fieldValue, int cap, RoundTrips how, int textLength = -1);

}  // namespace veloma
