// What the benchmark measures on: the corpus names in realistic paths, the
// module copies a host would load, and the table files they read.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host_interface.h"
#include "plugin/module_host.h"

namespace veloma::bench {

// The names of a corpus file: UTF-8, one a line, the name in the second
// column when the line has tabs; lines starting with '#' are comments. Empty on failure, `error`
// then says why.
std::vector<std::u16string> ReadCorpusNames(const std::filesystem::path& file, std::string* error);

// Each name under a directory part, with an extension, as a host hands it over.
std::vector<std::u16string> RealisticPaths(const std::vector<std::u16string>& names);

// Names of `units` UTF-16 units made mostly of supplementary-plane
// characters that `CraftedSequenceTable` holds, and BMP names of the same
// length made of the units outside ASCII of `bmpSource`. Both have a space
// in the same places, and no other ASCII: the pass takes ASCII units
// several at a time, so the two compare the planes alone.
std::vector<std::u16string> SupplementaryNames(int count, int units);
std::vector<std::u16string> BmpNames(const std::vector<std::u16string>& bmpSource, int count,
                                     int units);

// The UTF-16 text of a table file, as the module reads it (a byte-order mark
// stays a unit); empty when it cannot be read.
std::u16string ReadTableText(const std::filesystem::path& file);
void WriteTableText(const std::filesystem::path& file, const std::u16string& text);

// A sequence table that gives every mathematical letter (U+1D400-U+1D7FF)
// and many emoji (U+1F300-U+1F64F) an entry after the entries of `base`:
// a thousand runs and more under each of three high surrogates.
std::u16string CraftedSequenceTable(const std::u16string& base);

// A copy of the built module in a temporary folder of its own, with the two
// table files given beside it, loaded as a host loads it.
struct ModuleInstance : HostedModule {
  std::filesystem::path folder;

  std::filesystem::path TablePath(int number) const;
};

// False with `error` set when it cannot be made.
bool MakeModuleInstance(const std::filesystem::path& builtModule, const std::u16string& charTable,
                        const std::u16string& sequenceTable, ModuleInstance* instance,
                        std::string* error);
void RemoveModuleInstance(ModuleInstance* instance);

// The floor: what any answer costs at least. Finds the name part and copies
// it into the host's buffer with its terminator, nothing else; returns the
// string type, as a field would.
int CopyNamePart(const char16_t* path, void* fieldValue, int maxlen);

// The name part of a path: after the last '/'.
const char16_t* NamePartOf(const char16_t* path);

// UTF-16 to UTF-8 for messages.
std::string Utf8(const std::u16string& text);

}  // namespace veloma::bench
