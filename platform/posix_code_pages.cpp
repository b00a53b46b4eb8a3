// The code pages of Windows on POSIX: tables built from iconv once, then
// only read, with Windows' own answers where iconv differs (lead bytes,
// bytes without a character, the default character). The locale stands in
// for the ANSI code page.
#include <iconv.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/run_once.h"
#include "base/unicode.h"
#include "platform/locale_code_page.h"
#include "platform/platform.h"

namespace veloma::platform {

namespace {

struct ByteRange {
  unsigned char first;
  unsigned char last;
};

struct CodePage {
  unsigned number;
  const char* iconvName;
  // What a byte sequence without a character becomes, as on Windows.
  char16_t unicodeDefault;
  // Windows' lead bytes, whether iconv knows characters for all of them or
  // not; none for a single-byte page.
  ByteRange leads[2];
};

constexpr CodePage kCodePages[] = {
    {874, "CP874", u'?', {}},
    {932, "CP932", u'\x30FB', {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {936, "CP936", u'?', {{0x81, 0xFE}}},
    {949, "CP949", u'?', {{0x81, 0xFE}}},
    {950, "CP950", u'?', {{0x81, 0xFE}}},
    {1250, "CP1250", u'?', {}},
    {1251, "CP1251", u'?', {}},
    {1252, "CP1252", u'?', {}},
    {1253, "CP1253", u'?', {}},
    {1254, "CP1254", u'?', {}},
    {1255, "CP1255", u'?', {}},
    {1256, "CP1256", u'?', {}},
    {1257, "CP1257", u'?', {}},
    {1258, "CP1258", u'?', {}},
};
constexpr size_t kCodePageCount = std::size(kCodePages);

constexpr bool IsDoubleByte(const CodePage& page) { return page.leads[0].first != 0; }

constexpr size_t CountDoubleBytePages() {
  size_t count = 0;
  for (const CodePage& page : kCodePages) count += IsDoubleByte(page) ? 1 : 0;
  return count;
}
constexpr size_t kDoubleBytePageCount = CountDoubleBytePages();

// Single bytes that iconv leaves without a character and Windows gives one,
// mostly in the private use area: runs of bytes to runs of units.
struct ByteRun {
  unsigned page;
  unsigned char first;
  unsigned char last;
  char16_t firstUnit;
};

constexpr ByteRun kWindowsOnlyBytes[] = {
    {874, 0xDB, 0xDE, u'\xF8C1'},  {874, 0xFC, 0xFF, u'\xF8C5'},  {932, 0xA0, 0xA0, u'\xF8F0'},
    {932, 0xFD, 0xFF, u'\xF8F1'},  {936, 0xFF, 0xFF, u'\xF8F5'},  {949, 0xFF, 0xFF, u'\xF8F7'},
    {950, 0xFF, 0xFF, u'\xF8F8'},  {1253, 0xAA, 0xAA, u'\xF8F9'}, {1253, 0xD2, 0xD2, u'\xF8FA'},
    {1253, 0xFF, 0xFF, u'\xF8FB'}, {1255, 0xCA, 0xCA, u'\x05BA'}, {1255, 0xD9, 0xDF, u'\xF88D'},
    {1255, 0xFB, 0xFC, u'\xF894'}, {1255, 0xFF, 0xFF, u'\xF896'}, {1257, 0xA1, 0xA1, u'\xF8FC'},
    {1257, 0xA5, 0xA5, u'\xF8FD'},
};

constexpr char kDefaultCharacter = '_';

struct CodePageTables {
  bool usable;
  bool lead[256];
  // The unit of each byte on its own; for a lead byte the default.
  char16_t single[256];
  // [lead - 0x80][trail] of a double-byte page; 0: no character.
  char16_t (*pair)[256];
  // Bytes of each unit: 0 none (U+0000 aside), below 0x100 one byte,
  // otherwise lead << 8 | trail.
  uint16_t encode[0x10000];
};

CodePageTables gTables[kCodePageCount];
char16_t gPairs[kDoubleBytePageCount][128][256];
OnceFlag gBuilt[kCodePageCount];

// Converts `source` whole from a fresh state, with what the converter holds
// back flushed. Returns the number of bytes out, or -1.
long Convert(iconv_t converter, const char* source, size_t length, unsigned char* target,
             size_t capacity) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(source);
  char* out = reinterpret_cast<char*>(target);
  size_t inLeft = length;
  size_t outLeft = capacity;
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) {
    return -1;
  }
  return static_cast<long>(capacity - outLeft);
}

// Bytes to a single BMP unit; 0 when they give none or more than one.
char16_t DecodeUnit(iconv_t toWide, const char* source, size_t length) {
  unsigned char out[8];
  if (Convert(toWide, source, length, out, sizeof out) != 2) return 0;
  const char16_t unit = static_cast<char16_t>(out[0] | out[1] << 8);
  return IsSurrogate(unit) ? 0 : unit;
}

// A double-byte page's lead bytes, and its share of gPairs.
void MarkLeadBytes(size_t index, CodePageTables* tables) {
  const CodePage& page = kCodePages[index];
  size_t pairIndex = 0;
  for (size_t i = 0; i < index; ++i) pairIndex += IsDoubleByte(kCodePages[i]) ? 1 : 0;
  tables->pair = gPairs[pairIndex];
  for (const ByteRange& range : page.leads) {
    for (unsigned byte = range.first; range.first != 0 && byte <= range.last; ++byte) {
      tables->lead[byte] = true;
    }
  }
}

// Decoding: each byte on its own, each lead byte with each trail byte; then
// the bytes only Windows gives a character.
void DecodeBytes(const CodePage& page, iconv_t toWide, CodePageTables* tables) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    const char source[2] = {static_cast<char>(byte), 0};
    if (!tables->lead[byte]) {
      tables->single[byte] = DecodeUnit(toWide, source, 1);
      continue;
    }
    for (unsigned trail = 1; trail < 256; ++trail) {
      const char pair[2] = {static_cast<char>(byte), static_cast<char>(trail)};
      tables->pair[byte - 0x80][trail] = DecodeUnit(toWide, pair, 2);
    }
  }
  for (const ByteRun& run : kWindowsOnlyBytes) {
    if (run.page != page.number) continue;
    for (unsigned byte = run.first; byte <= run.last; ++byte) {
      if (tables->single[byte] == 0) {
        tables->single[byte] = static_cast<char16_t>(run.firstUnit + (byte - run.first));
      }
    }
  }
}

// Encoding, unit by unit, so that no composition state of the converter
// (CP1258) carries from one unit to the next. A page holds a unit only when
// its bytes decode back to it; one-way mappings and decompositions are
// refused.
void EncodeUnits(iconv_t fromWide, CodePageTables* tables) {
  for (unsigned unit = 1; unit < 0x10000; ++unit) {
    if (IsSurrogate(unit)) continue;
    const char source[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    unsigned char out[8];
    const long produced = Convert(fromWide, source, 2, out, sizeof out);
    if (produced == 1 && !tables->lead[out[0]] && tables->single[out[0]] == unit) {
      tables->encode[unit] = out[0];
    } else if (produced == 2 && tables->lead[out[0]] &&
               tables->pair[out[0] - 0x80][out[1]] == unit) {
      tables->encode[unit] = static_cast<uint16_t>(out[0] << 8 | out[1]);
    }
  }
}

// What each single byte without a character of its own stands for, as on
// Windows.
void SettleBytesWithoutCharacter(const CodePage& page, CodePageTables* tables) {
  for (unsigned byte = 1; byte < 256; ++byte) {
    char16_t& unit = tables->single[byte];
    if (tables->lead[byte]) {
      unit = page.unicodeDefault;  // a lead byte left alone
    } else if (unit != 0) {
      if (tables->encode[unit] == 0) tables->encode[unit] = static_cast<uint16_t>(byte);
    } else if (tables->encode[byte] == 0) {
      // Any other byte without a character stands for its Latin-1 namesake
      // both ways when that is free, as on Windows (0x81 in 1252).
      unit = static_cast<char16_t>(byte);
      tables->encode[byte] = static_cast<uint16_t>(byte);
    } else {
      unit = page.unicodeDefault;
    }
  }
}

void BuildTables(size_t index) {
  const CodePage& page = kCodePages[index];
  CodePageTables& tables = gTables[index];
  const auto invalid = reinterpret_cast<iconv_t>(-1);
  iconv_t toWide = iconv_open("UTF-16LE", page.iconvName);
  iconv_t fromWide = iconv_open(page.iconvName, "UTF-16LE");
  if (toWide == invalid || fromWide == invalid) {
    if (toWide != invalid) iconv_close(toWide);
    if (fromWide != invalid) iconv_close(fromWide);
    return;  // the page stays unsupported
  }
  if (IsDoubleByte(page)) MarkLeadBytes(index, &tables);
  DecodeBytes(page, toWide, &tables);
  EncodeUnits(fromWide, &tables);
  iconv_close(toWide);
  iconv_close(fromWide);
  SettleBytesWithoutCharacter(page, &tables);
  tables.usable = true;
}

// Indexes of kCodePages by number, from the lowest number up: a request
// finds its code page with one look.
constexpr unsigned kLowestNumber = 874;
constexpr unsigned kHighestNumber = 1258;
constexpr auto kIndexByNumber = [] {
  std::array<uint8_t, kHighestNumber - kLowestNumber + 1> indexes{};
  indexes.fill(static_cast<uint8_t>(kCodePageCount));
  for (size_t i = 0; i < kCodePageCount; ++i) {
    indexes[kCodePages[i].number - kLowestNumber] = static_cast<uint8_t>(i);
  }
  return indexes;
}();

// The index of a supported code page in kCodePages, or kCodePageCount.
size_t IndexOf(unsigned codePage) {
  if (codePage == 0) codePage = AnsiCodePage();
  if (codePage < kLowestNumber || codePage > kHighestNumber) return kCodePageCount;
  return kIndexByNumber[codePage - kLowestNumber];
}

// nullptr for a code page that is not supported.
const CodePageTables* TablesAt(size_t index) {
  if (index >= kCodePageCount) return nullptr;
  RunOnce(gBuilt[index], BuildTables, index);
  return gTables[index].usable ? &gTables[index] : nullptr;
}

const CodePageTables* TablesFor(unsigned codePage) { return TablesAt(IndexOf(codePage)); }

// The bytes WideToCodePage gives one unit; returns their count.
size_t EncodeUnit(const CodePageTables& tables, char16_t unit, unsigned char (&out)[2]) {
  uint16_t bytes = tables.encode[unit];
  if (bytes == 0 && unit != 0) bytes = static_cast<unsigned char>(kDefaultCharacter);
  if (bytes > 0xFF) {
    out[0] = static_cast<unsigned char>(bytes >> 8);
    out[1] = static_cast<unsigned char>(bytes & 0xFF);
    return 2;
  }
  out[0] = static_cast<unsigned char>(bytes);
  return 1;
}

// The unit CodePageToWide gives for the character at `bytes[*at]`, of
// `count` bytes in all; steps `*at` past it. A lead byte takes the next one
// with it, unless the source ends there; a pair without a character, like a
// lone lead byte, gives the default.
char16_t DecodeAt(const CodePageTables& tables, const unsigned char* bytes, size_t count,
                  size_t* at) {
  const size_t i = *at;
  const unsigned char byte = bytes[i];
  char16_t unit = tables.single[byte];
  if (tables.lead[byte] && i + 1 < count && bytes[i + 1] != 0) {
    const char16_t paired = tables.pair[byte - 0x80][bytes[i + 1]];
    if (paired != 0) unit = paired;
    *at = i + 2;
  } else {
    *at = i + 1;
  }
  return unit;
}

// --- Round trips ---

RoundTripTable* gRoundTrips[kCodePageCount];
OnceFlag gRoundTripBuilt[kCodePageCount];

// From the code page's tables, each unit through EncodeUnit and DecodeAt as
// the conversions take it. A unit's bytes are its own when they decode to one
// unit whatever follows: not a lone lead byte, which would take the next
// unit's first byte with it.
void BuildRoundTrip(size_t index) {
  const CodePageTables* tables = TablesAt(index);
  if (tables == nullptr) return;
  auto* table = static_cast<RoundTripTable*>(std::malloc(sizeof(RoundTripTable)));
  if (table == nullptr) return;
  table->back[0] = 0;
  table->bytes[0] = 0;
  table->mostBytes = 1;
  for (unsigned unit = 1; unit < 0x10000; ++unit) {
    unsigned char encoded[2];
    const size_t size = EncodeUnit(*tables, static_cast<char16_t>(unit), encoded);
    size_t decoded = 0;
    const char16_t back = DecodeAt(*tables, encoded, size, &decoded);
    const bool own = decoded == size && back != 0 && !(size == 1 && tables->lead[encoded[0]]);
    table->back[unit] = own ? back : 0;
    table->bytes[unit] = own ? static_cast<uint8_t>(size) : 0;
    if (own && size > table->mostBytes) table->mostBytes = static_cast<uint8_t>(size);
  }
  NoteKeptAscii(table);
  gRoundTrips[index] = table;
}

bool ValidArguments(const void* source, int sourceLength, const void* target, int capacity) {
  return source != nullptr && sourceLength >= -1 && capacity >= 0 &&
         (capacity == 0 || target != nullptr);
}

}  // namespace

// Windows fixes the ANSI code page for the life of a process; the locale
// stands in for it, read once, on the first request: parsing it on every
// request would cost more than most field values.
unsigned AnsiCodePage() {
  static const unsigned codePage = AnsiCodePageFromEnvironment();
  return codePage;
}

bool IsLeadByte(unsigned codePage, unsigned char byte) {
  const CodePageTables* tables = TablesFor(codePage);
  return tables != nullptr && tables->lead[byte];
}

int WideToCodePage(unsigned codePage, const char16_t* source, int sourceLength, char* target,
                   int capacity) {
  if (!ValidArguments(source, sourceLength, target, capacity)) return 0;
  const CodePageTables* tables = TablesFor(codePage);
  if (tables == nullptr) return 0;
  size_t count = static_cast<size_t>(sourceLength);
  if (sourceLength == -1) {
    count = 0;
    while (source[count] != 0) ++count;
    ++count;  // the terminator
  }
  const size_t room = static_cast<size_t>(capacity);
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned char bytes[2];
    const size_t size = EncodeUnit(*tables, source[i], bytes);
    if (room != 0) {
      if (written + size > room) return 0;
      std::memcpy(target + written, bytes, size);
    }
    written += size;
  }
  return written > INT_MAX ? 0 : static_cast<int>(written);
}

int CodePageToWide(unsigned codePage, const char* source, int sourceLength, char16_t* target,
                   int capacity) {
  if (!ValidArguments(source, sourceLength, target, capacity)) return 0;
  const CodePageTables* tables = TablesFor(codePage);
  if (tables == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  const size_t count =
      sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
  const size_t room = static_cast<size_t>(capacity);
  size_t written = 0;
  for (size_t i = 0; i < count;) {
    const char16_t unit = DecodeAt(*tables, bytes, count, &i);
    if (room != 0) {
      if (written == room) return 0;
      target[written] = unit;
    }
    ++written;
  }
  return written > INT_MAX ? 0 : static_cast<int>(written);
}

const RoundTripTable* RoundTripTableFor(unsigned codePage) {
  const size_t index = IndexOf(codePage);
  if (index >= kCodePageCount) return nullptr;
  RunOnce(gRoundTripBuilt[index], BuildRoundTrip, index);
  return gRoundTrips[index];
}

}  // namespace veloma::platform
