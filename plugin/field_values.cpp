// The values of the five fields. Every buffer here is fixed in size and
// lives for one call.
#include "plugin/field_values.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "plugin/field_catalogue.h"
#include "tables/char_table.h"
#include "tables/copy_limited.h"
#include "tables/sequence_table.h"
#include "translit/transliterate.h"

namespace veloma {

namespace {

constexpr int kWorkUnits = 1025;          // the working text: 1,024 characters and a terminator
constexpr int kNameLimit = kWorkUnits - 1;
constexpr int kPassLimit = 1023;
constexpr int kByteBufferSize = 2048;
constexpr int kConversionBytes = 2047;    // what a conversion may use of the byte buffer
constexpr int kBackUnits = kConversionBytes + 1;  // a byte never gives more than one unit back
// Field 0 converts the path in pieces that fit the byte buffer even at three
// bytes a unit (a UTF-8 code page).
constexpr int kPieceUnits = kConversionBytes / 3;

constexpr int kIntegerSize = 4;
constexpr int kSmallestTextBuffer = 2;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Cutting after `units` units would not split a surrogate pair.
bool IsCleanCut(const char16_t* text, size_t units) {
  return units == 0 || !IsHighSurrogate(text[units - 1]) || !IsLowSurrogate(text[units]);
}

// The part after the last separator; `*end`, when given, gets the path's
// terminator.
const char16_t* NamePart(const char16_t* path, const char16_t** end = nullptr) {
  const char16_t separator = platform::PathSeparator();
  const char16_t* name = path;
  const char16_t* p = path;
  for (; *p != 0; ++p) {
    if (*p == separator) name = p + 1;
  }
  if (end != nullptr) *end = p;
  return name;
}

// The name part of an 8-bit path, which is in the ANSI code page: the second
// byte of a double-byte character may have the separator's value (0x5C under
// 932, 936, 949 and 950) and is no separator.
const char* NamePartOfAnsiPath(const char* path) {
  const unsigned codePage = platform::AnsiCodePage();
  const char separator = static_cast<char>(platform::PathSeparator());
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == separator) {
      name = p + 1;
    } else if (p[1] != 0 && platform::IsLeadByte(codePage, static_cast<unsigned char>(*p))) {
      ++p;
    }
  }
  return name;
}

void WriteInteger(void* fieldValue, int32_t value) {
  std::memcpy(fieldValue, &value, sizeof value);
}

// Writes at most `limit` units of `text` and a terminator into the host's
// buffer, which may not be aligned for 16-bit units. `length`, when known,
// spares counting the units.
void DeliverText(void* fieldValue, const char16_t* text, int limit, int length = -1) {
  if (limit < 0) return;
  size_t units = 0;
  if (length >= 0) {
    units = static_cast<size_t>(length < limit ? length : limit);
  } else {
    while (units < static_cast<size_t>(limit) && text[units] != 0) ++units;
  }
  static constexpr char16_t kTerminator = 0;
  auto* bytes = static_cast<unsigned char*>(fieldValue);
  std::memcpy(bytes, text, units * sizeof(char16_t));
  std::memcpy(bytes + units * sizeof(char16_t), &kTerminator, sizeof kTerminator);
}

// Converts the longest prefix of `text` that fits the byte buffer, never
// splitting a surrogate pair; the bytes are terminated.
void ToCodePage(unsigned codePage, const char16_t* text, char (&bytes)[kByteBufferSize]) {
  if (platform::WideToCodePage(codePage, text, -1, bytes, kConversionBytes) > 0) return;
  // Too long for the buffer: find how many units fit, keeping room for the
  // terminator. The sizes only grow with the prefix.
  size_t low = 0;
  size_t high = std::char_traits<char16_t>::length(text);
  while (low < high) {
    size_t middle = low + (high - low + 1) / 2;
    int needed = platform::WideToCodePage(codePage, text, static_cast<int>(middle), nullptr, 0);
    if (needed > 0 && needed < kConversionBytes) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  if (!IsCleanCut(text, low)) --low;
  int written = low == 0 ? 0
                         : platform::WideToCodePage(codePage, text, static_cast<int>(low), bytes,
                                                    kConversionBytes - 1);
  bytes[written > 0 ? written : 0] = 0;
}

// One round trip of `text` through `codePage`, delivering the longest prefix
// that fits `capacity` units, terminator included (at least the terminator).
void RoundTrip(unsigned codePage, const char16_t* text, char16_t* back, int capacity) {
  char bytes[kByteBufferSize];
  ToCodePage(codePage, text, bytes);
  char16_t converted[kBackUnits];
  if (platform::CodePageToWide(codePage, bytes, -1, converted, kBackUnits) == 0) converted[0] = 0;
  CopyLimitedW(back, converted, capacity > 0 ? capacity - 1 : 0);
}

// "HasUnicode": whether the whole path comes back unchanged from the ANSI
// code page, however long it is.
int32_t PathLeavesAnsiCodePage(const char16_t* path) {
  const unsigned codePage = platform::AnsiCodePage();
  size_t remaining = std::char_traits<char16_t>::length(path);
  const char16_t* piece = path;
  while (remaining > 0) {
    size_t units = remaining < static_cast<size_t>(kPieceUnits) ? remaining : kPieceUnits;
    if (units < remaining && !IsCleanCut(piece, units)) --units;
    char bytes[kByteBufferSize];
    int byteCount =
        platform::WideToCodePage(codePage, piece, static_cast<int>(units), bytes, kConversionBytes);
    if (byteCount <= 0) return 1;
    char16_t back[kBackUnits];
    int backUnits = platform::CodePageToWide(codePage, bytes, byteCount, back, kBackUnits);
    if (backUnits != static_cast<int>(units) ||
        std::memcmp(back, piece, units * sizeof(char16_t)) != 0) {
      return 1;
    }
    piece += units;
    remaining -= units;
  }
  return 0;
}

}  // namespace

int GetValueForPath(const char* fileName, int fieldIndex, void* fieldValue, int maxlen) {
  if (std::strlen(fileName) <= 3) return kFileError;
  switch (fieldIndex) {
    case 0:
      if (maxlen < kIntegerSize) return kFileError;
      WriteInteger(fieldValue, 0);
      return kTypeBoolean;
    case 1:
      if (maxlen < 1) return kFileError;
      CopyLimited(static_cast<char*>(fieldValue), NamePartOfAnsiPath(fileName), maxlen - 1);
      return kTypeString;
    default:
      return kNoSuchField;
  }
}

int GetValueForWidePath(const char16_t* fileName, int fieldIndex, void* fieldValue, int maxlen) {
  if (fileName[0] == 0 || fileName[1] == 0 || fileName[2] == 0 || fileName[3] == 0) {
    return kFileError;
  }
  if (fieldIndex == 0) {
    if (maxlen < kIntegerSize) return kFileError;
    WriteInteger(fieldValue, PathLeavesAnsiCodePage(fileName));
    return kTypeBoolean;
  }
  if (fieldIndex < 1 || fieldIndex >= kFieldCount) return kNoSuchField;
  if (maxlen < kSmallestTextBuffer) return kFileError;
  const int cap = maxlen / 2 - 1;

  // The working text: the name, cut to kNameLimit units, transliterated.
  char16_t work[kWorkUnits];
  const char16_t* end = nullptr;
  const char16_t* name = NamePart(fileName, &end);
  const bool cut = end - name > kNameLimit;
  int length = cut ? kNameLimit : static_cast<int>(end - name);

  const bool replaceNativeToo = fieldIndex == 2 || fieldIndex == 4;
  const unsigned ansiCodePage = platform::AnsiCodePage();
  const unsigned passCodePage = replaceNativeToo ? 0 : ansiCodePage;
  LoadSequenceTable();
  const bool haveChars = LoadCharTable() == 1;
  if (haveChars && !cut) {
    // The whole name is the pass's input: straight from the host's path.
    length = TransliterateTo(passCodePage, name, work, kPassLimit);
  } else {
    std::memcpy(work, name, static_cast<size_t>(length) * sizeof(char16_t));
    work[length] = 0;
    if (haveChars) length = Transliterate(passCodePage, work, kPassLimit);
  }

  // Fields 1 and 2 hand the conversion `cap` units, terminator included.
  char16_t result[kWorkUnits];
  const int resultCapacity = cap < kWorkUnits ? cap : kWorkUnits;
  switch (fieldIndex) {
    case 1:
      RoundTrip(ansiCodePage, work, result, resultCapacity);
      DeliverText(fieldValue, result, cap > 0 ? cap - 1 : 0);
      break;
    case 2: {
      RoundTrip(ansiCodePage, work, work, kPassLimit);
      const unsigned secondCodePage = ansiCodePage == 1251 ? 1250 : 1251;
      RoundTrip(secondCodePage, work, result, resultCapacity);
      DeliverText(fieldValue, result, cap > 0 ? cap - 1 : 0);
      break;
    }
    default:
      DeliverText(fieldValue, work, cap, length);
      break;
  }
  return kTypeWideString;
}

}  // namespace veloma
