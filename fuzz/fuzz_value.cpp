// ContentGetValueW and ContentGetValue through the exports, with the path,
// the field index and maxlen taken from the input, under the ANSI code page
// of the run's locale and with the sample tables beside the program. Guard
// bytes around the host's buffer are checked after every call, and so is
// the answer's shape: its code, its terminator, what it may hold.
//
// Input: a byte of flags, four bytes of field index, two bytes of maxlen,
// then the path (UTF-16LE units, or bytes for the 8-bit export).
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "plugin/host_interface.h"

using namespace veloma::fuzzing;
using namespace veloma;

namespace {

constexpr size_t kGuard = 64;
constexpr unsigned char kPattern = 0xA5;

// Mostly the indices around the catalogue, sometimes any 32-bit value.
int FuzzedFieldIndex(uint8_t flags, const uint8_t* bytes) {
  int32_t raw;
  std::memcpy(&raw, bytes, sizeof raw);
  if (flags & 0x80) return raw;
  return static_cast<int>(static_cast<uint32_t>(raw) % 8) - 1;  // -1 to 6
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const uint8_t flags = data[0];
  const int field = FuzzedFieldIndex(flags, data + 1);
  // Small buffers most of the time, now and then any size up to 8 KiB.
  int maxlen = data[5] | data[6] << 8;
  maxlen = (flags & 0x40) ? maxlen % 8193 : maxlen % 24 - 2;
  const bool wide = (flags & 1) == 0;
  const uint8_t* pathBytes = data + 7;
  const size_t pathSize = size - 7;

  const size_t capacity = maxlen > 0 ? static_cast<size_t>(maxlen) : 0;
  std::vector<unsigned char> memory(kGuard + capacity + kGuard, kPattern);
  unsigned char* buffer = memory.data() + kGuard;

  int code;
  if (wide) {
    std::vector<char16_t> path = TerminatedUnits(pathBytes, pathSize);
    code =
        ContentGetValueW(reinterpret_cast<HostWideChar*>(path.data()), field, 0, buffer, maxlen, 0);
  } else {
    std::vector<char> path(pathBytes, pathBytes + pathSize);
    path.push_back(0);
    code = ContentGetValue(path.data(), field, 0, buffer, maxlen, 0);
  }

  for (size_t i = 0; i < kGuard; ++i) {
    Check(memory[i] == kPattern && memory[kGuard + capacity + i] == kPattern,
          "written outside the host's buffer");
  }
  bool untouched = true;
  for (size_t i = 0; i < capacity; ++i) untouched = untouched && buffer[i] == kPattern;

  switch (code) {
    case kNoSuchField:
    case kFileError:
      Check(untouched, "an error answer wrote into the buffer");
      Check(code == kFileError || field < kHasUnicode ||
                field > (wide ? kNameReplaceUserAll : kNameNoUnicode),
            "no such field for a field");
      break;
    case kTypeBoolean: {
      Check(field == kHasUnicode && capacity >= 4, "a boolean without field 0 or room for it");
      int32_t value;
      std::memcpy(&value, buffer, sizeof value);
      Check(value == 0 || value == 1, "a boolean that is neither 0 nor 1");
      break;
    }
    case kTypeString: {
      Check(!wide && field == kNameNoUnicode, "an 8-bit text for another field");
      Check(std::memchr(buffer, 0, capacity) != nullptr, "an 8-bit text without terminator");
      break;
    }
    case kTypeWideString: {
      Check(wide && field >= kNameNoUnicode && field < kFieldCount && capacity >= 2,
            "a text for another field");
      // Fields 3 and 4 fill at most maxlen / 2 - 1 units.
      bool terminated = false;
      const size_t cap = capacity / 2 >= 1 ? capacity / 2 - 1 : 0;
      for (size_t i = 0; i <= cap && !terminated; ++i) {
        terminated = buffer[2 * i] == 0 && buffer[2 * i + 1] == 0;
      }
      Check(terminated, "a text not terminated within its capacity");
      break;
    }
    default:
      Finding("an answer code outside the host interface");
  }
  return 0;
}
