// The few operating-system services the module relies on. One source file per
// platform implements them; nothing outside platform/ talks to the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veloma::platform {

// Separator of the paths the host hands over: '\\' on Windows, '/' on POSIX.
char16_t PathSeparator();

// The module's own full path, taken whole. `module` is what the load
// notification received. Writes at most `capacity` units including the
// terminator; returns the length without terminator, or 0 when the path
// cannot be had or does not fit.
size_t ModuleFilePath(void* module, char16_t* path, size_t capacity);

// Files, opened for reading only, sharing read and write with others.
using FileHandle = void*;  // nullptr: no file
FileHandle OpenFileForReading(const char16_t* path);
// False when the size cannot be had.
bool FileSize(FileHandle file, uint64_t* size);
// Reads at most `count` bytes; `*bytesRead` gets what was actually read (0 at
// the end of the file). False when the read fails.
bool ReadFromFile(FileHandle file, void* buffer, size_t count, size_t* bytesRead);
void CloseFile(FileHandle file);

// Memory straight from the system, for blocks of many pages: releasing
// gives them all back, which a heap may not do. Its pages come as they are
// first touched. nullptr when the memory cannot be had, or where
// these blocks are not used (a build whose memory checker watches the heap
// only); the caller then takes the heap.
void* AllocatePages(size_t bytes);
// `bytes` as given to AllocatePages.
void ReleasePages(void* block, size_t bytes);
// Maps at once the whole pages of a block about to be written whole, where
// the system can; else they come one fault each, as they are touched.
void PreparePages(void* block, size_t bytes);
// Gives back to the system the whole pages of [start, start + bytes), a
// stretch of a block from AllocatePages that is never touched again before
// the block is released.
void DiscardPages(void* start, size_t bytes);

// Number of the system's ANSI code page (1252, 1251, 932, ...). It does not
// change while a process runs: Windows asks the system, the POSIX stand-in
// takes it from the locale environment once, at the first call.
unsigned AnsiCodePage();

// Whether `byte` starts a double-byte character of `codePage` (0 stands for
// the ANSI code page); never for a single-byte code page or one that is not
// supported.
bool IsLeadByte(unsigned codePage, unsigned char byte);

// Conversions between UTF-16 and a code page (0 stands for the ANSI code
// page), with the conventions of the Windows calls:
// - `sourceLength` -1: the source is terminated and the terminator is
//   converted and counted too; otherwise exactly that many units/bytes are
//   converted and no terminator is added.
// - `capacity` counts units/bytes of `target`, terminator included. With
//   capacity 0 nothing is written and the size the result needs is returned.
// - Returns the number written (terminator included when converted), or 0
//   when the result does not fit or the code page is not supported.
// A unit the code page cannot hold (each surrogate half on its own) becomes
// "_".
int WideToCodePage(unsigned codePage, const char16_t* source, int sourceLength, char* target,
                   int capacity);
int CodePageToWide(unsigned codePage, const char* source, int sourceLength, char16_t* target,
                   int capacity);

// What a round trip through a code page, WideToCodePage and then
// CodePageToWide, does to each unit on its own: a unit is kept, becomes "_"
// or, on Windows, a look-alike.
struct RoundTripTable {
  // What each unit comes back as. 0 for a unit whose round trip may depend on
  // its neighbours or does not give exactly one unit back (on Windows each
  // surrogate half, which may convert as a pair): a text holding one must
  // take the conversions themselves. back[0] is 0.
  char16_t back[0x10000];
  // How many bytes each unit takes in the code page (0 where `back` is 0).
  uint8_t bytes[0x10000];
  // The most bytes any unit takes: texts of up to 2,046 / mostBytes units
  // fit a conversion of 2,047 bytes without counting.
  uint8_t mostBytes;
  // Every ASCII unit but U+0000 comes back as itself in one byte, so that a
  // stretch of them passes through untouched.
  bool keepsAscii;
};

// Sets `keepsAscii` from the rest of a table just built.
inline void NoteKeptAscii(RoundTripTable* table) {
  table->keepsAscii = true;
  for (char16_t unit = 1; unit < 0x80; ++unit) {
    if (table->back[unit] != unit || table->bytes[unit] != 1) table->keepsAscii = false;
  }
}

// The round-trip table of `codePage` (0 stands for the ANSI code page),
// built from the platform's own conversions on first use, once, however many
// threads ask, and kept until the process ends. nullptr when the code page
// is not supported or the table cannot be built; then only the conversions
// themselves give the answers.
const RoundTripTable* RoundTripTableFor(unsigned codePage);

}  // namespace veloma::platform
