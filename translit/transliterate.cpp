#include "translit/transliterate.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/copy_limited.h"
#include "base/unicode.h"
#include "tables/table_format.h"

namespace veloma {

namespace {

struct UnitRange {
  char16_t first;
  char16_t last;  // inclusive
};

struct NativeScript {
  unsigned codePage;
  int rangeCount;
  UnitRange ranges[3];
};

// Units that a code page's own script covers and that the pass never
// replaces. Under 1252 plain ASCII is deliberately not among them, so ASCII
// is replaced wherever the tables hold an entry for it.
constexpr NativeScript kNativeScripts[] = {
    {932, 2, {{0x3041, 0x30FF}, {0xFF00, 0xFFEF}}},
    {1251, 1, {{0x0000, 0x04FF}}},
    {1252, 1, {{0x0080, 0x00FF}}},
    {1253, 1, {{0x0370, 0x03FF}}},
    {1255, 1, {{0x0591, 0x05FE}}},
    {1256, 3, {{0x0600, 0x06FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}},
};

// Hiragana and katakana small ya, yu, yo: the consonant before them keeps
// only its first letter ('ki' + 'ya' reads 'kya').
bool IsSmallKana(char16_t unit) {
  switch (unit) {
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x30E3:
    case 0x30E5:
    case 0x30E7:
      return true;
    default:
      return false;
  }
}

// Room for characters in the work buffer; the last unit is kept for the
// terminator.
constexpr int kPassRoom = kPassBufferUnits - 1;

// nullptr for a code page without native ranges.
const NativeScript* NativeScriptOf(unsigned codePage) {
  if (codePage == 0) return nullptr;  // fields 2 and 4
  for (const NativeScript& script : kNativeScripts) {
    if (script.codePage == codePage) return &script;
  }
  return nullptr;
}

bool IsNative(const NativeScript* script, char16_t unit) {
  if (script == nullptr) return false;
  for (int i = 0; i < script->rangeCount; ++i) {
    if (unit >= script->ranges[i].first && unit <= script->ranges[i].last) return true;
  }
  return false;
}

}  // namespace

bool IsForeign(unsigned codePage, char16_t unit) {
  return !IsNative(NativeScriptOf(codePage), unit);
}

namespace {

// A code page's native ranges as the pass tests them, `Ranges` of them (0
// for code page 0 and a code page without ranges): a unit is native when
// `unit - first[i] <= span[i]` for one of them.
template <int Ranges>
struct NativeTest {
  uint32_t first[3] = {};
  uint32_t span[3] = {};

  explicit NativeTest(const NativeScript* script) {
    for (int i = 0; i < Ranges; ++i) {
      first[i] = script->ranges[i].first;
      span[i] = static_cast<uint32_t>(script->ranges[i].last - script->ranges[i].first);
    }
  }

  bool Holds(char16_t unit) const {
    bool holds = false;
    for (int i = 0; i < Ranges; ++i) holds |= unit - first[i] <= span[i];
    return holds;
  }
};

// Units the fast part of the pass writes in one go: a replacement's 7 and
// the unit after it, all of it garbage past the replacement's end.
constexpr int kStoreUnits = 8;
static_assert(kPackedUnits + 1 == kStoreUnits, "a step stores a character's replacement whole");
static_assert(kTextPaddingUnits >= kStoreUnits, "a replacement at a text's end is read whole");
static_assert(kSequenceReplacementUnits + 1 == kStoreUnits,
              "a step stores a run's replacement and its terminator in one go");

void StoreEight(char16_t* target, uint64_t low, uint64_t high) {
  std::memcpy(target, &low, sizeof low);
  std::memcpy(target + 4, &high, sizeof high);
}

// Copies a run's replacement (7 units at most) in one go; returns its
// length.
int StoreSequenceReplacement(char16_t* target, const SequenceMatch& match) {
  uint64_t low;
  uint64_t high;
  ReplacementWords(match, &low, &high);
  StoreEight(target, low, high);
  return match.units;
}

// The units of the pass from `position` on, written from `length` on, with
// every limit checked at each unit; returns the length at the end.
template <int Ranges>
int ExactPass(const ReplacementTables& tables, const NativeTest<Ranges>& native,
              const RunFilter& runs, const char16_t* position, char16_t* target, int length,
              int room) {
  while (*position != 0 && length < room) {
    const char16_t unit = *position;
    if (native.Holds(unit)) {
      target[length++] = unit;
      ++position;
      continue;
    }

    // Runs go before single units; a run's tail is matched whatever its
    // units' script.
    if (MayHaveRun(runs, unit, position[1])) {
      const SequenceMatch match = FindSequence(*tables.sequences, unit, position + 1);
      if (match.replacement != nullptr) {
        for (int i = 0; i < match.units && length < room; ++i) {
          target[length++] = match.replacement[i];
        }
        position += match.matched;
        continue;
      }
    }

    std::u16string_view replacement;
    if (!FindReplacement(*tables.chars, unit, &replacement)) {
      target[length++] = unit;
    } else if (IsSmallKana(position[1])) {
      // An empty replacement just drops the character here too.
      if (!replacement.empty()) target[length++] = replacement[0];
    } else {
      for (size_t i = 0; i < replacement.size() && length < room; ++i) {
        target[length++] = replacement[i];
      }
    }
    ++position;
  }
  target[length] = 0;
  return length;
}

// The ASCII units that begin the four at `position` (at least the first),
// stored as they are; the rest of the four is stored too, and overwritten
// by what follows. Returns how many were ASCII (4 when all are).
[[gnu::always_inline]] inline int StoreAsciiFour(const char16_t* position, char16_t* target) {
  uint64_t four;
  std::memcpy(&four, position, sizeof four);
  std::memcpy(target, &four, sizeof four);
  return std::countr_zero(four & kBeyondAscii) / 16;
}

// The character table as the fast part of the pass reads it.
struct CharSpots {
  const uint32_t* spots;
  const char16_t* text;  // a few zeros for a table without a text
  uint32_t startBits;
  uint32_t startMask;
};

constexpr char16_t kNoText[kStoreUnits] = {};

CharSpots CharSpotsOf(const CharTable& table) {
  return {table.spots, table.text != nullptr ? table.text : kNoText, table.startBits,
          (uint32_t{1} << table.startBits) - 1};
}

// A unit through its character-table entry: the entry's replacement, or
// the unit itself when it has none, stored with eight units of the text at
// once. Returns the units kept, or -1 for a replacement longer than that,
// which the exact pass takes.
[[gnu::always_inline]] inline int StoreCharEntry(const CharSpots& chars, char16_t unit,
                                                 char16_t next, char16_t* target) {
  const uint32_t spot = chars.spots[unit];
  // The presence bit and above it the length; 0 for a unit without an entry.
  const uint32_t entry = spot >> chars.startBits;
  if (entry > (uint32_t{kPackedUnits} << 1 | 1)) return -1;
  // A unit without an entry stays as it is: the eight units then land one
  // unit further on, past what is kept. Sums, not branches that names of
  // mixed units would mispredict.
  const uint32_t asItself = (entry & 1) ^ 1;
  std::memcpy(target, &unit, sizeof unit);
  std::memcpy(target + asItself, chars.text + (spot & chars.startMask),
              kStoreUnits * sizeof(char16_t));
  uint32_t units = (entry >> 1) + asItself;
  // Before a small kana only a replacement's first unit is kept (an empty
  // one stays empty, and a unit kept is one unit anyway).
  if (IsSmallKana(next) && units > 1) units = 1;
  return static_cast<int>(units);
}

// Where the tables leave every ASCII unit as it is, four of them go in at
// once: names mix their own script with ASCII words, spaces, digits and
// extensions. A run that begins in ASCII before a unit beyond it (5Ω) can
// only begin at the last ASCII unit of such a step, which then takes the
// search.
struct AsciiSteps {
  // Units below it begin such a step: 0x80, or only the terminator, which
  // then takes the branch that ends the loop. A unit at or above it is
  // never the terminator.
  char16_t bound;
  bool beginsRuns;
};

AsciiSteps AsciiStepsOf(const ReplacementTables& tables) {
  const bool asciiStays =
      !HasAsciiEntry(*tables.chars) && !MayBeginRunWithAsciiPair(tables.sequences);
  return {static_cast<char16_t>(asciiStays ? 0x80 : 1), MayBeginRunInAscii(tables.sequences)};
}

// The ASCII units that begin the next four (at least the one at `position`,
// which is below the bound) go in as they are; the rest of the four is
// stored too, and overwritten by what follows. Returns the units taken, 0
// for none (the unit then takes the other steps), or -1 at the terminator.
[[gnu::always_inline]] inline int AsciiStep(const AsciiSteps& steps, const RunFilter& runs,
                                            const char16_t* position, const char16_t* sourceEnd,
                                            char16_t* target) {
  // The four must lie before the terminator.
  if (sourceEnd - position < 4) return *position == 0 ? -1 : 0;
  int ascii = StoreAsciiFour(position, target);
  // The unit after the four is the terminator at the latest.
  const char16_t last = position[ascii - 1];
  if (steps.beginsRuns && last != 0 && MayHaveRun(runs, last, position[ascii])) --ascii;
  return ascii;
}

// One pass for each number of native ranges, so that a unit is tested
// against those only (code page 0, where every unit is a candidate, against
// none): the steps that cannot reach the limit, then ExactPass.
template <int Ranges>
int PassOf(const ReplacementTables& tables, const NativeTest<Ranges>& native,
           const char16_t* source, size_t sourceLength, char16_t* target, int limit) {
  // Output only ever grows at its end, so stopping at `limit` gives the
  // first `limit` units of the whole result.
  const int room = limit < kPassRoom ? limit : kPassRoom;
  const RunFilter runs = RunFilterOf(tables.sequences);
  const AsciiSteps ascii = AsciiStepsOf(tables);
  const char16_t* const sourceEnd = source + sourceLength;
  const CharSpots entries = CharSpotsOf(*tables.chars);
  int length = 0;
  const char16_t* position = source;
  // While nine units fit in the target (it holds `room` + 1), no step can
  // reach the limit: a step stores the unit itself and then an entry's
  // sixteen bytes at once, over it or just after it, and keeps as many
  // units as its replacement has. The last stretch, and a replacement longer
  // than an entry holds, take ExactPass, which checks each unit against the
  // limit.
  while (length <= room - kStoreUnits) {
    const char16_t unit = *position;
    if (unit < ascii.bound) {
      const int taken = AsciiStep(ascii, runs, position, sourceEnd, target + length);
      if (taken < 0) break;
      if (taken > 0) {
        length += taken;
        position += taken;
        continue;
      }
    }
    if (native.Holds(unit)) {
      // The code page's own script stays as it is, and begins no run.
      target[length++] = unit;
      ++position;
      continue;
    }
    const char16_t next = position[1];
    if (MayHaveRun(runs, unit, next)) {
      const SequenceMatch match = FindSequence(*tables.sequences, unit, position + 1);
      if (match.replacement != nullptr) {
        length += StoreSequenceReplacement(target + length, match);
        position += match.matched;
        continue;
      }
    }
    const int units = StoreCharEntry(entries, unit, next, target + length);
    if (units < 0) break;
    length += units;
    ++position;
  }
  return ExactPass<Ranges>(tables, native, runs, position, target, length, room);
}

}  // namespace

int TransliterateTo(const ReplacementTables& tables, const PassRequest& request) {
  const int limit = request.limit;
  if (limit < 0) return -1;
  const char16_t* const source = request.source;
  char16_t* const target = request.target;
  const size_t length = request.sourceLength >= 0 ? static_cast<size_t>(request.sourceLength)
                                                  : std::char_traits<char16_t>::length(source);
  const NativeScript* const script = NativeScriptOf(request.codePage);
  switch (script == nullptr ? 0 : script->rangeCount) {
    case 0:
      return PassOf<0>(tables, NativeTest<0>(script), source, length, target, limit);
    case 1:
      return PassOf<1>(tables, NativeTest<1>(script), source, length, target, limit);
    case 2:
      return PassOf<2>(tables, NativeTest<2>(script), source, length, target, limit);
    default:
      return PassOf<3>(tables, NativeTest<3>(script), source, length, target, limit);
  }
}

int Transliterate(const ReplacementTables& tables, unsigned codePage, char16_t* text, int limit,
                  int textLength) {
  // No room even for a terminator: leave the text alone.
  if (limit < 0) return -1;
  char16_t work[kPassBufferUnits];
  const int length = TransliterateTo(tables, {.codePage = codePage,
                                              .source = text,
                                              .sourceLength = textLength,
                                              .target = work,
                                              .limit = limit});
  std::memcpy(text, work, (static_cast<size_t>(length) + 1) * sizeof(char16_t));
  return length;
}

}  // namespace veloma
