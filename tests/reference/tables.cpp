/*
 * Models the two table files and the replacement pass with plain strings and containers.
 * ReadCharTable and ReadSequenceTable turn a file's text into entries, cutting their working copy
 * into strings by writing 0 over line ends. Pass applies such entries to a text, asking FindRun
 * for a sequence before it tries a single unit. CharEntriesOf, ListedRunsOf and the RunsOf
 * overloads bring a CharTable, a SequenceTable or the chains read here into simple containers that
 * can be compared.
 */
#include "tests/reference/tables.h"

#include <algorithm>
#include <utility>

#include "translit/transliterate.h"

namespace veloma::reference {

namespace {

bool IsBreak(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// The file's units and a terminator; a unit of 0 in the file ends the text.
std::u16string Terminated(std::u16string_view file) {
  std::u16string text(file);
  // Lets the readers look one unit past any unit that is not 0 without leaving the text.
  text.push_back(0);
  return text;
}

}  // namespace

CharEntries ReadCharTable(std::u16string_view file) {
  std::u16string text = Terminated(file);
  std::map<char16_t, size_t> starts;  // where each key's replacement begins
  size_t position = 0;
  while (text[position] != 0) {
    size_t key = position;
    bool found = true;
    // The key is the single unit before the next '=', wherever that is: "ab=x" gives the key b,
    // and lines without '=' are passed over. In "==x" the key is '=' itself.
    while (text[key + 1] != u'=') {
      ++key;
      if (text[key] == 0) {
        found = false;
        break;
      }
    }
    if (!found) break;
    // Only the position is kept for now, and a key met again takes the later one.
    starts[text[key]] = key + 2;
    // From the key itself to the first line end, which becomes a terminator.
    size_t end = key;
    while (text[end] != 0 && !IsBreak(text[end])) ++end;
    // The last line may lack a line end; its entry already counts.
    if (text[end] == 0) break;
    text[end] = 0;
    position = end + 1;
  }
  CharEntries entries;
  // Read only after all cuts are made, because a replacement runs to the first 0 after its start.
  // In "\n=x\r\na=b\r\n" the key \n is cut at itself, so its replacement goes on to the cut after
  // b: "x\r\na=b".
  for (const auto& [key, start] : starts) entries[key] = std::u16string(text.c_str() + start);
  return entries;
}

SequenceReading ReadSequenceTable(std::u16string_view file) {
  std::u16string text = Terminated(file);
  SequenceReading reading;
  auto stop = [&](size_t offset, SequenceStop why) {
    reading.stopOffset = offset;
    reading.stop = why;
    return reading;
  };
  // scan looks for the unit before '=', and mark stays on the last line break before the key. In
  // "\r\nab=c" they end up at 3 and 1, a key of two units.
  size_t scan = 0;
  size_t mark = 0;
  for (;;) {
    if (text[scan] == 0) return stop(scan, SequenceStop::EndOfText);
    while (text[scan + 1] != u'=') {
      if (IsBreak(text[scan])) mark = scan;
      ++scan;
      if (text[scan] == 0) return stop(scan, SequenceStop::EndOfText);
    }
    // The cut that ended the previous entry left 0 at mark. Unless another line break comes before
    // the next '=', as \n does after \r, mark still points at that 0 and reading stops. On a first
    // line with no break before it, the distance is one less than the key's length: 1 for "ab=c".
    if (text[mark] == 0 || scan - mark < kSequenceKeyMinUnits) {
      return stop(scan, IsBreak(text[scan]) ? SequenceStop::KeyMissing
                        : text[mark] == 0   ? SequenceStop::LoneLineBreak
                                            : SequenceStop::KeyTooShort);
    }
    if (IsBreak(text[mark])) ++mark;
    Run run;
    // The first unit is stored apart, as the key of the chain. A key longer than kSequenceKeyUnits
    // loses its end.
    run.tail = text.substr(mark + 1, std::min(scan - mark, kSequenceKeyUnits - 1));
    const char16_t first = text[mark];
    const size_t replacement = scan + 2;
    // When the unit before '=' is a line break, the entry ends right there. Its replacement still
    // starts after '=', and with no later line end cut yet it runs on over the following lines, up
    // to the length limit below.
    if (!IsBreak(text[scan])) scan += 2;
    while (text[scan] != 0 && !IsBreak(text[scan])) ++scan;
    mark = scan;
    const char16_t ended = text[scan];
    text[scan] = 0;
    const std::u16string rest(text.c_str() + replacement);
    run.replacement = rest.substr(0, kSequenceReplacementUnits);
    std::vector<Run>& chain = reading.chains[first];
    // Newest first, so that FindRun meets a later entry before an earlier one with the same key.
    chain.insert(chain.begin(), run);
    ++reading.entries;
    if (ended == 0) return stop(scan, SequenceStop::EndOfText);
    ++scan;
  }
}

const Run* FindRun(const Chains& chains, char16_t first, std::u16string_view rest) {
  const auto chain = chains.find(first);
  if (chain == chains.end()) return nullptr;
  // The first match wins, not the longest: a newer tail "a" hides an older "ab". A tail longer
  // than the rest of the text cannot match.
  for (const Run& run : chain->second) {
    if (rest.substr(0, run.tail.size()) == run.tail) return &run;
  }
  return nullptr;
}

namespace {

struct Range {
  unsigned codePage;
  char16_t first;
  char16_t last;
};
// clang-format off
constexpr Range kNative[] = {
    {932, 0x3041, 0x30FF},  {932, 0xFF00, 0xFFEF},  {1251, 0x0000, 0x04FF},
    {1252, 0x0080, 0x00FF}, {1253, 0x0370, 0x03FF}, {1255, 0x0591, 0x05FE},
    {1256, 0x0600, 0x06FF}, {1256, 0xFB50, 0xFDFF}, {1256, 0xFE70, 0xFEFF},
};
// clang-format on

bool IsNative(unsigned codePage, char16_t unit) {
  // Both ends of a range count. The row of 1251 starts at 0, so ASCII is native there, while under
  // 1252 it goes on to the tables.
  return std::any_of(std::begin(kNative), std::end(kNative), [&](const Range& range) {
    return range.codePage == codePage && unit >= range.first && unit <= range.last;
  });
}

bool IsSmallKana(char16_t unit) {
  return unit == u'ゃ' || unit == u'ゅ' || unit == u'ょ' || unit == u'ャ' || unit == u'ュ' ||
         unit == u'ョ';
}

}  // namespace

std::u16string Pass(const CharEntries& chars, const Chains* sequences, unsigned codePage,
                    std::u16string_view text, int limit) {
  // Text after a 0 is ignored, and a negative limit below gives the text back without any
  // replacement.
  text = text.substr(0, text.find(u'\0'));
  if (limit < 0) return std::u16string(text);
  std::u16string result;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    // Tested before both tables, so a native unit cannot start a sequence, though a match that
    // began earlier may take it in.
    if (IsNative(codePage, unit)) {
      result += unit;
      ++i;
      continue;
    }
    const Run* run = sequences != nullptr ? FindRun(*sequences, unit, text.substr(i + 1)) : nullptr;
    if (run != nullptr) {
      result += run->replacement;
      i += 1 + run->tail.size();
      continue;
    }
    const auto entry = chars.find(unit);
    if (entry == chars.end()) {
      result += unit;
    } else if (i + 1 < text.size() && IsSmallKana(text[i + 1])) {
      // Before a small kana only the first unit stays: with き=ki and ゃ=ya, きゃ becomes k and then
      // ya, "kya". An empty replacement adds nothing.
      if (!entry->second.empty()) result += entry->second[0];
    } else {
      result += entry->second;
    }
    ++i;
  }
  // The work buffer keeps its last unit for the terminator.
  const size_t room = std::min<size_t>(static_cast<size_t>(limit), kPassBufferUnits - 1);
  // The limit counts units of the result and may fall inside a replacement: "shaki" with a limit
  // of 4 gives "shak".
  return result.substr(0, room);
}

CharEntries CharEntriesOf(const CharTable& table) {
  CharEntries entries;
  for (size_t unit = 0; unit < kUnitCount; ++unit) {
    std::u16string_view replacement;
    // A replacement found but empty still makes an entry, since Pass drops such a unit but keeps
    // one that has no entry.
    if (FindReplacement(table, static_cast<char16_t>(unit), &replacement)) {
      entries[static_cast<char16_t>(unit)] = std::u16string(replacement);
    }
  }
  return entries;
}

Runs RunsOf(const Chains& chains) {
  Runs runs;
  for (const auto& [first, chain] : chains) {
    // The first entry of a key in the chain is the newest, and stays.
    for (const Run& run : chain) runs.emplace(first + run.tail, run.replacement);
  }
  return runs;
}

std::vector<ListedRun> ListedRunsOf(const SequenceTable& table) {
  std::vector<ListedRun> listed;
  ForEachRun(
      table,
      [](void* context, const char16_t* key, size_t keyUnits, const SequenceMatch& match) {
        // The callback captures nothing and reaches the list through context. Key and replacement
        // are copied into strings of their own, and a null replacement becomes an empty one.
        static_cast<std::vector<ListedRun>*>(context)->push_back(
            {std::u16string(key, keyUnits),
             match.replacement == nullptr ? std::u16string()
                                          : std::u16string(match.replacement, match.units),
             match.matched});
      },
      &listed);
  return listed;
}

Runs RunsOf(const SequenceTable& table) {
  Runs runs;
  // Should a key be listed twice, the last one stays here, whereas the overload for chains keeps
  // the first.
  for (ListedRun& run : ListedRunsOf(table)) runs[run.key] = std::move(run.replacement);
  return runs;
}

}  // namespace veloma::reference
