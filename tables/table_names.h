// The table files' names. The module reads the tables named after its own
// file: the name up to its last dot, then a suffix. The delivered tables, and
// every set's, are named after veloma.wdx64.
#pragma once

namespace veloma {

inline constexpr char16_t kCharTableSuffix[] = u"1.tbl";
inline constexpr char16_t kSequenceTableSuffix[] = u"2.tbl";

inline constexpr char16_t kDeliveredCharTable[] = u"veloma1.tbl";
inline constexpr char16_t kDeliveredSequenceTable[] = u"veloma2.tbl";

}  // namespace veloma
