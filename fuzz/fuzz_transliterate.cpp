// The transliteration pass with tables and text taken from the input, held
// against the plain pass of tests/reference: both must give the same text.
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
#include "tests/reference/tables.h"
#include "translit/transliterate.h"

using namespace veloma;
using namespace veloma::fuzzing;

namespace {

constexpr unsigned kCodePages[] = {0, 932, 1250, 1251, 1252, 1253, 1255, 1256};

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
  const size_t room = limit < 0
                          ? name.size() + 1
                          : (name.size() > static_cast<size_t>(limit) ? name.size() : limit) + 1;
  std::vector<char16_t> text(room, 0);
  std::memcpy(text.data(), name.data(), name.size() * sizeof(char16_t));
  Transliterate(tables, codePage, text.data(), limit);

  const reference::CharEntries plainChars = reference::ReadCharTable(parts[0]);
  const reference::Chains plainChains = reference::ReadSequenceTable(parts[1]).chains;
  const std::u16string expected =
      reference::Pass(plainChars, withSequences ? &plainChains : nullptr, codePage, name, limit);
  Check(std::u16string(text.data()) == expected, "the pass differs from the reference");
  FreeCharTable(chars);
  // The text, the slots and the long keys come from the reader's allocator.
  FreeSequenceTable(sequences);
  return 0;
}
