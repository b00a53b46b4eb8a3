#include "platform/posix_utf.h"

namespace veloma::platform::posix {

namespace {

constexpr char16_t kReplacementCharacter = u'\xFFFD';

}  // namespace

size_t Utf8ToUtf16(const char* text, char16_t* target, size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t written = 0;
  auto put = [&](char16_t unit) {
    if (written + 1 >= capacity) return false;  // keep room for the terminator
    target[written++] = unit;
    return true;
  };
  while (*bytes != 0) {
    const unsigned char lead = *bytes;
    int trailing = 0;
    char32_t point = lead;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3, point = lead & 0x07, least = 0x10000;
    } else if (lead >= 0x80) {
      trailing = -1;
    }
    bool valid = trailing >= 0;
    for (int i = 1; valid && i <= trailing; ++i) {
      if ((bytes[i] & 0xC0) != 0x80) {
        valid = false;  // also stops at the terminator
      } else {
        point = point << 6 | (bytes[i] & 0x3F);
      }
    }
    if (valid && (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      if (!put(kReplacementCharacter)) return 0;
      ++bytes;
      continue;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      if (!put(static_cast<char16_t>(0xD800 + (point >> 10))) ||
          !put(static_cast<char16_t>(0xDC00 + (point & 0x3FF)))) {
        return 0;
      }
    } else if (!put(static_cast<char16_t>(point))) {
      return 0;
    }
    bytes += trailing + 1;
  }
  if (capacity == 0) return 0;
  target[written] = 0;
  return written;
}

bool Utf16ToUtf8(const char16_t* text, char* target, size_t capacity) {
  size_t written = 0;
  auto put = [&](char32_t byte) {
    if (written + 1 >= capacity) return false;
    target[written++] = static_cast<char>(byte);
    return true;
  };
  for (; *text != 0; ++text) {
    char32_t point = *text;
    if (point >= 0xD800 && point <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
      point = 0x10000 + ((point - 0xD800) << 10) + (text[1] - 0xDC00);
      ++text;
    } else if (point >= 0xD800 && point <= 0xDFFF) {
      return false;
    }
    bool fits;
    if (point < 0x80) {
      fits = put(point);
    } else if (point < 0x800) {
      fits = put(0xC0 | point >> 6) && put(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      fits = put(0xE0 | point >> 12) && put(0x80 | (point >> 6 & 0x3F)) &&
             put(0x80 | (point & 0x3F));
    } else {
      fits = put(0xF0 | point >> 18) && put(0x80 | (point >> 12 & 0x3F)) &&
             put(0x80 | (point >> 6 & 0x3F)) && put(0x80 | (point & 0x3F));
    }
    if (!fits) return false;
  }
  if (capacity == 0) return false;
  target[written] = 0;
  return true;
}

}  // namespace veloma::platform::posix
