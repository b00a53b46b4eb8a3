// The process's two replacement tables: loaded once, on the first request
// that needs them, and only read afterwards.
#pragma once

#include "tables/char_table.h"
#include "tables/sequence_table.h"

namespace veloma {

// The tables a pass consults; `sequences` may be nullptr.
struct ReplacementTables {
  const CharTable* chars;
  const SequenceTable* sequences;
};

// What became of a table's one load. A failure is final for the process.
enum class TableLoad { kNotYetAttempted, kLoading, kFailed, kLoaded };

// Loads both tables from the files beside the module on the first call, the
// sequence table first, each exactly once per process even when threads
// race; later calls wait for that attempt and give its outcome. `chars` is
// nullptr when the character table is not loaded, and then no pass runs;
// `sequences` is nullptr when the sequence table is not, and the pass runs
// with the character table alone.
ReplacementTables LoadProcessTables();

// Where each table's load stands, for the tests.
TableLoad CharTableLoad();
TableLoad SequenceTableLoad();

}  // namespace veloma
