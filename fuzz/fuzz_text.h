// What the fuzz targets share: input bytes as UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace veloma::fuzzing {

// The input's whole UTF-16LE units and a terminator, in a buffer of exactly
// that size, so that any read past the terminator is caught.
inline std::vector<char16_t> TerminatedUnits(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    text[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);
  }
  text[size / 2] = 0;
  return text;
}

// Each distinct unit of `text` once, up to its terminator: the only units a
// reader can make keys or chains of, so that a run clears and checks only
// those instead of all 65,536.
inline std::vector<char16_t> DistinctUnits(const std::vector<char16_t>& text) {
  static std::vector<bool> seen(65536);
  std::vector<char16_t> units;
  for (char16_t unit : text) {
    if (!seen[unit]) {
      seen[unit] = true;
      units.push_back(unit);
    }
  }
  for (char16_t unit : units) seen[unit] = false;
  return units;
}

// Stops the run with a finding: libFuzzer keeps the input that caused it.
[[noreturn]] inline void Finding(const char* what) {
  __builtin_printf("finding: %s\n", what);
  __builtin_trap();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Finding(what);
}

}  // namespace veloma::fuzzing
