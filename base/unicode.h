// UTF-8 and UTF-16 at the level of one code point, for the conversions of
// the POSIX platform layer and of the command. Plain functions on plain
// data: nothing here talks to the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veloma::platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedPoint {
  char32_t point;
  size_t bytes;  // how many bytes it took: 1 for a replacement
};

// The code point that starts at `bytes`, of which `available` may be read
// (a terminated text may say more: a terminator is no continuation byte).
// A byte that does not start a valid, shortest sequence of a scalar value
// is U+FFFD on its own.
constexpr DecodedPoint DecodeUtf8(const unsigned char* bytes, size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1};
  size_t trailing = 0;
  char32_t point = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3, point = lead & 0x07, least = 0x10000;
  } else {
    return {kReplacementCharacter, 1};
  }
  if (trailing >= available) return {kReplacementCharacter, 1};
  for (size_t i = 1; i <= trailing; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return {kReplacementCharacter, 1};
    point = point << 6 | (bytes[i] & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return {kReplacementCharacter, 1};
  }
  return {point, trailing + 1};
}

// Calls `put(unit)` for the UTF-16 units of `point` (one, or a surrogate
// pair); false as soon as `put` returns false.
template <typename Put>
constexpr bool PutUtf16(char32_t point, Put put) {
  if (point < 0x10000) return put(static_cast<char16_t>(point));
  point -= 0x10000;
  return put(static_cast<char16_t>(0xD800 + (point >> 10))) &&
         put(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
}

// Calls `put(byte)` for the UTF-8 bytes of `point`; false as soon as `put`
// returns false.
template <typename Put>
constexpr bool PutUtf8(char32_t point, Put put) {
  const auto byte = [](char32_t value) { return static_cast<char>(value); };
  if (point < 0x80) return put(byte(point));
  if (point < 0x800) return put(byte(0xC0 | point >> 6)) && put(byte(0x80 | (point & 0x3F)));
  if (point < 0x10000) {
    return put(byte(0xE0 | point >> 12)) && put(byte(0x80 | (point >> 6 & 0x3F))) &&
           put(byte(0x80 | (point & 0x3F)));
  }
  return put(byte(0xF0 | point >> 18)) && put(byte(0x80 | (point >> 12 & 0x3F))) &&
         put(byte(0x80 | (point >> 6 & 0x3F))) && put(byte(0x80 | (point & 0x3F)));
}

// The bytes of UTF-16LE text, as the table files hold it.
inline std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace veloma::platform
