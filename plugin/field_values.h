// The field values behind ContentGetValue and ContentGetValueW.
#pragma once

namespace veloma {

// The 8-bit value path: field 0 and the plain name part only.
int GetValueForPath(const char* fileName, int fieldIndex, void* fieldValue, int maxlen);

// The UTF-16 value path: all five fields.
int GetValueForWidePath(const char16_t* fileName, int fieldIndex, void* fieldValue, int maxlen);

}  // namespace veloma
