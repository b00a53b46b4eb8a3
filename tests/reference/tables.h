// The readers and the pass written plainly, as the rules of docs/tables.md
// and docs/fields.md say them, unit by unit and without any index: the
// module's readers and pass are held against these. The readers are the
// module's first ones, which wrote their terminators into the text they
// read and linked each entry to the head of its chain.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tables/char_table.h"
#include "tables/sequence_table.h"

namespace veloma::reference {

// The character table: the replacement of each unit that has an entry.
using CharEntries = std::map<char16_t, std::u16string>;

CharEntries ReadCharTable(std::u16string_view file);

// A sequence entry: the run's units after the first, and its replacement.
struct Run {
  std::u16string tail;
  std::u16string replacement;
  bool operator==(const Run&) const = default;
};

// Each first unit's chain, its newest entry first.
using Chains = std::map<char16_t, std::vector<Run>>;

struct SequenceReading {
  Chains chains;
  size_t entries = 0;
  size_t stopOffset = 0;
  SequenceStop stop = SequenceStop::EndOfText;
};

SequenceReading ReadSequenceTable(std::u16string_view file);

// The first run of `first`'s chain whose tail begins `rest`, or nullptr.
const Run* FindRun(const Chains& chains, char16_t first, std::u16string_view rest);

// The pass over `text` with the tables given (`sequences` may be nullptr),
// cut to `limit` units and to the work buffer's room.
std::u16string Pass(const CharEntries& chars, const Chains* sequences, unsigned codePage,
                    std::u16string_view text, int limit);

// Each run a table finds, as its key (the first unit and the tail) and its
// replacement.
using Runs = std::map<std::u16string, std::u16string>;

// The runs of the chains: for each key, the replacement of its first entry
// in chain order, the one the chain walk finds.
Runs RunsOf(const Chains& chains);

// A run as the module's table lists it.
struct ListedRun {
  std::u16string key;
  std::u16string replacement;
  int matched;  // the units the match says the run covers
};

// The module's tables as the reference holds them, to compare.
CharEntries CharEntriesOf(const CharTable& table);
// Every run the table lists, in its order.
std::vector<ListedRun> ListedRunsOf(const SequenceTable& table);
// The same as a map; a key listed twice keeps its last listing.
Runs RunsOf(const SequenceTable& table);

}  // namespace veloma::reference
