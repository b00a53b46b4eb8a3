// The values of the five fields. Every buffer here is fixed in size and
// lives for one call.
#include "plugin/field_values.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "base/copy_limited.h"
#include "base/unicode.h"
#include "platform/platform.h"
#include "plugin/host_interface.h"
#include "plugin/name_part.h"
#include "tables/char_table.h"
#include "tables/sequence_table.h"
#include "translit/transliterate.h"

namespace veloma {

namespace {

// The module's own bounds on a request, which hold however large the host's
// buffer is (the host's bound is `maxlen`, which a field never passes):
// - the working text: a name part of up to 1,024 units (far more than the
//   255 of the longest Windows file name) and its terminator; a longer name
//   is cut there before the pass;
constexpr int kWorkUnits = 1025;
constexpr int kNameLimit = kWorkUnits - 1;
// - the pass cuts its result to 1,023 units, and so do fields 3 and 4 when
//   the pass writes straight into the host's buffer;
constexpr int kPassLimit = 1023;
// - field 2's first round trip goes back into the working text with room
//   for kPassLimit units, its terminator included, so one fewer.
constexpr size_t kFirstTripUnits = kPassLimit - 1;
constexpr int kByteBufferSize = 2048;
constexpr int kConversionBytes = 2047;    // what a conversion may use of the byte buffer
constexpr int kBackUnits = kConversionBytes + 1;  // a byte never gives more than one unit back
// Field 0 converts the path in pieces that fit the byte buffer even at three
// bytes a unit (a UTF-8 code page).
constexpr int kPieceUnits = kConversionBytes / 3;

constexpr int kIntegerSize = 4;
constexpr int kSmallestTextBuffer = 2;


// Cutting after `units` units would not split a surrogate pair.
bool IsCleanCut(const char16_t* text, size_t units) {
  return units == 0 || !IsHighSurrogate(text[units - 1]) || !IsLowSurrogate(text[units]);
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

// Whether the pass may write into the host's buffer itself: aligned for
// units, and apart from the name it reads.
bool CanTakeUnits(const void* fieldValue, int maxlen, const char16_t* name, const char16_t* end) {
  const auto start = reinterpret_cast<uintptr_t>(fieldValue);
  return start % alignof(char16_t) == 0 &&
         (start + static_cast<uintptr_t>(maxlen) <= reinterpret_cast<uintptr_t>(name) ||
          start >= reinterpret_cast<uintptr_t>(end + 1));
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

// Whether the whole path comes back unchanged from `codePage`, however long
// it is, by the conversions themselves.
int32_t PathLeavesByConversions(unsigned codePage, const char16_t* path) {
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

// --- The same answers from the round-trip tables, in one pass ---

// A text's bytes in a conversion, its terminator aside.
constexpr size_t kTextBytes = kConversionBytes - 1;

// Units of the host's buffer, which may not be aligned for them.
void StoreUnit(unsigned char* out, size_t index, char16_t unit) {
  std::memcpy(out + index * sizeof(char16_t), &unit, sizeof unit);
}

// The units of a text that surely fit the bytes of a conversion:
// kTextBytes / table.mostBytes, with no division on the request path, where
// a division costs more than the rest of a short name's round trip.
size_t UnitsWithoutCounting(const platform::RoundTripTable& table) {
  static constexpr size_t kByWidth[] = {0, kTextBytes, kTextBytes / 2, kTextBytes / 3,
                                        kTextBytes / 4};
  const size_t width = table.mostBytes;
  return width < std::size(kByWidth) ? kByWidth[width] : kTextBytes / width;
}

size_t BytesOf(const platform::RoundTripTable& table, const char16_t* text, size_t units) {
  size_t bytes = 0;
  for (size_t i = 0; i < units; ++i) bytes += table.bytes[text[i]];
  return bytes;
}

size_t BytesAfter(const platform::RoundTripTable& first, const platform::RoundTripTable& second,
                  const char16_t* text, size_t units) {
  size_t bytes = 0;
  for (size_t i = 0; i < units; ++i) bytes += second.bytes[first.back[text[i]]];
  return bytes;
}

// 1 when a unit of `path` does not come back as itself, 0 when all do, -1
// when one needs the conversions (and none before it changed).
int32_t PathLeavesByTable(const platform::RoundTripTable& table, const char16_t* path) {
  for (const char16_t* p = path; *p != 0; ++p) {
    const char16_t back = table.back[*p];
    if (back != *p) return back == 0 ? -1 : 1;
  }
  return 0;
}

// Units [i, i + 4) of a text into the host's buffer, each as `back` gives
// it (0 where it needs the conversions), or four ASCII units at once where
// every table on the way keeps ASCII; false when a unit needs the
// conversions. The four must lie before the text's terminator.
template <typename Back>
bool DeliverFour(const char16_t* text, size_t i, bool keepsAscii, unsigned char* out,
                 Back back) {
  uint64_t four;
  std::memcpy(&four, text + i, sizeof four);
  if ((four & kBeyondAscii) == 0 && keepsAscii) {
    std::memcpy(out + i * sizeof(char16_t), &four, sizeof four);
    return true;
  }
  for (size_t k = i; k < i + 4; ++k) {
    const char16_t unit = back(text[k]);
    if (unit == 0) return false;
    StoreUnit(out, k, unit);
  }
  return true;
}

// A text of at least four units that the limit and the byte buffer leave
// whole, four units a step: where its length is no multiple of four the
// last step overlaps the one before, whose units come out the same again.
// No step then ends on the text's terminator or its length.
template <typename Step>
bool DeliverWhole(size_t length, unsigned char* out, Step step) {
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    if (!step(i)) return false;
  }
  if (i < length && !step(length - 4)) return false;
  StoreUnit(out, length, 0);
  return true;
}

// The round trips of fields 1 and 2 from their tables, one or two, in one
// pass: the longest prefix that the conversions of 2,047 bytes hold, bytes
// counted only from the unit on where a text could need more, the cut never
// between the halves of a pair. Each unit goes through the tables straight
// into the host's buffer, at most `limit` of them and a terminator. Field
// 2's first trip also cuts at kFirstTripUnits, and then the second trip's
// cut follows. False, with the buffer written in part, when a unit needs
// the conversions. With one trip `second` is not read; the two are one
// template so that each keeps the loop it had alone.
template <int Trips>
bool DeliverByTables(const platform::RoundTripTable& first,
                     const platform::RoundTripTable& second, const char16_t* text,
                     size_t length, unsigned char* out, size_t limit) {
  static_assert(Trips == 1 || Trips == 2);
  constexpr bool kTwo = Trips == 2;
  const size_t countFirstFrom = UnitsWithoutCounting(first);
  size_t countSecondFrom = 0;
  // Most texts end before any count or limit matters.
  size_t plainEnd = limit;
  if constexpr (kTwo) {
    countSecondFrom = UnitsWithoutCounting(second);
    if (kFirstTripUnits < plainEnd) plainEnd = kFirstTripUnits;
  }
  if (countFirstFrom < plainEnd) plainEnd = countFirstFrom;
  if constexpr (kTwo) {
    if (countSecondFrom < plainEnd) plainEnd = countSecondFrom;
  }
  if (length >= 4 && length <= plainEnd) {
    if constexpr (kTwo) {
      // back[0] is 0 in every table, so a unit the first trip cannot take is
      // one the second cannot either.
      return DeliverWhole(length, out, [&](size_t i) {
        return DeliverFour(text, i, first.keepsAscii && second.keepsAscii, out,
                           [&](char16_t unit) { return second.back[first.back[unit]]; });
      });
    } else {
      return DeliverWhole(length, out, [&](size_t i) {
        return DeliverFour(text, i, first.keepsAscii, out,
                           [&](char16_t unit) { return first.back[unit]; });
      });
    }
  }
  // The unit before, after the first round trip: a pair the first trip
  // keeps may still be cut by the second one's bytes.
  [[maybe_unused]] char16_t previous = 0;
  size_t i = 0;
  for (; i < plainEnd; ++i) {
    const char16_t unit = text[i];
    if (unit == 0) {
      StoreUnit(out, i, 0);
      return true;
    }
    const char16_t middle = first.back[unit];
    if (middle == 0) return false;
    char16_t back = middle;
    if constexpr (kTwo) {
      back = second.back[middle];
      if (back == 0) return false;
    }
    StoreUnit(out, i, back);
    if constexpr (kTwo) previous = middle;
  }
  size_t firstBytes = 0;
  [[maybe_unused]] size_t secondBytes = 0;
  for (;; ++i) {
    const char16_t unit = text[i];
    if (unit == 0) break;
    const char16_t middle = first.back[unit];
    if (middle == 0) return false;
    if (i >= countFirstFrom) {
      if (i == countFirstFrom) firstBytes = BytesOf(first, text, i);
      firstBytes += first.bytes[unit];
      if (firstBytes > kTextBytes) {
        if (IsHighSurrogate(text[i - 1]) && IsLowSurrogate(unit)) --i;
        break;
      }
    }
    char16_t back = middle;
    if constexpr (kTwo) {
      if (i == kFirstTripUnits) break;
      back = second.back[middle];
      if (back == 0) return false;
      if (i >= countSecondFrom) {
        if (i == countSecondFrom) secondBytes = BytesAfter(first, second, text, i);
        secondBytes += second.bytes[middle];
        if (secondBytes > kTextBytes) {
          if (IsHighSurrogate(previous) && IsLowSurrogate(middle)) --i;
          break;
        }
      }
    }
    if (i == limit) break;
    StoreUnit(out, i, back);
    if constexpr (kTwo) previous = middle;
  }
  StoreUnit(out, i, 0);
  return true;
}

// Fields 1 and 2 hand their last conversion `cap` units, terminator
// included, and it never gives more than the working text holds.
size_t ResultLimit(int cap) {
  if (cap <= 0) return 0;
  return static_cast<size_t>(cap < kWorkUnits ? cap : kWorkUnits) - 1;
}

// The length of `text` as given, or counted when not known (-1).
size_t LengthOf(const char16_t* text, int length) {
  return length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(text);
}

}  // namespace

int32_t PathLeavesCodePage(unsigned codePage, const char16_t* path, RoundTrips how) {
  if (how == RoundTrips::kByTable) {
    const platform::RoundTripTable* table = platform::RoundTripTableFor(codePage);
    const int32_t answer = table != nullptr ? PathLeavesByTable(*table, path) : -1;
    if (answer >= 0) return answer;
  }
  return PathLeavesByConversions(codePage, path);
}

void DeliverThroughCodePage(unsigned codePage, const char16_t* text, void* fieldValue, int cap,
                            RoundTrips how, int textLength) {
  const size_t limit = ResultLimit(cap);
  if (how == RoundTrips::kByTable) {
    const platform::RoundTripTable* table = platform::RoundTripTableFor(codePage);
    if (table != nullptr && DeliverByTables<1>(*table, *table, text, LengthOf(text, textLength),
                                               static_cast<unsigned char*>(fieldValue), limit)) {
      return;
    }
  }
  char16_t result[kWorkUnits];
  RoundTrip(codePage, text, result, static_cast<int>(limit) + 1);
  DeliverText(fieldValue, result, static_cast<int>(limit));
}

void DeliverThroughCodePages(unsigned firstCodePage, unsigned secondCodePage,
                             const char16_t* text, void* fieldValue, int cap, RoundTrips how,
                             int textLength) {
  const size_t limit = ResultLimit(cap);
  if (how == RoundTrips::kByTable) {
    const platform::RoundTripTable* first = platform::RoundTripTableFor(firstCodePage);
    const platform::RoundTripTable* second = platform::RoundTripTableFor(secondCodePage);
    if (first != nullptr && second != nullptr &&
        DeliverByTables<2>(*first, *second, text, LengthOf(text, textLength),
                        static_cast<unsigned char*>(fieldValue), limit)) {
      return;
    }
  }
  char16_t middle[kWorkUnits];
  RoundTrip(firstCodePage, text, middle, kPassLimit);
  char16_t result[kWorkUnits];
  RoundTrip(secondCodePage, middle, result, static_cast<int>(limit) + 1);
  DeliverText(fieldValue, result, static_cast<int>(limit));
}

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
  LoadSequenceTable();
  const bool haveChars = LoadCharTable() == 1;
  if (haveChars && !cut && KeepsUnicode(fieldIndex) &&
      CanTakeUnits(fieldValue, maxlen, name, end)) {
    // The pass stops at the host's capacity with the first units of its
    // whole result, which is what copying its result would deliver.
    TransliterateTo(passCodePage, name, static_cast<char16_t*>(fieldValue),
                    cap < kPassLimit ? cap : kPassLimit, length);
    return kTypeWideString;
  }
  if (haveChars && !cut) {
    // The whole name is the pass's input: straight from the host's path.
    length = TransliterateTo(passCodePage, name, work, kPassLimit, length);
  } else {
    std::memcpy(work, name, static_cast<size_t>(length) * sizeof(char16_t));
    work[length] = 0;
    if (haveChars) length = Transliterate(passCodePage, work, kPassLimit, length);
  }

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
  return kTypeWideString;
}

}  // namespace veloma
