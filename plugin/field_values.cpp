// The values of the five fields. Every buffer here is fixed in size and
// lives for one call.
#include "plugin/field_values.h"

#include <cstdint>
#include <cstring>

#include "base/copy_limited.h"
#include "platform/platform.h"
#include "plugin/host_interface.h"
#include "plugin/name_part.h"
#include "plugin/round_trips.h"
#include "tables/process_tables.h"
#include "translit/transliterate.h"

namespace veloma {

namespace {

constexpr int kIntegerSize = 4;
constexpr int kSmallestTextBuffer = 2;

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

// Whether the pass may write into the host's buffer itself: aligned for
// units, and apart from the name it reads.
bool CanTakeUnits(const void* fieldValue, int maxlen, const char16_t* name, const char16_t* end) {
  const auto start = reinterpret_cast<uintptr_t>(fieldValue);
  return start % alignof(char16_t) == 0 &&
         (start + static_cast<uintptr_t>(maxlen) <= reinterpret_cast<uintptr_t>(name) ||
          start >= reinterpret_cast<uintptr_t>(end + 1));
}

// The last step of fields 1 to 4: the working text into the host's buffer,
// through the code pages the field asks for.
inline void DeliverWorkingText(int fieldIndex, unsigned ansiCodePage, const char16_t* work,
                               int length, void* fieldValue, int cap) {
  switch (fieldIndex) {
    case kNameNoUnicode:
      DeliverThroughCodePage(ansiCodePage, work, fieldValue, cap, RoundTrips::kByTable, length);
      break;
    case kNameReplaceNoEnglish:
      DeliverThroughCodePages(ansiCodePage, SecondCodePageOf(ansiCodePage), work, fieldValue, cap,
                              RoundTrips::kByTable, length);
      break;
    default:
      DeliverText(fieldValue, work, cap, length);
      break;
  }
}

}  // namespace

int GetValueForPath(const char* fileName, int fieldIndex, void* fieldValue, int maxlen) {
  if (std::strlen(fileName) <= 3) return kFileError;
  switch (fieldIndex) {
    case kHasUnicode:
      if (maxlen < kIntegerSize) return kFileError;
      WriteInteger(fieldValue, 0);
      return kTypeBoolean;
    case kNameNoUnicode:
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
  if (fieldIndex == kHasUnicode) {
    if (maxlen < kIntegerSize) return kFileError;
    WriteInteger(fieldValue,
                 PathLeavesCodePage(platform::AnsiCodePage(), fileName, RoundTrips::kByTable));
    return kTypeBoolean;
  }
  if (fieldIndex < kNameNoUnicode || fieldIndex >= kFieldCount) return kNoSuchField;
  if (maxlen < kSmallestTextBuffer) return kFileError;
  const int cap = maxlen / 2 - 1;

  // The working text: the name, cut to kNameLimit units, transliterated.
  char16_t work[kWorkUnits];
  const PathParts parts = FindNamePart(fileName, platform::PathSeparator());
  const char16_t* const name = parts.name;
  const char16_t* const end = parts.end;
  const bool cut = end - name > kNameLimit;
  int length = cut ? kNameLimit : static_cast<int>(end - name);

  const unsigned ansiCodePage = platform::AnsiCodePage();
  const unsigned passCodePage = ReplacesNativeLetters(fieldIndex) ? 0 : ansiCodePage;
  const ReplacementTables tables = LoadProcessTables();
  const bool haveChars = tables.chars != nullptr;
  if (haveChars && !cut && KeepsUnicode(fieldIndex) &&
      CanTakeUnits(fieldValue, maxlen, name, end)) {
    // The pass stops at the host's capacity with the first units of its
    // whole result, which is what copying its result would deliver.
    TransliterateTo(tables, {.codePage = passCodePage,
                             .source = name,
                             .sourceLength = length,
                             .target = static_cast<char16_t*>(fieldValue),
                             .limit = cap < kPassLimit ? cap : kPassLimit});
    return kTypeWideString;
  }
  if (haveChars && !cut) {
    // The whole name is the pass's input: straight from the host's path.
    length = TransliterateTo(tables, {.codePage = passCodePage,
                                      .source = name,
                                      .sourceLength = length,
                                      .target = work,
                                      .limit = kPassLimit});
  } else {
    std::memcpy(work, name, static_cast<size_t>(length) * sizeof(char16_t));
    work[length] = 0;
    if (haveChars) length = Transliterate(tables, passCodePage, work, kPassLimit, length);
  }

  DeliverWorkingText(fieldIndex, ansiCodePage, work, length, fieldValue, cap);
  return kTypeWideString;
}

}  // namespace veloma
