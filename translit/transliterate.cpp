#include "translit/transliterate.h"

#include <cstring>

#include "tables/copy_limited.h"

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
    case 0x3083: case 0x3085: case 0x3087:
    case 0x30E3: case 0x30E5: case 0x30E7:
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

int IsForeign(unsigned codePage, char16_t unit) {
  return IsNative(NativeScriptOf(codePage), unit) ? 0 : 1;
}

namespace {

// `HasNativeScript` false: code page 0, where every unit is a candidate; the
// pass without the range test for each unit.
template <bool HasNativeScript>
int PassOf(const ReplacementTables& tables, const NativeScript* const script,
           const char16_t* source, char16_t* target, int limit) {
  // Output only ever grows at its end, so stopping at `limit` gives the
  // first `limit` units of the whole result.
  const int room = limit < kPassRoom ? limit : kPassRoom;
  // The code page's ranges and the summary of the sequence table are looked
  // up once, not for every unit.
  const SequenceTable* const sequences = tables.sequences;
  const char16_t* const* const slots = tables.chars->slots;
  int length = 0;
  const char16_t* position = source;
  while (*position != 0 && length < room) {
    const char16_t unit = *position;
    if (HasNativeScript && IsNative(script, unit)) {
      target[length++] = unit;
      ++position;
      continue;
    }

    // Runs go before single units; a run's tail is matched whatever its
    // units' script.
    if (sequences != nullptr && MayHaveRun(*sequences, unit, position[1])) {
      int matched = 0;
      const char16_t* replacement = FindSequence(*sequences, unit, position + 1, &matched);
      if (replacement != nullptr) {
        while (*replacement != 0 && length < room) target[length++] = *replacement++;
        position += matched;
        continue;
      }
    }

    const char16_t* replacement = slots[unit];
    if (replacement == nullptr) {
      target[length++] = unit;
    } else if (IsSmallKana(position[1])) {
      // An empty replacement just drops the character here too.
      if (replacement[0] != 0) target[length++] = replacement[0];
    } else {
      while (*replacement != 0 && length < room) target[length++] = *replacement++;
    }
    ++position;
  }
  target[length] = 0;
  return length;
}

}  // namespace

int TransliterateTo(const ReplacementTables& tables, unsigned codePage, const char16_t* source,
                    char16_t* target, int limit) {
  if (limit < 0) return -1;
  const NativeScript* const script = NativeScriptOf(codePage);
  return script == nullptr ? PassOf<false>(tables, script, source, target, limit)
                           : PassOf<true>(tables, script, source, target, limit);
}

int TransliterateWith(const ReplacementTables& tables, unsigned codePage, char16_t* text,
                      int limit) {
  // No room even for a terminator: leave the text alone.
  if (limit < 0) return -1;
  char16_t work[kPassBufferUnits];
  const int length = TransliterateTo(tables, codePage, text, work, limit);
  std::memcpy(text, work, (static_cast<size_t>(length) + 1) * sizeof(char16_t));
  return length;
}

namespace {

ReplacementTables ProcessTables() {
  return {&ProcessCharTable,
          SequenceTableState.load(std::memory_order_acquire) == 1 ? &ProcessSequenceTable
                                                                  : nullptr};
}

}  // namespace

int Transliterate(unsigned codePage, char16_t* text, int limit) {
  return TransliterateWith(ProcessTables(), codePage, text, limit);
}

int TransliterateTo(unsigned codePage, const char16_t* source, char16_t* target, int limit) {
  return TransliterateTo(ProcessTables(), codePage, source, target, limit);
}

}  // namespace veloma
