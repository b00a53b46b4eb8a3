// UTF-8 and UTF-16 at the level of one code point, and the UTF-16LE bytes of
// the table files. Plain functions on plain data: nothing here talks to the
// system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veloma {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Either half of a pair: a UTF-16 unit that is no character on its own.
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Four UTF-16 units read as one 64-bit word: the bits that are set when any
// of them is beyond ASCII.
inline constexpr uint64_t kBeyondAscii = 0xFF80FF80FF80FF80u;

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
  if (point < least || point > 0x10FFFF || IsSurrogate(point)) {
    return {kReplacementCharacter, 1};
  }
  return {point, trailing + 1};
}

struct DecodedUnits {
  char32_t point;
  size_t units;  // how many units it took: 2 for a pair, else 1
};

// The code point that starts at `units`, of which `available` (at least one)
// may be read. A surrogate half that is not part of a pair comes back as
// itself, taking one unit: IsSurrogate tells it from a character.
constexpr DecodedUnits DecodeUtf16(const char16_t* units, size_t available) {
  const char16_t first = units[0];
  if (IsHighSurrogate(first) && available > 1 && IsLowSurrogate(units[1])) {
    return {0x10000 + ((char32_t{first} - 0xD800) << 10) + (char32_t{units[1]} - 0xDC00), 2};
  }
  return {first, 1};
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

// UTF-16LE, as the table files hold it: the bytes of units, and the units of
// bytes (an odd last byte does not count).
inline std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline std::u16string Utf16LeUnits(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
}

}  // namespace veloma
