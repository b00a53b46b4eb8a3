#include "platform/posix_utf.h"

#include <cstdint>

#include "base/unicode.h"

namespace veloma::platform::posix {

size_t Utf8ToUtf16(const char* text, char16_t* target, size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t written = 0;
  auto put = [&](char16_t unit) {
    if (written + 1 >= capacity) return false;  // keep room for the terminator
    target[written++] = unit;
    return true;
  };
  while (*bytes != 0) {
    // The text is terminated, and its terminator is no continuation byte.
    const DecodedPoint decoded = DecodeUtf8(bytes, SIZE_MAX);
    if (!PutUtf16(decoded.point, put)) return 0;
    bytes += decoded.bytes;
  }
  if (capacity == 0) return 0;
  target[written] = 0;
  return written;
}

bool Utf16ToUtf8(const char16_t* text, char* target, size_t capacity) {
  size_t written = 0;
  auto put = [&](char byte) {
    if (written + 1 >= capacity) return false;  // keep room for the terminator
    target[written++] = byte;
    return true;
  };
  while (*text != 0) {
    // The text is terminated, and its terminator is no low surrogate.
    const DecodedUnits decoded = DecodeUtf16(text, 2);
    if (IsSurrogate(decoded.point) || !PutUtf8(decoded.point, put)) return false;
    text += decoded.units;
  }
  if (capacity == 0) return false;
  target[written] = 0;
  return true;
}

}  // namespace veloma::platform::posix
