// The code pages on Windows: the system's own conversions, and the
// round-trip tables built from them.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/run_once.h"
#include "base/unicode.h"

namespace veloma::platform {

namespace {

constexpr char kDefaultCharacter[] = "_";

// The conversions want a default character for every code page except UTF-8,
// which holds everything and refuses one.
const char* DefaultCharacterFor(unsigned codePage) {
  unsigned resolved = codePage == 0 ? GetACP() : codePage;
  return resolved == CP_UTF8 ? nullptr : kDefaultCharacter;
}

// --- Round trips ---

// Whether the bytes a unit converts to decode the same whatever follows
// them: in a double-byte code page one byte that is no lead byte, or a lead
// byte and its trail byte; in UTF-8 every complete sequence.
bool AreOwnBytes(UINT codePage, const unsigned char* bytes, size_t count) {
  if (codePage == CP_UTF8) return true;
  const bool lead = IsDBCSLeadByteEx(codePage, bytes[0]) != 0;
  return count == 1 ? !lead : count == 2 && lead;
}

struct RoundTripSlot {
  std::atomic<unsigned> codePage;  // 0: free
  OnceFlag built;
  RoundTripTable* table;
};

// A host asks for two code pages; the tests for every one they check.
constexpr size_t kRoundTripSlots = 16;
RoundTripSlot gRoundTripSlots[kRoundTripSlots];

constexpr size_t kUnitCount = 0x10000;

// A single-byte code page gives each unit one byte and each byte one unit:
// all units go through the two Windows calls at once, in the table itself.
// False when the counts show that this does not hold.
bool BuildSingleByteRoundTrip(UINT codePage, RoundTripTable* table) {
  constexpr int kUnits = kUnitCount - 1;  // U+0001 to U+FFFF
  for (unsigned unit = 1; unit < kUnitCount; ++unit) {
    // A surrogate half's round trip may depend on its neighbour.
    table->back[unit] = IsSurrogate(unit) ? u'_' : static_cast<char16_t>(unit);
  }
  auto* units = reinterpret_cast<wchar_t*>(table->back + 1);
  auto* bytes = reinterpret_cast<char*>(table->bytes + 1);
  if (WideCharToMultiByte(codePage, 0, units, kUnits, bytes, kUnits, DefaultCharacterFor(codePage),
                          nullptr) != kUnits ||
      MultiByteToWideChar(codePage, 0, bytes, kUnits, units, kUnits) != kUnits) {
    return false;
  }
  table->back[0] = 0;
  for (unsigned unit = 0; unit < kUnitCount; ++unit) {
    if (IsSurrogate(unit)) table->back[unit] = 0;
    table->bytes[unit] = table->back[unit] == 0 ? 0 : 1;
  }
  table->mostBytes = 1;
  return true;
}

// Any other code page: every unit but the surrogate halves, each followed by
// U+0000, which is the byte 0 in every code page and comes back as itself,
// so that the NULs mark where each unit's bytes and each unit's result end.
bool BuildSeparatedRoundTrip(UINT codePage, unsigned mostBytes, RoundTripTable* table) {
  constexpr size_t kUnits = kUnitCount - 1 - 0x800;
  const size_t byteRoom = kUnits * (mostBytes + 1);
  auto* units = static_cast<wchar_t*>(std::malloc(2 * kUnits * sizeof(wchar_t)));
  auto* bytes = static_cast<char*>(std::malloc(byteRoom));
  // Each byte gives at most one unit back.
  auto* back = static_cast<wchar_t*>(std::malloc(byteRoom * sizeof(wchar_t)));
  bool built = false;
  int byteCount = 0;
  int backCount = 0;
  if (units != nullptr && bytes != nullptr && back != nullptr) {
    size_t n = 0;
    for (unsigned unit = 1; unit < kUnitCount; ++unit) {
      if (IsSurrogate(unit)) continue;
      units[n++] = static_cast<wchar_t>(unit);
      units[n++] = 0;
    }
    byteCount =
        WideCharToMultiByte(codePage, 0, units, static_cast<int>(n), bytes,
                            static_cast<int>(byteRoom), DefaultCharacterFor(codePage), nullptr);
    backCount = byteCount > 0 ? MultiByteToWideChar(codePage, 0, bytes, byteCount, back,
                                                    static_cast<int>(byteRoom))
                              : 0;
    built = backCount > 0;
  }
  if (built) {
    std::memset(table, 0, sizeof(RoundTripTable));
    table->mostBytes = 1;
    const auto* byte = reinterpret_cast<const unsigned char*>(bytes);
    const auto* byteEnd = byte + byteCount;
    const wchar_t* unit = back;
    const wchar_t* unitEnd = back + backCount;
    for (size_t k = 0; k < kUnits; ++k) {
      const unsigned char* firstByte = byte;
      while (byte < byteEnd && *byte != 0) ++byte;
      const wchar_t* firstUnit = unit;
      while (unit < unitEnd && *unit != 0) ++unit;
      if (byte == byteEnd || unit == unitEnd) {
        built = false;  // a NUL went missing: the marks cannot be trusted
        break;
      }
      const size_t size = static_cast<size_t>(byte - firstByte);
      const bool own = size > 0 && size <= 0xFF && unit - firstUnit == 1 &&
                       AreOwnBytes(codePage, firstByte, size);
      if (own) {
        table->back[units[2 * k]] = static_cast<char16_t>(*firstUnit);
        table->bytes[units[2 * k]] = static_cast<uint8_t>(size);
        if (size > table->mostBytes) table->mostBytes = static_cast<uint8_t>(size);
      }
      ++byte;
      ++unit;
    }
    built = built && byte == byteEnd && unit == unitEnd;
  }
  std::free(units);
  std::free(bytes);
  std::free(back);
  return built;
}

// What the Windows calls do to each unit, from a few calls over them all.
RoundTripTable* BuildRoundTripTable(UINT codePage) {
  CPINFO info;
  if (!GetCPInfo(codePage, &info) || info.MaxCharSize == 0) return nullptr;
  auto* table = static_cast<RoundTripTable*>(std::malloc(sizeof(RoundTripTable)));
  if (table == nullptr) return nullptr;
  if ((info.MaxCharSize == 1 && BuildSingleByteRoundTrip(codePage, table)) ||
      BuildSeparatedRoundTrip(codePage, info.MaxCharSize, table)) {
    NoteKeptAscii(table);
    return table;
  }
  std::free(table);
  return nullptr;
}

void BuildRoundTrip(RoundTripSlot* slot) {
  slot->table = BuildRoundTripTable(slot->codePage.load(std::memory_order_relaxed));
}

}  // namespace

unsigned AnsiCodePage() { return GetACP(); }

bool IsLeadByte(unsigned codePage, unsigned char byte) {
  return IsDBCSLeadByteEx(codePage == 0 ? CP_ACP : codePage, byte) != 0;
}

int WideToCodePage(unsigned codePage, const char16_t* source, int sourceLength, char* target,
                   int capacity) {
  return WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(source), sourceLength,
                             capacity == 0 ? nullptr : target, capacity,
                             DefaultCharacterFor(codePage), nullptr);
}

int CodePageToWide(unsigned codePage, const char* source, int sourceLength, char16_t* target,
                   int capacity) {
  return MultiByteToWideChar(codePage, 0, source, sourceLength,
                             capacity == 0 ? nullptr : reinterpret_cast<wchar_t*>(target),
                             capacity);
}

const RoundTripTable* RoundTripTableFor(unsigned codePage) {
  if (codePage == 0) codePage = GetACP();
  for (RoundTripSlot& slot : gRoundTripSlots) {
    unsigned owner = slot.codePage.load(std::memory_order_acquire);
    if (owner == 0 &&
        slot.codePage.compare_exchange_strong(owner, codePage, std::memory_order_acq_rel)) {
      owner = codePage;
    }
    if (owner != codePage) continue;
    RunOnce(slot.built, BuildRoundTrip, &slot);
    return slot.table;
  }
  return nullptr;  // more code pages than slots: the conversions answer
}

}  // namespace veloma::platform
