/*
 * Converts between UTF-8, UTF-16 and file system paths, and fits UTF-8 text for terminal columns,
 * JSON and single-line output. UTF-8 is decoded through one helper that moves the caller's index,
 * which is why the loops over code points have no increment of their own. The path functions go by
 * the platform: one-byte paths keep their bytes, wide ones are copied unit by unit. The two
 * escaping functions work on bytes instead, since what they escape is ASCII and never occurs
 * inside a multi-byte UTF-8 sequence.
 */
#include "command/text.h"

#include <cstdio>
#include <iterator>

#include "base/unicode.h"
#include "command/display_width_table.h"

namespace veloma::command {

namespace {

// Decodes one code point at `i`, moving `i` past it.
char32_t NextCodePoint(std::string_view text, size_t* i) {
  // `*i` must be below the text's size; the callers' loops end only because each decoding consumes
  // at least one byte.
  const DecodedPoint decoded =
      DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()) + *i, text.size() - *i);
  *i += decoded.bytes;
  return decoded.point;
}

void AppendUtf8(std::string* out, char32_t point) {
  PutUtf8(point, [out](char byte) {
    *out += byte;
    return true;
  });
}

// Binary search, so the ranges must be sorted and must not overlap; both ends of a range belong to
// it. With five ranges and a point between the fourth and the fifth, the middles tried are 2, 4
// and 3, then `low` and `high` meet at 4 and the answer is false.
template <size_t N>
bool InRanges(const CodePointRange (&ranges)[N], char32_t point) {
  size_t low = 0;
  size_t high = N;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (point < ranges[middle].first) {
      high = middle;
    } else if (point > ranges[middle].last) {
      low = middle + 1;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    PutUtf16(NextCodePoint(text, &i), [&out](char16_t unit) {
      out += unit;
      return true;
    });
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const DecodedUnits decoded = DecodeUtf16(text.data() + i, text.size() - i);
    i += decoded.units;
    // A surrogate left after decoding had no partner, and UTF-8 has no valid form for it.
    AppendUtf8(&out, IsSurrogate(decoded.point) ? kReplacementCharacter : decoded.point);
  }
  return out;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  // POSIX paths are plain bytes and are taken unchanged. Windows would read a narrow string in its
  // ANSI code page, hence the detour through UTF-16, whose units fit its 16-bit wchar_t one to
  // one.
  if (std::filesystem::path::preferred_separator == '/') return std::filesystem::path(text);
  const std::u16string wide = Utf16FromUtf8(text);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  if constexpr (sizeof(std::filesystem::path::value_type) == 1) {
    return path.string();
  } else {
    const std::wstring wide = path.wstring();
    return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
  }
}

bool PathToUtf16(const std::filesystem::path& path, std::u16string* text) {
  if constexpr (sizeof(std::filesystem::path::value_type) == 1) {
    // A byte FF, for example, becomes U+FFFD and returns as EF BF BD, so the comparison fails;
    // `*text` is set even then.
    const std::string bytes = path.string();
    *text = Utf16FromUtf8(bytes);
    // A name that is not UTF-8 would not come back as itself.
    return Utf8FromUtf16(*text) == bytes;
  } else {
    const std::wstring wide = path.wstring();
    *text = std::u16string(wide.begin(), wide.end());
    return true;
  }
}

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t point = NextCodePoint(utf8, &i);
    // Control characters take no column. The zero-width test comes before the wide one, so a point
    // in both tables counts 0.
    if (point < 0x20 || (point >= 0x7F && point < 0xA0) || InRanges(kZeroWidthCharacters, point)) {
      continue;
    }
    width += InRanges(kWideCharacters, point) ? 2 : 1;
  }
  return width;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below 0x20; the unsigned copy keeps them out of the escapes.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string OneLine(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // DEL is escaped here, though JSON lets it stand raw; byte 1B comes out as \x1B.
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace veloma::command
