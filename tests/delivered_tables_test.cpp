// The delivered tables, the default pair and every language set listed in
// sets/sets.tsv (copied beside the module into the build folder, the tests'
// working folder): read whole by the module's readers, safe in a Windows file
// name entry by entry, and carrying the context rules.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "tables/char_table.h"
#include "tables/sequence_table.h"
#include "tests/reference/tables.h"
#include "translit/transliterate.h"

namespace veloma {
namespace {

// A table file's UTF-16LE text, terminated; empty when it cannot be read.
std::vector<char16_t> TableText(const std::string& fileName) {
  // Binary mode keeps CR LF as it stands in the file; text mode on Windows would turn it into LF,
  // and the line checks would fail.
  std::ifstream in(fileName, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<char16_t> text;
  // Low byte first: the bytes 4D 30 become 0x304D. The casts to unsigned char keep a byte such as
  // 0xFF from being extended with its sign into the upper half. A single byte left over at the end
  // is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  // The readers get a bare pointer and find the end by this zero, so the number of real units is
  // size() - 1 wherever this text is used.
  text.push_back(0);
  return text;
}

// The entry count the generator wrote into tables-sources.txt for `label`
// of the set `code`, or -1.
long ExpectedEntries(const std::string& code, const std::string& what) {
  // The default's lines carry no code: "character entries" for the default, "uk character entries"
  // for the set uk.
  const std::string label = code == "default" ? what : code + " " + what;
  std::ifstream in("tables-sources.txt");
  std::string line;
  while (std::getline(in, line)) {
    // rfind from position 0 matches at the start of the line alone. A search anywhere in it would
    // let the default's label match "uk character entries: " as well.
    if (line.rfind(label + ": ", 0) == 0)
      return std::strtol(line.c_str() + label.size() + 2, nullptr, 10);
  }
  // Callers assert a count above 0, so a missing file or label fails the test instead of comparing
  // with nothing.
  return -1;
}

// Splits at CR LF and leaves the terminator out. It starts with one empty line, so a text that
// ends in CR LF gives an empty last element, which the tests use to check the final line break; an
// empty text gives one empty line.
std::vector<std::u16string> Lines(const std::vector<char16_t>& text) {
  std::vector<std::u16string> lines(1);
  // text[i + 1] can be read for each i here because the last unit is the terminator. A CR or LF on
  // its own is no break and stays in the line, where the checks of the replacements refuse it.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

std::string Show(std::u16string_view text) {
  std::ostringstream shown;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      shown << static_cast<char>(unit);
    } else {
      shown << "\\u" << std::hex << static_cast<unsigned>(unit) << std::dec;
    }
  }
  return shown.str();
}

// Printable ASCII that a Windows file name may hold, not ending in a dot or
// a space (Windows drops those at the end of a name) unless the key ends in
// that same character, which the name held already.
bool SafeInWindowsName(std::u16string_view replacement, std::u16string_view key) {
  for (char16_t unit : replacement) {
    if (unit < 0x20 || unit >= 0x7F) return false;
    if (std::u16string_view(u"\\/:*?\"<>|").find(unit) != std::u16string_view::npos) return false;
  }
  // An empty replacement just drops the character, and it has no last unit to look at below.
  if (replacement.empty()) return true;
  // The key must not be empty when the replacement ends in a dot or a space, since its last unit
  // is then read.
  const char16_t last = replacement.back();
  return (last != u'.' && last != u' ') || key.back() == last;
}

// A delivered set as sets/sets.tsv lists it: its code, and the units whose
// entries it makes its own (its fourth column, "0400-052F 0600-06FF").
struct ListedSet {
  // Also the name of the set's folder below sets/ and the prefix of its labels in
  // tables-sources.txt, except for the default.
  std::string code;
  // First and last unit of each range, both included; empty for the default.
  std::vector<std::pair<unsigned, unsigned>> ownUnits;
};

// The delivered sets, the default first; the default alone when there is no
// list.
const std::vector<ListedSet>& ListedSets() {
  // Filled on the first call and kept, so the references and pointers that callers take into the
  // list stay valid to the end of the run. Being local to the function, it is ready whenever the
  // test parameters are made from it.
  static const std::vector<ListedSet> sets = [] {
    std::vector<ListedSet> listed{{"default", {}}};
    std::ifstream in("sets/sets.tsv");
    std::string line;
    while (std::getline(in, line)) {
      // A list with CR LF line ends would otherwise leave the CR in the last column.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> columns;
      std::istringstream fields(line);
      // Two tabs in a row give an empty column, so later columns keep their index.
      for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
      // The default is already the first element; a second one would give two tests the same name.
      if (columns[0] == "default") continue;
      ListedSet set{columns[0], {}};
      // A row without a fourth column leaves ownUnits empty, which LanguageSets reports as a
      // failure for that set.
      std::istringstream ranges(columns.size() > 3 ? columns[3] : "");
      for (std::string range; ranges >> range;) {
        const size_t dash = range.find('-');
        // "0400-052F" gives the pair 0x400, 0x52F. A value without a dash works as a range of one:
        // `dash` is then npos, dash + 1 wraps to 0, and both calls take the whole text.
        set.ownUnits.emplace_back(std::stoul(range.substr(0, dash), nullptr, 16),
                                  std::stoul(range.substr(dash + 1), nullptr, 16));
      }
      listed.push_back(set);
    }
    return listed;
  }();
  return sets;
}

std::vector<std::string> SetCodes() {
  std::vector<std::string> codes;
  for (const ListedSet& set : ListedSets()) codes.push_back(set.code);
  return codes;
}

// A set's code as a part of a test's name, which GoogleTest takes of letters,
// digits and "_" only: a code may hold "-" too (the generator keeps the
// codes apart with "-" read as "_").
std::string TestNameOf(std::string code) {
  for (char& c : code) {
    if (c == '-') c = '_';
  }
  return code;
}

// One set's two files, as text and as read by the module's readers.
struct DeliveredSet {
  // The texts stay beside the parsed tables because some tests check the file line by line and
  // others check what the readers made of it.
  std::vector<char16_t> charText;
  std::vector<char16_t> sequenceText;
  CharTable chars{};
  SequenceTable sequences{};
  size_t charEntries = 0;
  SequenceReading reading;
  // Units of the sequence text without its terminator: the offset where a complete reading has to
  // stop.
  size_t sequenceUnits = 0;

  explicit DeliveredSet(const std::string& code) {
    const std::string folder = code == "default" ? "" : "sets/" + code + "/";
    charText = TableText(folder + "veloma1.tbl");
    sequenceText = TableText(folder + "veloma2.tbl");
    charEntries = ParseCharTable(charText.data(), &chars);
    // The reader works on a copy, so that sequenceText keeps the file's own text for the tests
    // that split it into lines.
    std::vector<char16_t> copy = sequenceText;
    reading = ParseSequenceTable(copy.data(), &sequences);
    sequenceUnits = copy.size() - 1;
  }
  ~DeliveredSet() {
    // Both tables hold memory that their own functions release. This is why copying is deleted
    // below: two copies would free the same memory.
    FreeSequenceTable(&sequences);
    FreeCharTable(&chars);
  }
  DeliveredSet(const DeliveredSet&) = delete;
  DeliveredSet& operator=(const DeliveredSet&) = delete;

  // Field 4's pass (every unit foreign) or another code page's, on `input`.
  std::u16string Pass(std::u16string_view input, unsigned codePage = 0) const {
    // Filled with zeros because copy() writes no terminator. The input has to be shorter than the
    // buffer, as nothing here checks its length.
    std::vector<char16_t> buffer(kPassBufferUnits, 0);
    input.copy(buffer.data(), input.size());
    // The pass rewrites the buffer in place, and the limit is one below its size to leave room for
    // the terminator that the next line reads up to.
    Transliterate({&chars, &sequences}, codePage, buffer.data(), kPassBufferUnits - 1);
    return std::u16string(buffer.data());
  }
};

// Each set is read once, on first use, and kept to the end of the run.
const DeliveredSet& Delivered(const std::string& code) {
  // The map holds pointers, so a reference handed out stays good while other sets are added;
  // LanguageSets uses the default and another set at the same time.
  static std::map<std::string, std::unique_ptr<DeliveredSet>> sets;
  std::unique_ptr<DeliveredSet>& set = sets[code];
  if (!set) set = std::make_unique<DeliveredSet>(code);
  return *set;
}

class DeliveredTables : public ::testing::TestWithParam<std::string> {
 protected:
  const DeliveredSet& Set() const { return Delivered(GetParam()); }
};

// Counts in two ways: the number of entries the reader reports, and the number of bits set in the
// table's key bitmap. A key given twice takes one bit, so the second count falls short of the
// expected number where the first may not.
TEST_P(DeliveredTables, CharacterReaderTakesEveryEntryTheGeneratorWrote) {
  const long expected = ExpectedEntries(GetParam(), "character entries");
  ASSERT_GT(expected, 0) << "no count in tables-sources.txt";
  EXPECT_EQ(Set().charEntries, static_cast<size_t>(expected));
  size_t filled = 0;
  for (const uint64_t word : Set().chars.keys) filled += static_cast<size_t>(std::popcount(word));
  EXPECT_EQ(filled, static_cast<size_t>(expected)) << "a key came twice or a line was misread";
}

// The count alone would not show text left unread behind the last entry, so the reason for
// stopping and the offset are checked too.
TEST_P(DeliveredTables, SequenceReaderTakesEveryEntryAndStopsAtTheEndOfText) {
  const long expected = ExpectedEntries(GetParam(), "sequence entries");
  ASSERT_GT(expected, 0) << "no count in tables-sources.txt";
  EXPECT_EQ(Set().reading.entries, static_cast<size_t>(expected));
  EXPECT_EQ(Set().reading.stop, SequenceStop::EndOfText);
  EXPECT_EQ(Set().reading.stopOffset, Set().sequenceUnits);
}

TEST_P(DeliveredTables, EveryCharacterEntryIsOneForeignUnitWithASafeReplacement) {
  const std::vector<std::u16string> lines = Lines(Set().charText);
  // An assertion, because the loop leaves out the last element on the ground that it is the empty
  // one after the final CR LF.
  ASSERT_TRUE(lines.back().empty()) << "the last line has no CR LF";
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::u16string& line = lines[i];
    // Two units are the least an entry can have, the key and '='; the replacement may be empty.
    // The assertion also guards line[0] and line[1] below.
    ASSERT_GE(line.size(), 2u) << "line " << i + 1;
    EXPECT_EQ(line[1], u'=') << "line " << i + 1 << ": " << Show(line);
    EXPECT_GE(line[0], 0x80) << "line " << i + 1 << " is keyed on plain ASCII";
    EXPECT_TRUE(SafeInWindowsName(std::u16string_view(line).substr(2), line.substr(0, 1)))
        << "line " << i + 1 << ": " << Show(line);
  }
}

TEST_P(DeliveredTables, EverySequenceEntryIsWholeForeignAndSafe) {
  const std::vector<std::u16string> lines = Lines(Set().sequenceText);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.front().empty()) << "the file must begin with a line break";
  ASSERT_TRUE(lines.back().empty()) << "the last line has no CR LF";
  // Skips the empty first and last elements checked above. Messages add 1 because editors count
  // lines from 1.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::u16string& line = lines[i];
    // The first '=' divides the entry, so a key cannot hold one.
    const size_t equals = line.find(u'=');
    ASSERT_NE(equals, std::u16string::npos) << "line " << i + 1 << " is no entry";
    const std::u16string key = line.substr(0, equals);
    const std::u16string replacement = line.substr(equals + 1);
    // A key of one unit belongs in the character table.
    EXPECT_GE(key.size(), 2u) << "line " << i + 1 << ": " << Show(line);
    EXPECT_LE(key.size(), kSequenceKeyUnits) << "line " << i + 1 << ": " << Show(line);
    // Only a digit before a unit beyond ASCII (5Ω) may begin a key in ASCII.
    EXPECT_TRUE(key[0] >= 0x80 || (key[0] >= u'0' && key[0] <= u'9' && key[1] >= 0x80))
        << "line " << i + 1 << " is keyed on plain ASCII";
    EXPECT_LE(replacement.size(), kSequenceReplacementUnits)
        << "line " << i + 1 << " would be cut: " << Show(line);
    EXPECT_TRUE(SafeInWindowsName(replacement, key)) << "line " << i + 1 << ": " << Show(line);
  }
}

// Compares the module's readers with a second, plain implementation on the same files. The views
// leave the terminator out, since the plain readers go by length.
TEST_P(DeliveredTables, ReadAsThePlainReadersReadThem) {
  const DeliveredSet& set = Set();
  const std::u16string_view charFile(set.charText.data(), set.charText.size() - 1);
  EXPECT_TRUE(reference::CharEntriesOf(set.chars) == reference::ReadCharTable(charFile))
      << "the character table differs from the plain reader's";
  const reference::SequenceReading plain = reference::ReadSequenceTable(
      std::u16string_view(set.sequenceText.data(), set.sequenceText.size() - 1));
  EXPECT_EQ(set.reading.entries, plain.entries);
  EXPECT_EQ(set.reading.stop, plain.stop);
  EXPECT_EQ(set.reading.stopOffset, plain.stopOffset);
  // RunsOf brings the two different table layouts into one form that can be compared. EXPECT_TRUE
  // keeps a mismatch to the short message instead of printing both tables.
  EXPECT_TRUE(reference::RunsOf(set.sequences) == reference::RunsOf(plain.chains))
      << "the sequence table differs from the plain reader's";
}

TEST_P(DeliveredTables, EveryLongerKeyWinsOverTheShorterOnesItExtends) {
  // Of the runs that match, the one of the file's latest entry wins: a key
  // that extends another key must come after it.
  const DeliveredSet& set = Set();
  const reference::SequenceReading plain = reference::ReadSequenceTable(
      std::u16string_view(set.sequenceText.data(), set.sequenceText.size() - 1));
  // A chain gathers the keys that share a first unit, and `tail` is the rest of the key. An
  // element nearer the front wins, so the tails "b", "bc" in this order fail, as "bc" could not be
  // reached, while "bc", "b" pass. Equal tails are not reported, because the longer one must be
  // strictly longer.
  for (const auto& [first, chain] : plain.chains) {
    for (size_t i = 0; i < chain.size(); ++i) {
      const std::u16string_view tail(chain[i].tail);
      for (size_t later = i + 1; later < chain.size(); ++later) {
        const std::u16string_view laterTail(chain[later].tail);
        EXPECT_FALSE(laterTail.size() > tail.size() && laterTail.substr(0, tail.size()) == tail)
            << "the key with tail " << Show(laterTail) << " is hidden behind " << Show(tail);
      }
    }
  }
}

struct RuleCase {
  // Becomes part of the test's name, so it takes letters, digits and "_" and must be unique within
  // its instantiation.
  const char* name;
  // 0 makes each unit beyond ASCII a candidate; another page keeps its own characters, as 1251
  // keeps Cyrillic.
  unsigned codePage;
  const char16_t* input;
  const char16_t* expected;
};

// Shown by its name: printed as bytes, a case would show its padding, which
// nothing sets (and valgrind reports).
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class DeliveredRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DeliveredRules, GiveTheConventionalSpelling) {
  const RuleCase& c = GetParam();
  // Both sides go through Show, so a failure prints escapes instead of characters the console may
  // lack.
  EXPECT_EQ(Show(Delivered("default").Pass(c.input, c.codePage)), Show(c.expected));
}

// Several cases set a rule beside its limit. 국민 is read across the syllables as "gungmin", while 국
// 민, 국.민 and 국-민 keep "guk" and "min"; Объект takes a "ye" after the hard sign, while Търново
// reads the same sign as a vowel between consonants.
INSTANTIATE_TEST_SUITE_P(
    FieldFour, DeliveredRules,
    ::testing::Values(
        RuleCase{"KanaDigraphsTakeNoY", 0, u"しゃしん ちゃわん ジャズ", u"shashin chawan jazu"},
        RuleCase{"SmallKanaRuleStillGivesTheOtherDigraphs", 0, u"きゃく にゅう", u"kyaku nyu"},
        RuleCase{"SokuonDoublesTheNextConsonant", 0, u"きって ほっかいどう マッチャ",
                 u"kitte hokkaido matcha"},
        RuleCase{"LongVowelsAreWrittenOnce", 0, u"とうきょう おおさか ラーメン",
                 u"tokyo osaka ramen"},
        RuleCase{"GreekDigraphsFollowTheNextSound", 0, u"Ευαγγελία αυτός ουρανός",
                 u"Evangelia aftos ouranos"},
        RuleCase{"GreekMpAndNtAtTheStartOfAWord", 0, u"Μπάμπης", u"Bampis"},
        RuleCase{"PolytonicGreekTakesTheSameRules", 0, u"Εὐαγγέλιον", u"Evangelion"},
        RuleCase{"CyrillicYeAfterAVowelAndAtTheStart", 0, u"Николаевич Ельцин",
                 u"Nikolayevich Yeltsin"},
        RuleCase{"CyrillicYeAfterSoftAndHardSigns", 0, u"Съезд Юрьев", u"Syezd Yuryev"},
        RuleCase{"HardSignIsBulgariansVowelOnlyBetweenConsonants", 0, u"Търново Объект ОБЪЕКТ",
                 u"Tarnovo Obyekt OBYEKT"},
        RuleCase{"UkrainianNextToItsOwnLetters", 0, u"Київ Чернігів", u"Kyiv Chernihiv"},
        RuleCase{"UkrainianZghBeforeItsVowels", 0, u"Розгін", u"Rozghin"},
        RuleCase{"ArmenianDigraphs", 0, u"Երևան Գյումրի", u"Yerevan Gyumri"},
        RuleCase{"DevanagariVowelSignsAndVirama", 0, u"दिल्ली मुंबई", u"dilli mumbai"},
        RuleCase{"DevanagariInherentVowelBeforeAConsonantOnly", 0, u"भारत कमला नेपाल.txt",
                 u"bharat kamla nepal.txt"},
        RuleCase{"DravidianScriptsKeepTheirVowels", 0, u"சென்னை ಬೆಂಗಳೂರು", u"chennai bengaluru"},
        RuleCase{"ThaiVowelsWrittenBeforeTheirConsonant", 0, u"เชียงใหม่", u"chiangmai"},
        RuleCase{"HangulSyllablesFromTheirJamo", 0, u"서울 대한민국", u"seoul daehanminguk"},
        RuleCase{"HangulAsPronouncedInsideAWord", 0, u"한국어 국민 신라 같이",
                 u"hangugeo gungmin silla gachi"},
        RuleCase{"HangulSyllablesAcrossASpaceOrAPunctuationMarkReadAlone", 0, u"국 민 국.민 국-민",
                 u"guk min guk.min guk-min"},
        RuleCase{"HanWordsInPinyinWithOneCapital", 0, u"北京 公司 银行 音乐 地图",
                 u"Beijing Gongsi Yinhang Yinyue Ditu"},
        RuleCase{"HanCharactersReadAloneKeepTheirCapital", 0, u"长江 长沙", u"ChangJiang ChangSha"},
        RuleCase{"MicroAndOhmSignsAsUnits", 0, u"10µF 5Ω 2㎌ 3㏀", u"10uF 5Ohm 2uF 3kOhm"},
        RuleCase{"GreekMuAndOmegaAfterADigitAsUnits", 0, u"5Ω 3μm 100μF", u"5Ohm 3um 100uF"},
        RuleCase{"GreekMuAndOmegaInWordsStayGreek", 0, u"Ωμέγα", u"Omega"},
        RuleCase{"LatinMarksAndLetters", 0, u"Trần Łódź Straße Ærø", u"Tran Lodz Strasse AEro"},
        RuleCase{"SymbolsBecomeSafeText", 0, u"№ 5 – ½ «x» Brand™ Ⅻ",
                 u"No 5 - 1-2 'x' BrandTM XII"},
        RuleCase{"MathematicalLettersBecomeLetters", 0, u"\U0001D400\U0001D41B\U0001D7CF", u"Ab1"},
        RuleCase{"EmojiGoAndFlagsGiveTheirCode", 0, u"a\U0001F600b \U0001F1EF\U0001F1F5", u"ab JP"},
        // Under a code page with a native script, that script is left alone and
        // sequences start only on a foreign unit.
        RuleCase{"KanaStayUnderJapanese", 932, u"とうきょう 東京", u"とうきょう DongJing"},
        RuleCase{"CyrillicStaysUnderCyrillicGreekToo", 1251, u"Ельцин Ευ", u"Ельцин Ευ"},
        RuleCase{"CyrillicGoesUnderGreek", 1253, u"Ельцин Ευ", u"Yeltsin Ευ"},
        RuleCase{"LatinOneStaysUnderWestern", 1252, u"Straße Łódź", u"Straße Lódz"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Korean names whose romanization is official (the examples of the
// Romanization of Korean and the names on road signs), as the default reads
// them: the spelling without its hyphens, in small letters, since Hangul has
// no capitals. data/corpus/names-ko-official.tsv holds these and the names
// the tables cannot read so (Seolleung, Dongnimmun), which the quality report
// scores.
struct KoreanName {
  const char16_t* name;
  // Written the official way, with hyphens and capitals; the test removes both before it compares.
  const char* official;
};

// clang-format off
const KoreanName kOfficialKoreanNames[] = {
    {u"종로구", "Jongno-gu"},      {u"신림동", "Sillim-dong"},  {u"왕십리", "Wangsimni"},
    {u"답십리", "Dapsimni"},       {u"백마", "Baengma"},        {u"신문로", "Sinmunno"},
    {u"문래", "Mullae"},           {u"잠실나루", "Jamsillaru"}, {u"상록수", "Sangnoksu"},
    {u"인덕원", "Indeogwon"},      {u"길음", "Gireum"},         {u"충정로", "Chungjeongno"},
    {u"설악산", "Seoraksan"},      {u"한라산", "Hallasan"},     {u"속리산", "Songnisan"},
    {u"전라남도", "Jeollanam-do"}, {u"울릉도", "Ulleungdo"},    {u"압구정", "Apgujeong"},
    {u"낙성대", "Nakseongdae"},    {u"묵호", "Mukho"},          {u"집현전", "Jiphyeonjeon"},
    {u"삼죽면", "Samjuk-myeon"},   {u"신창읍", "Sinchang-eup"}, {u"경복궁", "Gyeongbokgung"},
};
// clang-format on

TEST(DeliveredKoreanNames, ReadAsTheirOfficialRomanization) {
  for (const KoreanName& c : kOfficialKoreanNames) {
    std::u16string expected;
    // Folds the ASCII letters by adding 32 and drops the hyphens: "Jongno-gu" becomes "jongnogu".
    for (const char* p = c.official; *p != 0; ++p) {
      if (*p != '-')
        expected.push_back(static_cast<char16_t>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p));
    }
    EXPECT_EQ(Show(Delivered("default").Pass(c.name, 0)), Show(expected)) << c.official;
  }
}

// Canonical decompositions of the letters into a base and marks, from
// Debian's unicode-data (UnicodeData.txt), full and recursive; empty when the
// file is not there.
std::vector<std::u16string> CanonicalDecompositions() {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  // Under Wine the drive Z: stands for the root of the host's file system. When neither path
  // opens, the loop below reads nothing and the result holds empty strings.
  if (!in) in.open("Z:\\usr\\share\\unicode\\UnicodeData.txt");
  // Indexed by code point up to U+FFFF and filled for characters that are not letters too, because
  // a letter's decomposition may lead through them.
  std::vector<std::vector<unsigned>> direct(0x10000);
  std::vector<bool> letters(0x10000);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ';')) fields.push_back(field);
    // Field 5 is the decomposition. One that starts with a tag in angle brackets is a
    // compatibility mapping, not a canonical one.
    if (fields.size() < 6 || fields[5].empty() || fields[5][0] == '<') continue;
    const bool letter = !fields[2].empty() && fields[2][0] == 'L';
    const unsigned cp = std::stoul(fields[0], nullptr, 16);
    // The character table is keyed on single UTF-16 units, so characters beyond U+FFFF have no
    // entry of their own to compare with.
    if (cp > 0xFFFF) continue;
    std::stringstream points(fields[5]);
    std::string point;
    while (points >> point) direct[cp].push_back(std::stoul(point, nullptr, 16));
    // Needs at least two parts, a base and a mark. U+212B, which decomposes to U+00C5 alone, is
    // therefore not a case itself, though its mapping is kept for the expansion.
    letters[cp] = letter && direct[cp].size() >= 2;
  }
  std::vector<std::u16string> full(0x10000);
  // Goes down until no part decomposes further: U+1EA5 gives U+00E2 U+0301, and U+00E2 gives
  // U+0061 U+0302, so the result is U+0061 U+0302 U+0301. The lambda receives itself as `self`
  // because it cannot name itself while it is being defined.
  auto expand = [&](auto&& self, unsigned cp, std::u16string* out) -> void {
    if (cp <= 0xFFFF && !direct[cp].empty()) {
      for (unsigned part : direct[cp]) self(self, part, out);
    } else {
      PutUtf16(cp, [out](char16_t unit) {
        out->push_back(unit);
        return true;
      });
    }
  };
  // Runs after the whole file is read, since a letter may refer to a character listed further
  // down.
  for (unsigned cp = 0; cp <= 0xFFFF; ++cp) {
    if (letters[cp]) expand(expand, cp, &full[cp]);
  }
  return full;
}

// A name may arrive with й as one unit or as и and U+0306, and both must read alike. The two forms
// go through the full pass instead of being compared with the table entry, so that sequence rules
// take part on both sides.
TEST_P(DeliveredTables, EveryLetterWithAMarkGivesTheSameDecomposed) {
  const std::vector<std::u16string> decompositions = CanonicalDecompositions();
  size_t checked = 0;
  for (unsigned cp = 0x80; cp <= 0xFFFF; ++cp) {
    std::u16string_view replacement;
    // A letter without an entry in this set has no reading to compare.
    if (decompositions[cp].empty() ||
        !FindReplacement(Set().chars, static_cast<char16_t>(cp), &replacement)) {
      continue;
    }
    const std::u16string composed(1, static_cast<char16_t>(cp));
    EXPECT_EQ(Show(Set().Pass(decompositions[cp])), Show(Set().Pass(composed)))
        << "U+" << std::hex << cp;
    ++checked;
  }
  // Without the data file no letter was compared, and a pass would claim a check that did not
  // happen.
  if (checked == 0) GTEST_SKIP() << "no UnicodeData.txt (Debian's unicode-data) to decompose with";
}

// The same context rules on input in other forms: decomposed, halfwidth or in capitals. Capitals
// depend on the neighbouring letters: Њ, Љ or Щ give two capitals or a title case pair, as in
// "LJUBA" and "Ljiljana".
INSTANTIATE_TEST_SUITE_P(
    DecomposedAndCapitals, DeliveredRules,
    ::testing::Values(
        RuleCase{"DecomposedKanaWithTheirContextRules", 0, u"か\u3099っこう ハ\u309Aン",
                 u"gakko pan"},
        RuleCase{"HalfwidthKanaAsTheirFullForms", 0, u"ｶﾞｯｺｳ ｼﾞｬｽﾞ ﾗｰﾒﾝ", u"gakko jazu ramen"},
        RuleCase{"DecomposedCyrillic", 0, u"И\u0306огурт Е\u0308лкин", u"Yogurt Yelkin"},
        RuleCase{"DecomposedGreekDigraphs", 0, u"Ευαγγελι\u0301α αυ\u0301ριο", u"Evangelia avrio"},
        RuleCase{"CyrillicCapitalsStayCapitals", 0, u"ЩУКА ЖУРНАЛ ЧЕХОВА ЕЛЕНА",
                 u"SHCHUKA ZHURNAL CHEKHOVA YELENA"},
        RuleCase{"CyrillicTitleCaseStaysTitleCase", 0, u"Щукин Чехова Елена",
                 u"Shchukin Chekhova Yelena"},
        RuleCase{"GreekCapitalsWithTheirDigraphs", 0, u"ΘΕΑΤΡΟ ΑΥΤΟΣ Θέατρο",
                 u"THEATRO AFTOS Theatro"},
        RuleCase{"ArmenianAndUkrainianCapitals", 0, u"ԵՐԵՎԱՆ КИЇВ ЧЕРНІГІВ",
                 u"YEREVAN KYIV CHERNIHIV"},
        RuleCase{"OtherCapitalsTakeTheNextLettersCase", 0, u"Љиљана ЉУБА Þingvellir ÞING",
                 u"Ljiljana LJUBA Thingvellir THING"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Every entry of a file keyed on its first unit: key -> replacement.
std::map<std::u16string, std::u16string> Entries(const std::vector<char16_t>& text) {
  std::map<std::u16string, std::u16string> entries;
  for (const std::u16string& line : Lines(text)) {
    // The search starts at index 1, so an entry whose key is '=' itself would still be split after
    // its key. Empty lines find nothing and are skipped; of two entries with one key the later
    // stays.
    const size_t equals = line.find(u'=', 1);
    if (equals != std::u16string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return entries;
}

// A suite of its own, so that it can be instantiated without the default, which would be compared
// with itself.
class LanguageSets : public DeliveredTables {};

TEST_P(LanguageSets, ReadEveryOtherScriptAsTheDefault) {
  // The units whose entries the set makes its own: its language's script.
  // Everything else reads as in the default.
  const ListedSet* own = nullptr;
  // The pointer leads into the list that ListedSets keeps, so it outlives the loop.
  for (const ListedSet& set : ListedSets()) {
    if (GetParam() == set.code) own = &set;
  }
  // Without ranges each difference from the default, the intended ones included, would be reported
  // below; one message naming the cause takes their place.
  ASSERT_TRUE(own != nullptr && !own->ownUnits.empty())
      << "sets/sets.tsv says of no units that the set " << GetParam()
      << " makes them its own: give its own_units in tools/tablegen/tablegen/sets.py";
  auto isOwn = [own](char16_t unit) {
    for (auto [lo, hi] : own->ownUnits) {
      if (unit >= lo && unit <= hi) return true;
    }
    return false;
  };
  const DeliveredSet& base = Delivered("default");
  // The same comparison for both files, with the default first and the set second in each pair.
  for (const auto& file : {std::pair(&base.charText, &Set().charText),
                           std::pair(&base.sequenceText, &Set().sequenceText)}) {
    std::map<std::u16string, std::u16string> theirs = Entries(*file.first);
    std::map<std::u16string, std::u16string> ours = Entries(*file.second);
    ASSERT_FALSE(ours.empty());
    for (const auto& [key, replacement] : theirs) {
      // The first unit of the key decides who owns an entry. The set may change or leave out its
      // own entries freely.
      if (isOwn(key[0])) continue;
      auto found = ours.find(key);
      if (found == ours.end()) {
        ADD_FAILURE() << "no entry for " << Show(key);
      } else {
        EXPECT_EQ(Show(found->second), Show(replacement)) << "entry " << Show(key);
      }
    }
    // The other direction: the loop above finds entries missing or changed, this one finds entries
    // that the set adds outside its own units.
    for (const auto& [key, replacement] : ours) {
      EXPECT_TRUE(isOwn(key[0]) || theirs.count(key)) << "entry " << Show(key) << " is new";
    }
  }
}

std::vector<std::string> LanguageSetCodes() {
  std::vector<std::string> codes = SetCodes();
  // ListedSets puts the default first even when there is no list, so there is an element to erase
  // and it is the right one.
  codes.erase(codes.begin());
  return codes;
}

std::string SetName(const ::testing::TestParamInfo<std::string>& info) {
  return TestNameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(EverySet, DeliveredTables, ::testing::ValuesIn(SetCodes()), SetName);
INSTANTIATE_TEST_SUITE_P(EverySet, LanguageSets, ::testing::ValuesIn(LanguageSetCodes()), SetName);
// With no list there are no language sets and the suite gets no parameters, which GoogleTest would
// otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LanguageSets);

// A language set's own rules, field 4.
struct SetRuleCase {
  // The code as sets/sets.tsv has it; the test checks that it is listed.
  const char* set;
  const char* name;
  const char16_t* input;
  const char16_t* expected;
};

void PrintTo(const SetRuleCase& c, std::ostream* out) { *out << c.set << "_" << c.name; }

class LanguageRules : public ::testing::TestWithParam<SetRuleCase> {};

TEST_P(LanguageRules, FollowTheLanguagesSystem) {
  const SetRuleCase& c = GetParam();
  // Checked before the set is read: an unlisted code would lead to missing files and empty tables,
  // and the failure would look like a wrong spelling.
  bool delivered = false;
  for (const std::string& code : SetCodes()) delivered |= code == c.set;
  ASSERT_TRUE(delivered) << "sets/sets.tsv lists no set " << c.set;
  EXPECT_EQ(Show(Delivered(c.set).Pass(c.input)), Show(c.expected));
}

// The cases for one script show where sets part ways: Щ is "Shch" in the Ukrainian Щорс and "Sht"
// in the Bulgarian Щастие. Endings matter as well: София ends in "ia", while Мариян keeps "iya"
// inside the word.
INSTANTIATE_TEST_SUITE_P(
    FieldFour, LanguageRules,
    ::testing::Values(
        SetRuleCase{"uk", "LettersOfTheNationalSystem", u"Житомир Харків Щорс Ґалаґан",
                    u"Zhytomyr Kharkiv Shchors Galagan"},
        SetRuleCase{"uk", "IotatedVowelsAtTheStartAndInside",
                    u"Єнакієве Їжакевич Йосипівка Стрий Юрій Ялта Гаєвий ялта",
                    u"Yenakiieve Yizhakevych Yosypivka Stryi Yurii Yalta Haievyi yalta"},
        SetRuleCase{"uk", "ZghAndTheApostrophe", u"Згурівка Пʼятихатки П'ятихатки Мар’яна",
                    u"Zghurivka Piatykhatky Piatykhatky Mariana"},
        SetRuleCase{"uk", "CapitalsStayCapitals", u"ЖИТОМИР ЗГУРІВКА ЯЛТА",
                    u"ZHYTOMYR ZGHURIVKA YALTA"},
        SetRuleCase{"sr", "GajsLettersFolded", u"Његош Ђаковица Ћуприја Чачак Ужице Џеп",
                    u"Njegos Djakovica Cuprija Cacak Uzice Dzep"},
        SetRuleCase{"sr", "DigraphsInCapitalsAndTitleCase", u"ЉУБЉАНА Љиљана",
                    u"LJUBLJANA Ljiljana"},
        SetRuleCase{"bg", "StreamlinedSystem", u"Търново Хасково Щастие Юрий",
                    u"Tarnovo Haskovo Shtastie Yuriy"},
        SetRuleCase{"bg", "FinalIyaIsIa", u"София България.txt Мариян",
                    u"Sofia Balgaria.txt Mariyan"},
        SetRuleCase{"be", "BgnPcgn", u"Віцебск Магілёў", u"Vitsyebsk Mahilyow"},
        SetRuleCase{"mk", "MacedonianLatinFolded", u"Охрид Штип Ѓорѓи Ќерка Ѕвезда",
                    u"Ohrid Stip Gorgi Kerka Dzvezda"},
        SetRuleCase{"kk", "BgnPcgn", u"Қарағанды Өскемен Шымкент", u"Qaraghandy Oskemen Shymkent"},
        SetRuleCase{"fa", "PersianLetters", u"ثروت ذرت ضیا ظهر ژاله", u"srut zrt zya zhr zhalh"},
        SetRuleCase{"fa", "VowelMarks", u"پِدَر بَرادَر زُود", u"pedar baradar zud"},
        SetRuleCase{"fa", "YeAndVavAfterAConsonantAreLongVowels", u"شیر بید دود نور",
                    u"shir bid dud nur"},
        SetRuleCase{"fa", "YeAndVavAreConsonantsFirstAfterAVowelAndBeforeAlef",
                    u"یار وزیر پایان آواز دریا جواد", u"yar vzir payan avaz drya jvad"},
        SetRuleCase{"fa", "AlefYeBeginningAWordIsI", u"ایران ایل", u"iran il"},
        // At the very end of the text the pass cannot tell the silent he.
        SetRuleCase{"fa", "SilentHeWhereAWordEnds", u"خانه.txt کوچه باغ خانه\u200cها سوریه",
                    u"khaneh.txt kucheh bagh khanehha suriyeh"},
        SetRuleCase{"fa", "PointedYeClosingKasraAndAlefWithFathatan", u"حُسِیْن بِیْن اَصْلاً بعداً",
                    u"hoseyn beyn aslan bdan"},
        // Kana keep the default's Hepburn in the Japanese set.
        SetRuleCase{"ja", "KanaAsInTheDefault", u"ほっかいどう ラーメン", u"hokkaido ramen"}),
    [](const ::testing::TestParamInfo<SetRuleCase>& info) {
      // The code goes in front because sets share case names: "BgnPcgn" occurs for both be and kk,
      // and two tests of one name are not allowed.
      return TestNameOf(info.param.set) + "_" + info.param.name;
    });

}  // namespace
}  // namespace veloma
