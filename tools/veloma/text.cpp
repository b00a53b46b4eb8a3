/*
 * Converts text between UTF-8, UTF-16 and file-system paths, measures the terminal columns it
 * takes, and escapes it for JSON or one-line display. UTF-8 conversion and width measurement share
 * one decoder, which yields U+FFFD for malformed input and still moves on by a byte, so their
 * loops end on any input. Paths made of bytes pass to and from UTF-8 unchanged, while wide paths
 * go through the UTF-16 converters. The two escapers look at single bytes and never decode.
 */
#include "tools/veloma/text.h"

#include <cstdio>
#include <iterator>

namespace veloma::command {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, moving `i` past it.
char32_t NextCodePoint(std::string_view text, size_t* i) {
  // Plain char may be signed, so bytes are widened as unsigned before any comparison or shift.
  const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(*i);
  int trailing = 0;
  char32_t point = lead;
  // Smallest code point that needs the sequence's length. Anything below it is an overlong form:
  // E0 80 AF decodes to 0x2F, under 0x800, and is rejected.
  char32_t least = 0;
  if (lead < 0x80) {
    ++*i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3, point = lead & 0x07, least = 0x10000;
  } else {
    ++*i;
    return kReplacement;
  }
  // `*i + trailing` is the index of the sequence's last byte, so a sequence cut off by the end of
  // the text is caught before any read past it.
  if (*i + trailing >= text.size()) {
    ++*i;
    return kReplacement;
  }
  for (int k = 1; k <= trailing; ++k) {
    if ((byte(*i + k) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: E2
      // 41 gives U+FFFD and then 'A'.
      ++*i;
      return kReplacement;
    }
    point = point << 6 | (byte(*i + k) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++*i;
    return kReplacement;
  }
  *i += trailing + 1;
  return point;
}

// Expects a code point up to 0x10FFFF that is no surrogate; the caller replaces lone surrogates
// beforehand.
void AppendUtf8(std::string* out, char32_t point) {
  if (point < 0x80) {
    *out += static_cast<char>(point);
  } else if (point < 0x800) {
    *out += static_cast<char>(0xC0 | point >> 6);
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out += static_cast<char>(0xE0 | point >> 12);
    *out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | point >> 18);
    *out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

struct Range {
  char32_t first;
  char32_t last;
};

// East Asian Wide and Fullwidth blocks.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks, joiners and other characters that take no column.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Binary search over inclusive ranges, so a table must stay sorted and free of overlaps when
// entries are added.
template <size_t N>
bool InRanges(const Range (&ranges)[N], char32_t point) {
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
    char32_t point = NextCodePoint(text, &i);
    if (point >= 0x10000) {
      // The 20 bits left after the subtraction are split in two halves of ten: U+1F600 leaves
      // 0xF600, which gives D83D and DE00.
      point -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (point >> 10));
      out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    } else {
      out += static_cast<char16_t>(point);
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t point = text[i];
    // A high surrogate counts only with a low one right after it; the pair is consumed together. A
    // surrogate on its own falls to the next branch and becomes U+FFFD.
    if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (point >= 0xD800 && point <= 0xDFFF) {
      point = kReplacement;
    }
    AppendUtf8(&out, point);
  }
  return out;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  if (std::filesystem::path::preferred_separator == '/') return std::filesystem::path(text);
  const std::u16string wide = Utf16FromUtf8(text);
  // Copies unit for unit, so each wchar_t holds one UTF-16 unit and surrogate pairs stay pairs.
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

// Fills `text` in either case; false means it does not stand for the path exactly. A byte FF, for
// example, becomes U+FFFD, which converts back to EF BF BD. Wide paths are copied unit by unit and
// always return true.
bool PathToUtf16(const std::filesystem::path& path, std::u16string* text) {
  if constexpr (sizeof(std::filesystem::path::value_type) == 1) {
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
    // Zero width has to be tested before wide, because the tables overlap: U+3099 lies in both and
    // must add nothing. Control characters add nothing either. An 'e', U+0301 and U+4E2D together
    // measure 1 + 0 + 2 = 3.
    if (point < 0x20 || (point >= 0x7F && point < 0xA0) || InRanges(kZeroWidth, point)) continue;
    width += InRanges(kWide, point) ? 2 : 1;
  }
  return width;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // With a signed char, bytes from 0x80 up would be negative and pass for control characters
    // below; unsigned, they reach the output untouched, which keeps multi-byte sequences whole.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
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

// Makes ASCII control characters visible, DEL included, so the text cannot break its line: an ESC
// byte becomes the four characters \x1B. Bytes from 0x80 up are kept as they are.
std::string OneLine(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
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
