#include "tables/file_reading.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace veloma {

namespace {

// The longest path Windows hands out, terminator included.
constexpr size_t kModulePathUnits = 32767;

std::atomic<unsigned> filesOpened{0};

// Blocks of this size or more (the tables' texts and entries) come straight
// from the system, and go back to it when released, where a heap would keep
// a freed text resident.
constexpr size_t kSystemBlockBytes = 256 * 1024;

// Files of this size or more have their buffer's pages mapped before they
// are read into it.
constexpr size_t kPreparedFileBytes = 64 * 1024;

// A block from the system begins its mapping after a header that says how
// large the mapping is. Sixteen bytes keep the block as aligned as the
// heap's own.
struct alignas(16) MappingHeader {
  size_t bytes;
};

// The blocks from the system not yet released, so that releasing tells them
// from the heap's, which carry nothing of ours: a pointer into a heap block
// rather than to its start would look lost to a leak checker. A block is
// taken from the heap when every place is held.
constexpr size_t kMappedBlockPlaces = 32;
std::atomic<void*> mappedBlocks[kMappedBlockPlaces];

void* AllocateMapped(size_t bytes) {
  if (bytes > std::numeric_limits<size_t>::max() - sizeof(MappingHeader)) return nullptr;
  const size_t total = bytes + sizeof(MappingHeader);
  auto* header = static_cast<MappingHeader*>(platform::AllocatePages(total));
  if (header == nullptr) return nullptr;
  header->bytes = total;
  void* block = header + 1;
  for (std::atomic<void*>& place : mappedBlocks) {
    void* empty = nullptr;
    if (place.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) return block;
  }
  platform::ReleasePages(header, total);
  return nullptr;
}

void* Allocate(size_t bytes) {
  void* block = bytes >= kSystemBlockBytes ? AllocateMapped(bytes) : nullptr;
  return block != nullptr ? block : std::malloc(bytes);
}

void Release(void* block) {
  if (block == nullptr) return;
  for (std::atomic<void*>& place : mappedBlocks) {
    void* held = block;
    if (place.compare_exchange_strong(held, nullptr, std::memory_order_acq_rel)) {
      MappingHeader* header = static_cast<MappingHeader*>(block) - 1;
      platform::ReleasePages(header, header->bytes);
      return;
    }
  }
  std::free(block);
}

// Only a block from the system gives pages back; a heap block stays whole.
void Trim(void* block, size_t keptBytes) {
  for (std::atomic<void*>& place : mappedBlocks) {
    if (place.load(std::memory_order_acquire) != block) continue;
    MappingHeader* header = static_cast<MappingHeader*>(block) - 1;
    const size_t blockBytes = header->bytes - sizeof(MappingHeader);
    if (keptBytes < blockBytes) {
      platform::DiscardPages(static_cast<unsigned char*>(block) + keptBytes,
                             blockBytes - keptBytes);
    }
    return;
  }
}

// A plain pointer with no lock: it must be set before another thread can ask for a table path.
void* tableModule = nullptr;

}  // namespace

const FileServices kSystemFiles = {
    platform::OpenFileForReading,
    platform::FileSize,
    platform::ReadFromFile,
    platform::CloseFile,
    Allocate,
    Release,
    Trim,
};

void SetTableModule(void* module) { tableModule = module; }

// With "/" as separator, "/p.q/mod.ext" and "1.tbl" give "/p.q/mod1.tbl": the cut is at 8, as the
// dot in "p.q" lies before the name, and 14 units are needed.
bool TablePathFrom(const char16_t* modulePath, const char16_t* suffix, char16_t* path,
                   size_t capacity) {
  const char16_t separator = platform::PathSeparator();
  size_t length = 0;
  size_t nameStart = 0;
  bool hasSeparator = false;
  for (; modulePath[length] != 0; ++length) {
    if (modulePath[length] == separator) {
      hasSeparator = true;
      nameStart = length + 1;
    }
  }
  if (!hasSeparator) return false;

  // Only a dot in the file name itself marks the extension.
  size_t cut = length;
  for (size_t i = nameStart; i < length; ++i) {
    if (modulePath[i] == u'.') cut = i;
  }

  const size_t suffixLength = std::char_traits<char16_t>::length(suffix);
  // The order keeps the unsigned subtractions from wrapping: each is reached once the test before
  // it has ruled that out.
  if (capacity == 0 || cut > capacity - 1 || suffixLength > capacity - 1 - cut) return false;
  for (size_t i = 0; i < cut; ++i) path[i] = modulePath[i];
  for (size_t i = 0; i < suffixLength; ++i) path[cut + i] = suffix[i];
  path[cut + suffixLength] = 0;
  return true;
}

char16_t* TablePath(const char16_t* suffix, const FileServices& files) {
  auto* modulePath = static_cast<char16_t*>(files.allocate(kModulePathUnits * sizeof(char16_t)));
  if (modulePath == nullptr) return nullptr;
  const size_t length = platform::ModuleFilePath(tableModule, modulePath, kModulePathUnits);
  if (length == 0) {
    files.release(modulePath);
    return nullptr;
  }

  // The table's path is never longer than the module's with the suffix added.
  const size_t capacity = length + std::char_traits<char16_t>::length(suffix) + 1;
  auto* path = static_cast<char16_t*>(files.allocate(capacity * sizeof(char16_t)));
  const bool derived = path != nullptr && TablePathFrom(modulePath, suffix, path, capacity);
  files.release(modulePath);
  if (!derived) {
    if (path != nullptr) files.release(path);
    return nullptr;
  }
  return path;
}

char16_t* ReadWholeFile(const char16_t* path, const FileServices& files, size_t* units) {
  platform::FileHandle file = files.open(path);
  if (file == nullptr) return nullptr;
  filesOpened.fetch_add(1, std::memory_order_relaxed);

  uint64_t size = 0;
  if (!files.size(file, &size) || size == 0 ||
      size > std::numeric_limits<size_t>::max() - kTextPaddingUnits * sizeof(char16_t)) {
    files.close(file);
    return nullptr;
  }
  const auto byteCount = static_cast<size_t>(size);
  void* block = files.allocate(byteCount + kTextPaddingUnits * sizeof(char16_t));
  if (block == nullptr) {
    files.close(file);
    return nullptr;
  }

  // The read fills the buffer's pages whole; mapping them first is cheaper
  // than a fault for each.
  if (byteCount >= kPreparedFileBytes) platform::PreparePages(block, byteCount);

  // A file may change while it is read: count what arrived, not what was
  // announced.
  auto* bytes = static_cast<unsigned char*>(block);
  size_t bytesRead = 0;
  while (bytesRead < byteCount) {
    const size_t wanted = byteCount - bytesRead;
    size_t got = 0;
    if (!files.read(file, bytes + bytesRead, wanted, &got)) {
      files.close(file);
      files.release(block);
      return nullptr;
    }
    if (got == 0) break;
    bytesRead += got < wanted ? got : wanted;
  }
  files.close(file);

  // Only whole UTF-16 units count; an odd last byte is overwritten.
  auto* text = static_cast<char16_t*>(block);
  const size_t unitCount = bytesRead / sizeof(char16_t);
  for (size_t i = 0; i < kTextPaddingUnits; ++i) text[unitCount + i] = 0;
  if (units != nullptr) *units = unitCount;
  return text;
}

char16_t* CopyText(const char16_t* text, size_t units, const FileServices& files) {
  auto* copy =
      static_cast<char16_t*>(files.allocate((units + kTextPaddingUnits) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, units * sizeof(char16_t));
  std::memset(copy + units, 0, kTextPaddingUnits * sizeof(char16_t));
  return copy;
}

unsigned FilesOpenedForReading() { return filesOpened.load(std::memory_order_relaxed); }

}  // namespace veloma
