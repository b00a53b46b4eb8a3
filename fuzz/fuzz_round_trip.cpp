// Fields 0, 1 and 2 by the round-trip tables against the same fields by the
// conversions themselves, for any text, code page and capacity: the two must
// give the same value, and neither may write past the host's buffer.
//
// Input: a byte for the code page, two bytes of capacity, then the text
// (UTF-16LE units; those after the 2,100th are left out).
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "plugin/host_interface.h"
#include "plugin/round_trips.h"

using namespace veloma;
using namespace veloma::fuzzing;

namespace {

constexpr unsigned kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,
                                   1252, 1253, 1254, 1255, 1256, 1257, 1258};
constexpr size_t kMostUnits = 2100;
constexpr size_t kGuard = 16;
constexpr unsigned char kPattern = 0xA5;

struct HostBuffer {
  explicit HostBuffer(int cap)
      : memory(kGuard + 2 * (static_cast<size_t>(cap) + 1) + kGuard, kPattern) {}
  unsigned char* value() { return memory.data() + kGuard; }
  std::vector<unsigned char> memory;

  bool GuardsKept() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (memory[i] != kPattern || memory[memory.size() - 1 - i] != kPattern) return false;
    }
    return true;
  }
  // The value's units up to its terminator; false when it has none.
  bool Value(std::vector<char16_t>* units) const {
    for (size_t i = kGuard; i + 1 < memory.size() - kGuard; i += 2) {
      const char16_t unit = static_cast<char16_t>(memory[i] | memory[i + 1] << 8);
      if (unit == 0) return true;
      units->push_back(unit);
    }
    return false;
  }
};

void ExpectSame(HostBuffer& byTable, HostBuffer& byConversions) {
  Check(byTable.GuardsKept() && byConversions.GuardsKept(), "written outside the host's buffer");
  std::vector<char16_t> tableValue;
  std::vector<char16_t> conversionsValue;
  Check(byTable.Value(&tableValue) && byConversions.Value(&conversionsValue), "no terminator");
  Check(tableValue == conversionsValue, "the table's value differs from the conversions'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const unsigned codePage = kCodePages[data[0] % std::size(kCodePages)];
  const unsigned second = SecondCodePageOf(codePage);
  const int cap = (data[1] | data[2] << 8) % 1100;
  std::vector<char16_t> text = TerminatedUnits(data + 3, size - 3);
  if (text.size() > kMostUnits + 1) {
    text.resize(kMostUnits + 1);
    text.back() = 0;
  }

  Check(PathLeavesCodePage(codePage, text.data(), RoundTrips::kByTable) ==
            PathLeavesCodePage(codePage, text.data(), RoundTrips::kByConversions),
        "field 0 by the table differs from the conversions'");

  HostBuffer field1ByTable(cap);
  HostBuffer field1ByConversions(cap);
  DeliverThroughCodePage(codePage, text.data(), field1ByTable.value(), cap, RoundTrips::kByTable);
  DeliverThroughCodePage(codePage, text.data(), field1ByConversions.value(), cap,
                         RoundTrips::kByConversions);
  ExpectSame(field1ByTable, field1ByConversions);

  HostBuffer field2ByTable(cap);
  HostBuffer field2ByConversions(cap);
  DeliverThroughCodePages(codePage, second, text.data(), field2ByTable.value(), cap,
                          RoundTrips::kByTable);
  DeliverThroughCodePages(codePage, second, text.data(), field2ByConversions.value(), cap,
                          RoundTrips::kByConversions);
  ExpectSame(field2ByTable, field2ByConversions);
  return 0;
}
