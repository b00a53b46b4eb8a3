// The module's readers and pass against the plain ones of tests/reference,
// on seeded random tables and names, on every build.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tables/char_table.h"
#include "tables/sequence_table.h"
#include "tests/reference/tables.h"
#include "translit/transliterate.h"

namespace veloma {
namespace {

// Units that the rules of the two formats and of the pass treat apart, the
// units on each side of those a reader's word-wide scan stops at (below
// U+000E), and a few plain ones.
constexpr char16_t kUnits[] = {u'=',      u'\r', u'\n', u'\uFEFF', u'A',  u'B',      u'C',
                               u'a',      u'ж',  u'き', u'ゃ',     u'ョ', u'\xD83D', u'\xDE00',
                               u'\xDC00', u'é',  u' ',  u'0',      u'\t', u'\x0E'};

char16_t RandomUnit(std::mt19937& random) { return kUnits[random() % std::size(kUnits)]; }

// A table file of lines like a real one's, with keys of one to six units,
// replacements of up to ten, CR LF mostly but also lone CR and LF, and
// noise between; cut at a random length to stand for a truncated file.
std::u16string RandomTable(std::mt19937& random, int lines) {
  std::u16string file = random() % 2 ? u"\uFEFF" : u"\r\n";
  for (int line = 0; line < lines; ++line) {
    const size_t keyUnits = 1 + random() % 6;
    for (size_t i = 0; i < keyUnits; ++i) file += RandomUnit(random);
    file += u'=';
    const size_t replacementUnits = random() % 11;
    for (size_t i = 0; i < replacementUnits; ++i) file += RandomUnit(random);
    const unsigned end = random() % 16;
    file += end == 0 ? u"\r" : end == 1 ? u"\n" : u"\r\n";
  }
  if (random() % 4 == 0) file.resize(random() % (file.size() + 1));
  return file;
}

// Units that a reader testing four units at a time must tell apart: "=",
// the line ends and the terminator, the other units below 14 and those just
// above, and units with their top bit set that differ from "=" or CR only
// there.
constexpr char16_t kEdgeUnits[] = {u'=',      u'\r',     u'\n',     0,         u'\t',
                                   u'\x01',   u'\x0C',   u'\x0E',   u'<',      u'>',
                                   u'\x803D', u'\x800D', u'\x800A', u'\xFFFF', u'\xFEFF'};
constexpr char16_t kPlainUnits[] = {u'A',  u'a',      u'z',      u'ж', u'き',
                                    u'ゃ', u'\xD83D', u'\xDE00', u'0'};

// Mostly a plain unit, now and then one of the edges.
char16_t MostlyPlainUnit(std::mt19937& random) {
  if (random() % 24 == 0) return kEdgeUnits[random() % std::size(kEdgeUnits)];
  return kPlainUnits[random() % std::size(kPlainUnits)];
}

// A table file mostly of the lines a generated one is made of (CR LF, a key
// of two to four units, "=", a replacement of up to seven), with keys and
// replacements one or two units longer or shorter than those, the odd edge
// unit among them, "=" in replacements, other line ends now and then, and
// a cut at a random length.
std::u16string RandomCommonTable(std::mt19937& random, int lines) {
  std::u16string file = u"\r\n";
  for (int line = 0; line < lines; ++line) {
    const size_t keyUnits = random() % 8 == 0 ? 1 + random() % 6 : 2 + random() % 3;
    for (size_t i = 0; i < keyUnits; ++i) file += MostlyPlainUnit(random);
    file += u'=';
    const size_t replacementUnits = random() % 8 == 0 ? random() % 11 : random() % 8;
    for (size_t i = 0; i < replacementUnits; ++i) {
      file += random() % 16 == 0 ? u'=' : MostlyPlainUnit(random);
    }
    const unsigned end = random() % 32;
    file += end == 0 ? u"\r" : end == 1 ? u"\n" : end == 2 ? u"\n\n" : end == 3 ? u"\r\r" : u"\r\n";
  }
  if (random() % 4 == 0) file.resize(random() % (file.size() + 1));
  return file;
}

std::u16string RandomName(std::mt19937& random) {
  std::u16string name;
  const size_t units = random() % 12;
  for (size_t i = 0; i < units; ++i) name += RandomUnit(random);
  return name;
}

// Reads `file` into the empty `sequences` and holds it against the plain
// reader: the same entries and stop, and the runs its chain walk finds;
// leaves `sequences` empty.
void ExpectReadAsThePlainReader(const std::u16string& file, SequenceTable* sequences) {
  const SequenceReading reading = ParseSequenceTable(file.c_str(), file.size(), sequences);
  const reference::SequenceReading plain = reference::ReadSequenceTable(file);
  EXPECT_EQ(reading.entries, plain.entries);
  EXPECT_EQ(reading.stop, plain.stop);
  EXPECT_EQ(reading.stopOffset, plain.stopOffset);
  EXPECT_TRUE(reference::RunsOf(*sequences) == reference::RunsOf(plain.chains))
      << "the runs differ";
  FreeSequenceTable(sequences);
}

TEST(Reference, TheReadersReadAsThePlainReaders) {
  std::mt19937 random(31);
  auto chars = std::make_unique<CharTable>();
  auto sequences = std::make_unique<SequenceTable>();
  for (int round = 0; round < 3000; ++round) {
    const std::u16string file = RandomTable(random, 1 + static_cast<int>(random() % 30));
    SCOPED_TRACE("round " + std::to_string(round));
    ParseCharTable(file.c_str(), file.size(), chars.get());
    EXPECT_TRUE(reference::CharEntriesOf(*chars) == reference::ReadCharTable(file))
        << "the character table differs";
    FreeCharTable(chars.get());

    ExpectReadAsThePlainReader(file, sequences.get());
    if (HasFailure()) return;
  }
}

TEST(Reference, TheSequenceReaderReadsCommonLinesAsThePlainReader) {
  std::mt19937 random(33);
  auto sequences = std::make_unique<SequenceTable>();
  for (int round = 0; round < 3000; ++round) {
    const std::u16string file = RandomCommonTable(random, 1 + static_cast<int>(random() % 60));
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectReadAsThePlainReader(file, sequences.get());
    if (HasFailure()) return;
  }
}

TEST(Reference, ThePassGivesWhatThePlainPassGives) {
  constexpr unsigned kCodePages[] = {0, 932, 1251, 1252, 1253, 1255, 1256};
  std::mt19937 random(32);
  auto chars = std::make_unique<CharTable>();
  auto sequences = std::make_unique<SequenceTable>();
  for (int round = 0; round < 300; ++round) {
    // Many runs of one first unit too.
    const std::u16string charFile = RandomTable(random, 40);
    const std::u16string sequenceFile = RandomTable(random, 10 + static_cast<int>(random() % 300));
    ParseCharTable(charFile.c_str(), charFile.size(), chars.get());
    ParseSequenceTable(sequenceFile.c_str(), sequenceFile.size(), sequences.get());
    const reference::CharEntries plainChars = reference::ReadCharTable(charFile);
    const reference::Chains plainChains = reference::ReadSequenceTable(sequenceFile).chains;
    for (int name = 0; name < 40; ++name) {
      const std::u16string text = RandomName(random);
      const unsigned codePage = kCodePages[random() % std::size(kCodePages)];
      const int limit = static_cast<int>(random() % 20);
      const bool withSequences = random() % 4 != 0;
      std::vector<char16_t> buffer(std::max<size_t>(text.size(), limit) + 1, 0);
      std::copy(text.begin(), text.end(), buffer.begin());
      Transliterate({chars.get(), withSequences ? sequences.get() : nullptr}, codePage,
                    buffer.data(), limit);
      ASSERT_EQ(std::u16string(buffer.data()),
                reference::Pass(plainChars, withSequences ? &plainChains : nullptr, codePage, text,
                                limit))
          << "Transliterate differs from the plain pass, round " << round << ", code page "
          << codePage << ", limit " << limit;
    }
    FreeCharTable(chars.get());
    FreeSequenceTable(sequences.get());
  }
}

}  // namespace
}  // namespace veloma
