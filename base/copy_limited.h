// Bounded copies of terminated strings, used by the exports, the readers and
// the pass alike.
#pragma once

namespace veloma {

// Copies `source` whole when it has fewer than `limit` characters; otherwise
// its first `limit` characters and a terminator at index `limit`. The
// destination must hold `limit` + 1 characters. A negative limit copies
// nothing and writes nothing.
template <typename Char>
inline void CopyLimitedOf(Char* destination, const Char* source, int limit) {
  if (limit < 0) return;
  int i = 0;
  for (; i < limit && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
}

inline void CopyLimited(char* destination, const char* source, int limit) {
  CopyLimitedOf(destination, source, limit);
}

inline void CopyLimitedW(char16_t* destination, const char16_t* source, int limit) {
  CopyLimitedOf(destination, source, limit);
}

}  // namespace veloma
