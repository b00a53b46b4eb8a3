// UTF-8 and UTF-16 conversions of the POSIX platform layer: the system's
// paths are UTF-8, the module's UTF-16.
#pragma once

#include <cstddef>

namespace veloma::platform::posix {

// UTF-8 to terminated UTF-16; each byte that does not start a valid sequence
// becomes U+FFFD. Returns the length, or 0 when it does not fit.
size_t Utf8ToUtf16(const char* text, char16_t* target, size_t capacity);

// Terminated UTF-16 to terminated UTF-8. False on a lone surrogate or when it
// does not fit.
bool Utf16ToUtf8(const char16_t* text, char* target, size_t capacity);

}  // namespace veloma::platform::posix
