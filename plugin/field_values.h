// The field values behind ContentGetValue and ContentGetValueW.
#pragma once

#include <cstdint>

namespace veloma {

// The 8-bit value path: field 0 and the plain name part only.
int GetValueForPath(const char* fileName, int fieldIndex, void* fieldValue, int maxlen);

// The UTF-16 value path: all five fields.
int GetValueForWidePath(const char16_t* fileName, int fieldIndex, void* fieldValue, int maxlen);

// How fields 0, 1 and 2 pass text through code pages: by the round-trip
// tables, or by the conversions themselves, which the tables stand in for and
// which answer where a table cannot.
enum class RoundTrips { kByTable, kByConversions };

// Field 0's value: 1 when `path` does not come back unchanged from a round
// trip through `codePage`, 0 when it does.
int32_t PathLeavesCodePage(unsigned codePage, const char16_t* path, RoundTrips how);

// Field 1's last step: `text`, of at most 1,024 units, through one round
// trip into the host's buffer of `cap` + 1 units. `textLength`, when known,
// spares counting the text's units.
void DeliverThroughCodePage(unsigned codePage, const char16_t* text, void* fieldValue, int cap,
                            RoundTrips how, int textLength = -1);

// Field 2's last step: `text` through `firstCodePage` back into a working
// text, and that through `secondCodePage` into the host's buffer.
void DeliverThroughCodePages(unsigned firstCodePage, unsigned secondCodePage,
                             const char16_t* text, void* fieldValue, int cap, RoundTrips how,
                             int textLength = -1);

}  // namespace veloma
