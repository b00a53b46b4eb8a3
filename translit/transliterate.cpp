#include "translit/transliterate.h"

#include "plugin/copy_limited.h"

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

// Appends as much of `replacement` as the work buffer still holds: a result
// that outgrows the buffer is cut there.
void AppendText(char16_t* work, int* length, const char16_t* replacement) {
  while (*replacement != 0 && *length < kPassRoom) work[(*length)++] = *replacement++;
}

// nullptr for a code page without native ranges.
const NativeScript* NativeScriptOf(unsigned codePage) {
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

int TransliterateWith(const ReplacementTables& tables, unsigned codePage, char16_t* text,
                      int limit) {
  // No room even for a terminator: leave the text alone.
  if (limit < 0) return -1;

  // The code page's ranges are looked up once, not for every unit.
  const NativeScript* const script = NativeScriptOf(codePage);
  char16_t work[kPassBufferUnits];
  int length = 0;
  const char16_t* position = text;
  while (*position != 0 && length < kPassRoom) {
    const char16_t unit = *position;
    if (IsNative(script, unit)) {
      work[length++] = unit;
      ++position;
      continue;
    }

    // Runs go before single units; a run's tail is matched whatever its
    // units' script.
    if (tables.sequences != nullptr && HasChain(*tables.sequences, unit)) {
      int matched = 0;
      const char16_t* replacement =
          FindSequence(*tables.sequences, unit, position + 1, &matched);
      if (replacement != nullptr) {
        AppendText(work, &length, replacement);
        position += matched;
        continue;
      }
    }

    const char16_t* replacement = tables.chars->slots[unit];
    if (replacement == nullptr) {
      work[length++] = unit;
    } else if (IsSmallKana(position[1])) {
      // An empty replacement just drops the character here too.
      if (replacement[0] != 0) work[length++] = replacement[0];
    } else {
      AppendText(work, &length, replacement);
    }
    ++position;
  }
  work[length] = 0;
  CopyLimitedW(text, work, limit);
  return length < limit ? length : limit;
}

int Transliterate(unsigned codePage, char16_t* text, int limit) {
  const ReplacementTables tables{
      &ProcessCharTable,
      SequenceTableState.load(std::memory_order_acquire) == 1 ? &ProcessSequenceTable : nullptr};
  return TransliterateWith(tables, codePage, text, limit);
}

}  // namespace veloma
