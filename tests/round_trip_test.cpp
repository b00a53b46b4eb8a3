// The round-trip tables stand in for the conversions: for every unit alone,
// and for fields 0, 1 and 2 on texts of every kind and near every limit, they
// must give exactly what WideToCodePage and CodePageToWide give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "platform/platform.h"
#include "plugin/host_interface.h"
#include "plugin/round_trips.h"

namespace veloma {
namespace {

using platform::RoundTripTable;

constexpr unsigned kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258};

std::string Hex(const std::u16string& units) {
  std::string text;
  for (char16_t unit : units) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(unit));
    text += hex;
  }
  return text;
}

// What the conversions do to each unit alone, and the units of each kind
// that random texts are made of.
struct UnitsAlone {
  bool supported = false;
  std::vector<char16_t> back = std::vector<char16_t>(0x10000);
  std::vector<int> bytes = std::vector<int>(0x10000);
  std::vector<int> backUnits = std::vector<int>(0x10000);
  std::vector<unsigned char> firstByte = std::vector<unsigned char>(0x10000);
  std::vector<char16_t> native;      // beyond ASCII, kept
  std::vector<char16_t> doubleByte;  // kept, in two bytes
  std::vector<char16_t> lookAlikes;  // come back as another unit than "_"
  std::vector<char16_t> foreign;     // come back as "_"
};

const UnitsAlone& AloneIn(unsigned codePage) {
  static std::map<unsigned, UnitsAlone> cache;
  auto found = cache.find(codePage);
  if (found != cache.end()) return found->second;
  UnitsAlone& alone = cache[codePage];
  char probe[8];
  alone.supported = platform::WideToCodePage(codePage, u"a", 1, probe, sizeof probe) == 1;
  for (unsigned u = 1; alone.supported && u < 0x10000; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    char bytes[16];
    const int byteCount = platform::WideToCodePage(codePage, &unit, 1, bytes, sizeof bytes);
    char16_t back[16];
    const int backCount =
        byteCount > 0 ? platform::CodePageToWide(codePage, bytes, byteCount, back, 16) : 0;
    alone.bytes[u] = byteCount;
    alone.backUnits[u] = backCount;
    alone.back[u] = backCount > 0 ? back[0] : 0;
    alone.firstByte[u] = static_cast<unsigned char>(bytes[0]);
    if (IsSurrogate(unit) || backCount != 1) continue;
    if (alone.back[u] == unit && u >= 0x80) {
      alone.native.push_back(unit);
      if (byteCount == 2) alone.doubleByte.push_back(unit);
    } else if (alone.back[u] == u'_' && unit != u'_') {
      alone.foreign.push_back(unit);
    } else if (alone.back[u] != unit) {
      alone.lookAlikes.push_back(unit);
    }
  }
  return alone;
}

TEST(RoundTripTable, GivesWhatTheConversionsGiveEveryUnitAlone) {
  for (unsigned codePage : kCodePages) {
    SCOPED_TRACE(codePage);
    const UnitsAlone& alone = AloneIn(codePage);
    const RoundTripTable* table = platform::RoundTripTableFor(codePage);
    if (!alone.supported) {
      EXPECT_EQ(table, nullptr);
      continue;
    }
    ASSERT_NE(table, nullptr);
    int mismatches = 0;
    int marked = 0;
    int mostBytes = 1;
    for (unsigned u = 1; u < 0x10000; ++u) {
      const char16_t unit = static_cast<char16_t>(u);
      if (table->back[u] == 0) {
        ++marked;
        EXPECT_EQ(table->bytes[u], 0) << "U+" << Hex({unit});
        // Marked only where a unit alone does not plainly come back as one.
        const bool lead = platform::IsLeadByte(codePage, alone.firstByte[u]);
        const bool ownBytes = alone.bytes[u] == 1 ? !lead : alone.bytes[u] == 2 && lead;
        if (!IsSurrogate(unit) && alone.backUnits[u] == 1 && ownBytes && ++mismatches <= 10) {
          ADD_FAILURE() << "U+" << Hex({unit}) << " is marked but comes back as U+"
                        << Hex({alone.back[u]});
        }
        continue;
      }
      mostBytes = std::max(mostBytes, static_cast<int>(table->bytes[u]));
      if ((table->back[u] != alone.back[u] || table->bytes[u] != alone.bytes[u] ||
           alone.backUnits[u] != 1) &&
          ++mismatches <= 10) {
        ADD_FAILURE() << "U+" << Hex({unit}) << ": the table gives U+" << Hex({table->back[u]})
                      << "in " << int{table->bytes[u]} << " bytes, the conversions "
                      << alone.backUnits[u] << " units from " << alone.bytes[u] << " bytes, U+"
                      << Hex({alone.back[u]});
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(table->mostBytes, mostBytes);
    // Surrogate halves aside, a code page of the module holds or replaces
    // every unit on its own.
    EXPECT_LE(marked, 0x800);
    EXPECT_EQ(platform::RoundTripTableFor(codePage), table) << "built once";
  }
}

TEST(RoundTripTable, KeepsAsciiOnlyWhereEveryAsciiUnitComesBackAsOneByte) {
  for (unsigned codePage : kCodePages) {
    SCOPED_TRACE(codePage);
    const RoundTripTable* table = platform::RoundTripTableFor(codePage);
    if (table == nullptr) continue;
    bool kept = true;
    for (unsigned u = 1; u < 0x80; ++u) kept = kept && table->back[u] == u && table->bytes[u] == 1;
    EXPECT_EQ(table->keepsAscii, kept);
  }
}

TEST(RoundTripTable, OfCodePageZeroIsTheAnsiCodePagesOwn) {
  EXPECT_EQ(platform::RoundTripTableFor(0), platform::RoundTripTableFor(platform::AnsiCodePage()));
  EXPECT_EQ(platform::RoundTripTableFor(12345), nullptr);
}

// Random texts of the kinds of units that part a table from the conversions
// if anything does.
class TextMaker {
 public:
  TextMaker(const UnitsAlone& alone, unsigned seed) : alone_(alone), random_(seed) {}

  char16_t Unit() {
    switch (Below(10)) {
      case 0:
        return Pick(alone_.native, u'a');
      case 1:
        return Pick(alone_.doubleByte, u'b');
      case 2:
        return Pick(alone_.lookAlikes, u'c');
      case 3:
        return Pick(alone_.foreign, u'd');
      case 4:
        return static_cast<char16_t>(0xD800 + Below(0x800));  // a half alone
      case 5:
        return u'_';
      default:
        return static_cast<char16_t>(0x20 + Below(0x5F));
    }
  }

  // `units` units, with whole surrogate pairs among them now and then.
  std::u16string Text(size_t units, bool nativeOnly = false) {
    std::u16string text;
    while (text.size() < units) {
      if (!nativeOnly && Below(12) == 0 && text.size() + 2 <= units) {
        text += static_cast<char16_t>(0xD800 + Below(0x400));
        text += static_cast<char16_t>(0xDC00 + Below(0x400));
      } else if (nativeOnly) {
        text += Below(2) == 0 ? Pick(alone_.native, u'n') : static_cast<char16_t>(u'a' + Below(26));
      } else {
        text += Unit();
      }
    }
    return text;
  }

  size_t Below(size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound - 1)(random_);
  }

 private:
  char16_t Pick(const std::vector<char16_t>& pool, char16_t otherwise) {
    return pool.empty() ? otherwise : pool[Below(pool.size())];
  }
  const UnitsAlone& alone_;
  std::mt19937 random_;
};

// The host's buffer as both ways leave it: every byte, beyond `maxlen` too.
struct HostBuffer {
  explicit HostBuffer(int maxlen) : bytes(static_cast<size_t>(maxlen) + 64, 0xCD) {}
  std::vector<unsigned char> bytes;
  std::u16string Text() const {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      if (unit == 0) return text;
      text += unit;
    }
    return text + u"(no terminator)";
  }
};

bool HoldsMarkedUnit(const RoundTripTable* table, const std::u16string& text) {
  for (char16_t unit : text) {
    if (table != nullptr && table->back[unit] == 0) return true;
  }
  return false;
}

// Both ways for one text and one capacity: the same value, and nothing
// written past the host's buffer; every byte the same where the text takes
// the table all the way (a text that falls back may leave the table's units
// after the terminator).
void ExpectSameFinish(unsigned first, unsigned second, const std::u16string& text, int cap,
                      const std::string& what) {
  const int maxlen = (cap + 1) * 2;
  HostBuffer byTable(maxlen);
  HostBuffer byConversions(maxlen);
  if (second == 0) {
    DeliverThroughCodePage(first, text.c_str(), byTable.bytes.data(), cap, RoundTrips::kByTable);
    DeliverThroughCodePage(first, text.c_str(), byConversions.bytes.data(), cap,
                           RoundTrips::kByConversions);
  } else {
    DeliverThroughCodePages(first, second, text.c_str(), byTable.bytes.data(), cap,
                            RoundTrips::kByTable);
    DeliverThroughCodePages(first, second, text.c_str(), byConversions.bytes.data(), cap,
                            RoundTrips::kByConversions);
  }
  const std::string where = what + ", " + std::to_string(text.size()) + " units, cap " +
                            std::to_string(cap) + ": " + Hex(text.substr(0, 40));
  const std::u16string tableText = byTable.Text();
  const std::u16string conversionsText = byConversions.Text();
  if (tableText != conversionsText) {
    size_t at = 0;
    while (at < tableText.size() && at < conversionsText.size() &&
           tableText[at] == conversionsText[at]) {
      ++at;
    }
    FAIL() << "by the table " << tableText.size() << " units, by the conversions "
           << conversionsText.size() << "; from unit " << at
           << " on: " << Hex(tableText.substr(at, 8)) << "/ " << Hex(conversionsText.substr(at, 8))
           << "; " << where;
  }
  for (size_t i = static_cast<size_t>(maxlen); i < byTable.bytes.size(); ++i) {
    ASSERT_EQ(byTable.bytes[i], 0xCD) << "written past the buffer, " << where;
  }
  const bool marked = HoldsMarkedUnit(platform::RoundTripTableFor(first), text) ||
                      (second != 0 && HoldsMarkedUnit(platform::RoundTripTableFor(second), text));
  if (!marked) {
    ASSERT_TRUE(byTable.bytes == byConversions.bytes) << where;
  }
}

void ExpectSameFinishes(unsigned codePage, const std::u16string& text, int cap,
                        const std::string& what) {
  ExpectSameFinish(codePage, 0, text, cap, "field 1, " + what);
  ExpectSameFinish(codePage, SecondCodePageOf(codePage), text, cap, "field 2, " + what);
}

// Capacities around the text's length and the limits of the buffers.
std::vector<int> CapacitiesFor(size_t length) {
  const int n = static_cast<int>(length);
  return {0, 1, 2, n - 1, n, n + 1, n + 2, 1022, 1023, 1024, 1025, 1026, 4000};
}

TEST(RoundTripFinishes, AgreeWithTheConversionsOnRandomTexts) {
  for (unsigned codePage : kCodePages) {
    SCOPED_TRACE(codePage);
    const UnitsAlone& alone = AloneIn(codePage);
    if (!alone.supported) continue;
    TextMaker maker(alone, codePage);
    for (int n = 0; n < 400; ++n) {
      const std::u16string text = maker.Text(1 + maker.Below(40));
      const int cap = static_cast<int>(maker.Below(text.size() + 4));
      ExpectSameFinishes(codePage, text, cap, "random text");
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(RoundTripFinishes, AgreeWithTheConversionsNearEveryLengthLimit) {
  for (unsigned codePage : kCodePages) {
    SCOPED_TRACE(codePage);
    const UnitsAlone& alone = AloneIn(codePage);
    if (!alone.supported) continue;
    TextMaker maker(alone, codePage + 1);
    // The working text's 1,024 units, field 2's 1,022, and beyond: the byte
    // buffer's 2,046 bytes come first for a text of double-byte characters.
    for (size_t length : {1020u, 1021u, 1022u, 1023u, 1024u, 2045u, 2046u, 2047u, 2048u}) {
      for (bool nativeOnly : {false, true}) {
        const std::u16string text = maker.Text(length, nativeOnly);
        for (int cap : CapacitiesFor(length)) {
          if (cap < 0) continue;
          ExpectSameFinishes(codePage, text, cap, nativeOnly ? "native text" : "random text");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
    // Where the byte buffer fills up: double-byte characters, a few single
    // units, then a surrogate pair across the cut or just before it.
    const char16_t wide = alone.doubleByte.empty() ? u'w' : alone.doubleByte[0];
    for (size_t doubles = 1018; doubles <= 1024; ++doubles) {
      for (size_t singles = 0; singles <= 3; ++singles) {
        std::u16string text(doubles, wide);
        text += std::u16string(singles, u's');
        text +=
            u"\xD83D\xDE00\xD83D\xDE00"
            u"ab";
        text = text.substr(0, 1024);
        for (int cap : {1023, 1024, 1025, 4000}) {
          ExpectSameFinishes(codePage, text, cap, "double-byte characters and a pair");
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
    // Longer texts, whose bytes fill the buffer right before a pair, or
    // before one of its halves: the cut never splits it.
    for (int before = 2042; before <= 2046; ++before) {
      std::u16string text;
      int bytes = 0;
      while (bytes < before) {
        const char16_t unit = bytes + 2 <= before && !alone.doubleByte.empty()
                                  ? alone.doubleByte[maker.Below(alone.doubleByte.size())]
                                  : static_cast<char16_t>(u'a' + maker.Below(26));
        text += unit;
        bytes += alone.bytes[unit];
      }
      text +=
          u"\xD83D\xDE00\xD83D\xDE00"
          u"ab";
      for (int cap : {1024, 1025, 4000}) {
        ExpectSameFinish(codePage, 0, text, cap, "field 1, a pair at the byte buffer's end");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(RoundTripFinishes, Field0AgreesWithTheConversionsOnPathsOfAnyLength) {
  for (unsigned codePage : kCodePages) {
    SCOPED_TRACE(codePage);
    const UnitsAlone& alone = AloneIn(codePage);
    if (!alone.supported) continue;
    TextMaker maker(alone, codePage + 2);
    for (int n = 0; n < 300; ++n) {
      // Most paths hold only what the code page keeps; some get one other
      // unit, anywhere, in long paths across the pieces the conversions take.
      const size_t length = n % 10 == 0 ? 600 + maker.Below(2500) : 4 + maker.Below(80);
      std::u16string path = maker.Text(length, true);
      if (n % 3 == 1) path[maker.Below(path.size())] = maker.Unit();
      if (n % 7 == 2) path.insert(maker.Below(path.size()), u"\xD83D\xDE00");
      if (n % 11 == 3 && path.size() > 690) path.replace(681, 2, u"\xD83D\xDE00");
      EXPECT_EQ(PathLeavesCodePage(codePage, path.c_str(), RoundTrips::kByTable),
                PathLeavesCodePage(codePage, path.c_str(), RoundTrips::kByConversions))
          << path.size() << " units: " << Hex(path.substr(0, 40));
    }
  }
}

}  // namespace
}  // namespace veloma
