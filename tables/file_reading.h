// Where the table files are and how one is read whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace veloma {

// The file services ReadWholeFile uses; tests hand in failing ones.
struct FileServices {
  platform::FileHandle (*open)(const char16_t* path);
  bool (*size)(platform::FileHandle file, uint64_t* size);
  bool (*read)(platform::FileHandle file, void* buffer, size_t count, size_t* bytesRead);
  void (*close)(platform::FileHandle file);
  void* (*allocate)(size_t bytes);  // nullptr when memory cannot be had
  void (*release)(void* block);
  // May give back what lies after the first `keptBytes` of a block, which
  // are all that is touched until it is released; nullptr to keep it all.
  void (*trim)(void* block, size_t keptBytes);
};

// The system's files, and memory from the C heap or, for a large block,
// straight from the system (platform::AllocatePages). Blocks from its
// `allocate` go back through its `release` only.
extern const FileServices kSystemFiles;

// Derives a table file's path from the module's path: cut at the last "."
// after the last separator, if any, and append `suffix` (kCharTableSuffix, kSequenceTableSuffix).
// False when the module path holds no separator or the result does not fit
// in `capacity` units, terminator included.
bool TablePathFrom(const char16_t* modulePath, const char16_t* suffix, char16_t* path,
                   size_t capacity);

// The module whose path the table paths derive from: what the load
// notification received. Set once at load, before any request.
void SetTableModule(void* module);

// The same for the module set above. Allocates the path on the heap with
// `files.allocate`; nullptr on failure. The caller frees it with
// `files.release`.
char16_t* TablePath(const char16_t* suffix, const FileServices& files = kSystemFiles);

// Units of zeros a read text ends with, its terminator the first: a reader
// may load two words of four units from any unit of the text.
inline constexpr size_t kTextPaddingUnits = 8;

// Reads the whole file into a buffer from `files.allocate` and writes
// kTextPaddingUnits zeros after the last whole UTF-16 unit actually read. nullptr
// when the file cannot be opened, its size cannot be had or is 0, the buffer
// cannot be allocated, or a read fails. `units`, when given, receives the
// number of units before the terminator.
char16_t* ReadWholeFile(const char16_t* path, const FileServices& files = kSystemFiles,
                        size_t* units = nullptr);

// A copy of the `units` units of `text` in a block from `files.allocate`,
// ended as ReadWholeFile ends a text; nullptr without memory for it.
char16_t* CopyText(const char16_t* text, size_t units, const FileServices& files = kSystemFiles);

// How many files ReadWholeFile has opened in this process, so that tests can
// tell that each table file is read once however many threads ask first.
unsigned FilesOpenedForReading();

}  // namespace veloma
