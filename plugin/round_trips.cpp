// The round trips through code pages, by the conversions or by their
// round-trip tables.
#include "plugin/round_trips.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "base/copy_limited.h"
#include "base/unicode.h"
#include "platform/platform.h"

namespace veloma {

namespace {

// Field 2's first round trip goes back into the working text with room for
// kPassLimit units, its terminator included, so one fewer.
constexpr size_t kFirstTripUnits = kPassLimit - 1;
constexpr int kByteBufferSize = 2048;
constexpr int kConversionBytes = 2047;            // what a conversion may use of the byte buffer
constexpr int kBackUnits = kConversionBytes + 1;  // a byte never gives more than one unit back
// Field 0 converts the path in pieces that fit the byte buffer even at three
// bytes a unit (a UTF-8 code page).
constexpr int kPieceUnits = kConversionBytes / 3;

// Cutting after `units` units would not split a surrogate pair.
bool IsCleanCut(const char16_t* text, size_t units) {
  return units == 0 || !IsHighSurrogate(text[units - 1]) || !IsLowSurrogate(text[units]);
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

// Units [i, i + 4) of a text into the host's buffer, each as `back` gives
// it (0 where it needs the conversions), or four ASCII units at once where
// every table on the way keeps ASCII; false when a unit needs the
// conversions. The four must lie before the text's terminator.
template <typename Back>
bool DeliverFour(const char16_t* text, size_t i, bool keepsAscii, unsigned char* out, Back back) {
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

// Where the units of a text start to need counting in one or two trips
// through tables: the bytes of a conversion can overflow only from
// `countFirstFrom` (or `countSecondFrom`) on, and before `plainEnd` neither
// a count nor the limit matters, which is where most texts end.
struct TripBounds {
  size_t countFirstFrom = 0;
  size_t countSecondFrom = 0;
  size_t plainEnd = 0;
};

template <int Trips>
TripBounds BoundsOf(const platform::RoundTripTable& first, const platform::RoundTripTable& second,
                    size_t limit) {
  TripBounds bounds;
  bounds.countFirstFrom = UnitsWithoutCounting(first);
  bounds.plainEnd = limit;
  if constexpr (Trips == 2) {
    bounds.countSecondFrom = UnitsWithoutCounting(second);
    if (kFirstTripUnits < bounds.plainEnd) bounds.plainEnd = kFirstTripUnits;
    if (bounds.countSecondFrom < bounds.plainEnd) bounds.plainEnd = bounds.countSecondFrom;
  }
  if (bounds.countFirstFrom < bounds.plainEnd) bounds.plainEnd = bounds.countFirstFrom;
  return bounds;
}

// A text of at least four units that ends before any count or limit
// matters, four units a step.
template <int Trips>
bool DeliverPlainText(const platform::RoundTripTable& first, const platform::RoundTripTable& second,
                      const char16_t* text, size_t length, unsigned char* out) {
  if constexpr (Trips == 2) {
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

// The units of a text from `i` on, where counts and the limit matter: each
// unit's bytes counted against the conversions from the unit on where they
// could overflow, the cut never between the halves of a pair. `previous` is
// the unit before `i` after the first trip: a pair the first trip keeps may
// still be cut by the second one's bytes.
template <int Trips>
bool DeliverCountedRest(const platform::RoundTripTable& first,
                        const platform::RoundTripTable& second, const char16_t* text, size_t i,
                        [[maybe_unused]] char16_t previous, const TripBounds& bounds,
                        unsigned char* out, size_t limit) {
  size_t firstBytes = 0;
  [[maybe_unused]] size_t secondBytes = 0;
  for (;; ++i) {
    const char16_t unit = text[i];
    if (unit == 0) break;
    const char16_t middle = first.back[unit];
    if (middle == 0) return false;
    if (i >= bounds.countFirstFrom) {
      if (i == bounds.countFirstFrom) firstBytes = BytesOf(first, text, i);
      firstBytes += first.bytes[unit];
      if (firstBytes > kTextBytes) {
        if (IsHighSurrogate(text[i - 1]) && IsLowSurrogate(unit)) --i;
        break;
      }
    }
    char16_t back = middle;
    if constexpr (Trips == 2) {
      if (i == kFirstTripUnits) break;
      back = second.back[middle];
      if (back == 0) return false;
      if (i >= bounds.countSecondFrom) {
        if (i == bounds.countSecondFrom) secondBytes = BytesAfter(first, second, text, i);
        secondBytes += second.bytes[middle];
        if (secondBytes > kTextBytes) {
          if (IsHighSurrogate(previous) && IsLowSurrogate(middle)) --i;
          break;
        }
      }
    }
    if (i == limit) break;
    StoreUnit(out, i, back);
    if constexpr (Trips == 2) previous = middle;
  }
  StoreUnit(out, i, 0);
  return true;
}

// The round trips of fields 1 and 2 from their tables, one or two, in one
// pass: the longest prefix that the conversions of 2,047 bytes hold. Each
// unit goes through the tables straight into the host's buffer, at most
// `limit` of them and a terminator. Field 2's first trip also cuts at
// kFirstTripUnits, and then the second trip's cut follows. False, with the
// buffer written in part, when a unit needs the conversions. With one trip
// `second` is not read; the two are one template so that each keeps the
// loop it had alone.
template <int Trips>
bool DeliverByTables(const platform::RoundTripTable& first, const platform::RoundTripTable& second,
                     const char16_t* text, size_t length, unsigned char* out, size_t limit) {
  static_assert(Trips == 1 || Trips == 2);
  const TripBounds bounds = BoundsOf<Trips>(first, second, limit);
  if (length >= 4 && length <= bounds.plainEnd) {
    return DeliverPlainText<Trips>(first, second, text, length, out);
  }
  char16_t previous = 0;
  size_t i = 0;
  for (; i < bounds.plainEnd; ++i) {
    const char16_t unit = text[i];
    if (unit == 0) {
      StoreUnit(out, i, 0);
      return true;
    }
    const char16_t middle = first.back[unit];
    if (middle == 0) return false;
    char16_t back = middle;
    if constexpr (Trips == 2) {
      back = second.back[middle];
      if (back == 0) return false;
    }
    StoreUnit(out, i, back);
    if constexpr (Trips == 2) previous = middle;
  }
  return DeliverCountedRest<Trips>(first, second, text, i, previous, bounds, out, limit);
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

// Writes at most `limit` units of `text` and a terminator into the host's
// buffer, which may not be aligned for 16-bit units. `length`, when known,
// spares counting the units.
void DeliverText(void* fieldValue, const char16_t* text, int limit, int length) {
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

void DeliverThroughCodePages(unsigned firstCodePage, unsigned secondCodePage, const char16_t* text,
                             void* fieldValue, int cap, RoundTrips how, int textLength) {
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

}  // namespace veloma
