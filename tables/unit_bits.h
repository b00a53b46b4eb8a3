// Sets of UTF-16 units as bits: bit u of word u / 64.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace veloma {

inline constexpr size_t kUnitBitWords = 65536 / 64;

using UnitBits = uint64_t[kUnitBitWords];

// Calls `visit(unit)` for each unit of `bits`, in increasing order.
template <typename Visit>
void ForEachUnit(const UnitBits& bits, Visit visit) {
  for (size_t word = 0; word < kUnitBitWords; ++word) {
    for (uint64_t left = bits[word]; left != 0; left &= left - 1) {
      visit(static_cast<char16_t>(word * 64 + static_cast<size_t>(std::countr_zero(left))));
    }
  }
}

}  // namespace veloma
