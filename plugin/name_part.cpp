#include "plugin/name_part.h"

#include <bit>
#include <cstdint>

namespace veloma {

namespace {

// Eight units in the lanes of one vector. The compiler picks the machine's
// vector instructions, or plain ones where it has none.
using Lanes = uint16_t __attribute__((vector_size(16), may_alias));
using Bytes = uint8_t __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));
constexpr uintptr_t kBlockBytes = sizeof(Lanes);
constexpr int kLanes = 8;
// Lane 0 is the lowest byte of the masks below.
static_assert(std::endian::native == std::endian::little);

// The lanes of a block that hold the separator and those that hold 0, one
// byte a lane (0 or 0xFF), lane 0 lowest.
struct BlockHits {
  uint64_t separators;
  uint64_t ends;
};

// Not instrumented by the address and thread sanitizers: an aligned block
// may hold bytes on either side of the path, which take no part in the
// answer.
__attribute__((no_sanitize("address", "thread"))) BlockHits HitsOf(const char16_t* block,
                                                                   const Lanes& separators) {
  const Lanes units = *reinterpret_cast<const Lanes*>(block);
  const auto atSeparator = reinterpret_cast<Bytes>(units == separators);
  const auto atEnd = reinterpret_cast<Bytes>(units == Lanes{});
  // A lane's two bytes are alike: one of each makes the masks one byte a
  // lane, both in one vector.
  const auto packed = reinterpret_cast<Halves>(__builtin_shufflevector(
      atSeparator, atEnd, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30));
  return {packed[0], packed[1]};
}

// The lane of the highest byte set; `bytes` is not 0.
int HighestLane(uint64_t bytes) { return (63 ^ std::countl_zero(bytes)) / 8; }

}  // namespace

PathParts FindNamePartByUnits(const char16_t* path, char16_t separator) {
  const char16_t* name = path;
  const char16_t* p = path;
  for (; *p != 0; ++p) {
    if (*p == separator) name = p + 1;
  }
  return {name, p};
}

PathParts FindNamePart(const char16_t* path, char16_t separator) {
  const auto address = reinterpret_cast<uintptr_t>(path);
  if (address % alignof(char16_t) != 0) return FindNamePartByUnits(path, separator);
  const uint16_t s = separator;
  const Lanes separators = {s, s, s, s, s, s, s, s};
  const auto* block = reinterpret_cast<const char16_t*>(address - address % kBlockBytes);
  // The lanes of the first block before the path do not count.
  const int lanesBefore = static_cast<int>(address % kBlockBytes / sizeof(char16_t));
  uint64_t inPath = ~uint64_t{0} << (8 * lanesBefore);
  // The last block that held a separator, and where in it they lie: the
  // name is known only at the end, so the blocks before pay no count.
  const char16_t* separatorBlock = nullptr;
  uint64_t separatorsThere = 0;
  for (;; block += kLanes, inPath = ~uint64_t{0}) {
    const BlockHits hits = HitsOf(block, separators);
    uint64_t separatorLanes = hits.separators & inPath;
    const uint64_t endLanes = hits.ends & inPath;
    if (endLanes != 0) {
      const int endLane = std::countr_zero(endLanes) / 8;
      // Only the separators before the terminator.
      separatorLanes &= ~(~uint64_t{0} << (8 * endLane));
      if (separatorLanes != 0) {
        separatorBlock = block;
        separatorsThere = separatorLanes;
      }
      const char16_t* name =
          separatorBlock == nullptr ? path : separatorBlock + HighestLane(separatorsThere) + 1;
      return {name, block + endLane};
    }
    separatorBlock = separatorLanes != 0 ? block : separatorBlock;
    separatorsThere = separatorLanes != 0 ? separatorLanes : separatorsThere;
  }
}

}  // namespace veloma
