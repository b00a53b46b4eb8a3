// The transliteration pass with tables and text taken from the input, held
// against a plain reference of the pass: both must give the same text.
//
// Input: a byte choosing the code page, two bytes of limit, a byte of flags,
// then UTF-16LE units: the character table's text, U+FFFF, the sequence
// table's text, U+FFFF, the name.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "tables/char_table.h"
#include "tables/sequence_table.h"
#include "translit/transliterate.h"

using namespace veloma;
using namespace veloma::fuzzing;

namespace {

constexpr unsigned kCodePages[] = {0, 932, 1250, 1251, 1252, 1253, 1255, 1256};

// --- The reference: the rules of docs/fields.md and docs/tables.md, written plainly ---

struct Range {
  unsigned codePage;
  char16_t first;
  char16_t last;
};
constexpr Range kNative[] = {
    {932, 0x3041, 0x30FF}, {932, 0xFF00, 0xFFEF}, {1251, 0x0000, 0x04FF},
    {1252, 0x0080, 0x00FF}, {1253, 0x0370, 0x03FF}, {1255, 0x0591, 0x05FE},
    {1256, 0x0600, 0x06FF}, {1256, 0xFB50, 0xFDFF}, {1256, 0xFE70, 0xFEFF},
};

bool ReferenceIsNative(unsigned codePage, char16_t unit) {
  for (const Range& range : kNative) {
    if (range.codePage == codePage && unit >= range.first && unit <= range.last) return true;
  }
  return false;
}

bool ReferenceIsSmallKana(char16_t unit) {
  return unit == u'ゃ' || unit == u'ゅ' || unit == u'ょ' || unit == u'ャ' || unit == u'ュ' ||
         unit == u'ョ';
}

std::u16string ReferencePass(const CharTable& chars, const SequenceTable* sequences,
                             unsigned codePage, const std::u16string& text, int limit) {
  std::u16string result;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    if (ReferenceIsNative(codePage, unit)) {
      result += unit;
      ++i;
      continue;
    }
    bool matched = false;
    for (const SequenceEntry* entry = sequences ? sequences->heads[unit] : nullptr;
         entry != nullptr && !matched; entry = entry->next) {
      const std::u16string tail = entry->tail;
      if (text.compare(i + 1, tail.size(), tail) == 0 && i + 1 + tail.size() <= text.size()) {
        result += entry->replacement;
        i += 1 + tail.size();
        matched = true;
      }
    }
    if (matched) continue;
    std::u16string_view replacement;
    if (!FindReplacement(chars, unit, &replacement)) {
      result += unit;
    } else if (i + 1 < text.size() && ReferenceIsSmallKana(text[i + 1])) {
      if (!replacement.empty()) result += replacement[0];
    } else {
      result += replacement;
    }
    ++i;
  }
  // The work buffer holds 2,047 units; the caller's limit cuts further.
  const size_t room = static_cast<size_t>(limit) < 2047 ? static_cast<size_t>(limit) : 2047;
  return result.substr(0, room);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CharTable* chars = new CharTable();
  static SequenceTable* sequences = new SequenceTable();
  if (size < 4) return 0;
  const unsigned codePage = kCodePages[data[0] % std::size(kCodePages)];
  const int limit = (data[1] | data[2] << 8) % 3000 - 1;  // -1 to 2998
  const bool withSequences = (data[3] & 1) != 0;
  std::vector<char16_t> units = TerminatedUnits(data + 4, size - 4);
  units.pop_back();

  // Split at the first two U+FFFF; what is missing is empty.
  std::vector<std::u16string> parts(3);
  size_t part = 0;
  for (char16_t unit : units) {
    if (unit == 0xFFFF && part < 2) {
      ++part;
    } else {
      parts[part] += unit;
    }
  }
  std::vector<char16_t> charText(parts[0].begin(), parts[0].end());
  charText.push_back(0);
  std::vector<char16_t> sequenceText(parts[1].begin(), parts[1].end());
  sequenceText.push_back(0);
  std::u16string name = parts[2].substr(0, parts[2].find(u'\0'));

  // The tables start empty, and each run empties what it filled.
  ParseCharTable(charText.data(), chars);
  ParseSequenceTable(sequenceText.data(), sequences);
  const ReplacementTables tables{chars, withSequences ? sequences : nullptr};

  // The text needs room for `limit` characters and a terminator, no more.
  const size_t room = limit < 0 ? name.size() + 1
                                : (name.size() > static_cast<size_t>(limit) ? name.size()
                                                                            : limit) + 1;
  std::vector<char16_t> text(room, 0);
  std::memcpy(text.data(), name.data(), name.size() * sizeof(char16_t));
  TransliterateWith(tables, codePage, text.data(), limit);

  const std::u16string expected =
      limit < 0 ? name : ReferencePass(*chars, tables.sequences, codePage, name, limit);
  Check(std::u16string(text.data()) == expected, "the pass differs from the reference");
  ClearCharTable(chars);
  // Entries and the chain index come from the reader's allocator.
  FreeSequenceTable(sequences);
  return 0;
}
