/*
 * Builds the benchmark's inputs: names read from a corpus or generated, table texts, and a
 * temporary folder holding a loadable module. Generated supplementary names and the crafted
 * sequence table draw on the same ranges, so each such character has an entry. A module instance
 * gets its folder, module copy and tables first and is loaded last; removal goes the other way.
 */
#include "bench/workload.h"

#include <unicode/unistr.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "base/unicode.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tables/table_names.h"

namespace veloma::bench {

namespace fs = std::filesystem;

namespace {

std::u16string FromUtf8(const std::string& text) {
  // Malformed UTF-8 becomes U+FFFD instead of failing.
  const icu::UnicodeString converted = icu::UnicodeString::fromUTF8(text);
  // The length is passed because ICU's buffer need not end in a zero.
  return std::u16string(converted.getBuffer(), static_cast<size_t>(converted.length()));
}

// Gives one unit for a BMP point and a surrogate pair for a higher one.
std::u16string Unit(char32_t point) {
  std::u16string text;
  PutUtf16(point, [&text](char16_t unit) {
    text += unit;
    return true;
  });
  return text;
}

struct PointRange {
  char32_t first;
  char32_t last;
};

// Mathematical alphanumerics and emoji: the supplementary-plane characters
// that names hold most often.
constexpr PointRange kCraftedRanges[] = {{0x1D400, 0x1D7FF}, {0x1F300, 0x1F64F}};

// Takes only points from kCraftedRanges. Letters repeat every 52 points: U+1D400 gives "A",
// U+1D41A is 26 further and gives "a", U+1D434 gives "A" again. Digits in the range get letters
// too.
std::u16string CraftedReplacement(char32_t point) {
  if (point < 0x1F300) {
    const int letter = static_cast<int>((point - 0x1D400) % 52);
    return Unit(letter < 26 ? U'A' + letter : U'a' + (letter - 26));
  }
  static const char16_t* const kWords[] = {u"sun", u"star", u"heart", u"smile", u"cat", u"ok"};
  // U+1F300 is 127744, which leaves 4, so it gives "cat".
  return kWords[point % 6];
}

// Where both kinds of names have a space: now and then, and a single unit
// also fills an odd length.
bool TakesSpace(size_t position, int units) {
  // Spaces fall at 8, 17, 26 and so on. The second test keeps a surrogate pair from starting on
  // the last unit, which would make the name one unit too long: with 12 units, pairs start at 0,
  // 2, 4, 6 and 9, and spaces take 8 and 11.
  return position % 9 == 8 || static_cast<int>(position) == units - 1;
}

}  // namespace

// Aligned so that its loop lies in one 64-byte line whatever else the
// program holds: where it straddles two, this processor takes it at half
// the speed, and the floor's time depended on the build.
__attribute__((noinline, aligned(64))) int CopyNamePart(const char16_t* path, void* fieldValue,
                                                        int maxlen) {
  const char16_t* name = path;
  const char16_t* end = path;
  // One pass finds both the end and the start of the name; a path ending in '/' gives an empty
  // name.
  for (; *end != 0; ++end) {
    if (*end == u'/') name = end + 1;
  }
  size_t units = static_cast<size_t>(end - name);
  // maxlen counts bytes, and one unit is kept for the terminator: 520 bytes hold 259 units. It
  // must be at least 2, since a negative result would turn into a huge size.
  const size_t capacity = static_cast<size_t>(maxlen / 2 - 1);
  if (units > capacity) units = capacity;
  auto* bytes = static_cast<unsigned char*>(fieldValue);
  // Copying by bytes asks no alignment of the host's buffer.
  std::memcpy(bytes, name, units * sizeof(char16_t));
  std::memset(bytes + units * sizeof(char16_t), 0, sizeof(char16_t));
  return 11;
}

std::vector<std::u16string> ReadCorpusNames(const fs::path& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read the names file " + file.string();
    return {};
  }
  std::vector<std::u16string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line without a tab is a name on its own.
    const size_t tab = line.find('\t');
    // In "12, tab, Anna, tab, x" the name starts at 3 and the next tab is at 7, so four characters
    // are taken. Without a second tab the rest of the line is the name.
    const size_t start = tab == std::string::npos ? 0 : tab + 1;
    const size_t end = line.find('\t', start);
    const std::string name = line.substr(start, end == std::string::npos ? end : end - start);
    if (!name.empty()) names.push_back(FromUtf8(name));
  }
  // A readable file without names is an error too, so an empty result always comes with a message.
  if (names.empty()) *error = "no names in " + file.string();
  return names;
}

std::vector<std::u16string> RealisticPaths(const std::vector<std::u16string>& names) {
  static const char16_t* const kFolders[] = {u"/home/anna/Documents/Travel 2024/",
                                             u"/srv/share/Photos/Archive/", u"/media/usb/Music/"};
  static const char16_t* const kExtensions[] = {u".jpg", u".pdf", u".txt", u".mp3"};
  std::vector<std::u16string> paths;
  for (size_t i = 0; i < names.size(); ++i) {
    // Folders and extensions cycle at different lengths, so the same pairing returns only after 12
    // names.
    paths.push_back(kFolders[i % 3] + names[i] + kExtensions[i % 4]);
  }
  return paths;
}

std::vector<std::u16string> SupplementaryNames(int count, int units) {
  // The fixed seed, with plain remainders instead of library distributions, gives the same names
  // on every run.
  std::mt19937 random(2024);
  std::vector<std::u16string> names;
  for (int n = 0; n < count; ++n) {
    std::u16string name;
    while (static_cast<int>(name.size()) < units) {
      if (TakesSpace(name.size(), units)) {
        name += u' ';
        continue;
      }
      // Either range is equally likely, though the first has 1024 points and the second 848.
      const PointRange& range = kCraftedRanges[random() % 2];
      name += Unit(range.first + random() % (range.last - range.first + 1));
    }
    names.push_back(name);
  }
  return names;
}

std::vector<std::u16string> BmpNames(const std::vector<std::u16string>& bmpSource, int count,
                                     int units) {
  // Repeated units stay in the pool, so frequent characters of the source remain frequent in the
  // names.
  std::u16string pool;
  for (const std::u16string& name : bmpSource) {
    for (char16_t unit : name) {
      if (unit >= 0x80 && !IsSurrogate(unit)) pool += unit;
    }
  }
  std::vector<std::u16string> names;
  // An empty pool would mean a remainder by zero below.
  if (pool.empty()) return names;
  // Runs on from name to name, so each continues in the pool where the last stopped.
  size_t start = 0;
  for (int n = 0; n < count; ++n) {
    std::u16string name;
    while (static_cast<int>(name.size()) < units) {
      name += TakesSpace(name.size(), units) ? u' ' : pool[start++ % pool.size()];
    }
    names.push_back(name);
  }
  return names;
}

std::u16string ReadTableText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  std::u16string text;
  // Units are put together low byte first, whatever the machine's byte order; an odd last byte is
  // dropped.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                  static_cast<unsigned char>(data[i + 1]) << 8);
  }
  return text;
}

void WriteTableText(const fs::path& file, const std::u16string& text) {
  const std::string bytes = Utf16LeBytes(text);
  // Binary mode keeps line ends from being translated, which would break the two-byte units.
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string CraftedSequenceTable(const std::u16string& base) {
  // The text is never empty from here on, which back() needs.
  std::u16string text = base.empty() ? u"\r\n" : base;
  // Ends an unfinished last line, so the first crafted entry doesn't run into it.
  if (text.back() != u'\n') text += u"\r\n";
  for (const PointRange& range : kCraftedRanges) {
    for (char32_t point = range.first; point <= range.last; ++point) {
      text += Unit(point) + u"=" + CraftedReplacement(point) + u"\r\n";
    }
  }
  return text;
}

fs::path ModuleInstance::TablePath(int number) const {
  // Any number but 1 means the sequence table.
  return folder / (number == 1 ? kDeliveredCharTable : kDeliveredSequenceTable);
}

bool MakeModuleInstance(const fs::path& builtModule, const std::u16string& charTable,
                        const std::u16string& sequenceTable, ModuleInstance* instance,
                        std::string* error) {
  // The random folder name keeps instances apart, each with its own tables.
  std::random_device random;
  instance->folder = fs::temp_directory_path() /
                     ("veloma-bench-" + std::to_string(random()) + std::to_string(random()));
  std::error_code failure;
  // An existing folder also gives false, so its contents are never reused.
  if (!fs::create_directories(instance->folder, failure)) {
    *error = "cannot make " + instance->folder.string() + ": " + failure.message();
    return false;
  }
  fs::copy_file(builtModule, instance->folder / "veloma.wdx64", failure);
  if (failure) {
    *error = "cannot copy " + builtModule.string() + ": " + failure.message();
    return false;
  }
  // An empty text writes no file, leaving the module without that table. Both are written before
  // Load, so they are in place when the module looks for them.
  if (!charTable.empty()) WriteTableText(instance->TablePath(1), charTable);
  if (!sequenceTable.empty()) WriteTableText(instance->TablePath(2), sequenceTable);
  return instance->Load(instance->folder / "veloma.wdx64", error);
}

void RemoveModuleInstance(ModuleInstance* instance) {
  // Unloading comes first because Windows refuses to delete a loaded library.
  instance->Unload();
  std::error_code ignored;
  if (!instance->folder.empty()) fs::remove_all(instance->folder, ignored);
}

const char16_t* NamePartOf(const char16_t* path) {
  const char16_t separator = platform::PathSeparator();
  const char16_t* name = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == separator) name = p + 1;
  }
  // The result points into `path` and lives no longer than it; a path without a separator is
  // returned whole.
  return name;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  // toUTF8String appends to `out`; an unpaired surrogate comes out as U+FFFD.
  icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

}  // namespace veloma::bench
