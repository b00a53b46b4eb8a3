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

// Where a table's one load stands. A failure is final for the process; while
// the first attempt runs the state already reads as 0.
enum class TableState : int { kNotYetAttempted = -1, kFailedOrLoading = 0, kLoaded = 1 };

// The one-time loads of the tables from the files beside the module: the
// first call attempts the load, exactly once per process even when threads
// race; later calls wait for that attempt and give its outcome. 1 when the
// table is loaded, 0 otherwise.
int LoadSequenceTable();
int LoadCharTable();

// Loads the sequence table, then the character table, and gives the tables
// to use. `chars` is nullptr when the character table is not loaded, and
// then no pass runs; `sequences` is nullptr when the sequence table is not,
// and the pass runs with the character table alone.
ReplacementTables LoadProcessTables();

// Where each table's load stands.
TableState CharTableState();
TableState SequenceTableState();

}  // namespace veloma
