/*
 * Explains a character table and a sequence table in plain text, with a count of problems.
 * ExplainTables has DescribeFile judge the file as a whole, and goes on to its entries only when
 * that returns true. The entries come from the module's own parsers, which hand their places to an
 * observer, so the report follows what the readers really take. These spans are offsets into the
 * original text, against which lost, shadowed and unfit entries are then found. Findings gathers
 * them by kind, and only its Flush writes them to the report and adds them to the shared problem
 * count.
 */
#include "command/table_report.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/unicode.h"
#include "command/file_names.h"
#include "command/text.h"
#include "tables/char_table.h"
#include "tables/sequence_table.h"
#include "tables/table_format.h"
#include "translit/transliterate.h"

namespace veloma::command {

namespace {

// Limits what is printed, not what is counted: of 25 harmful findings of one kind 20 are shown,
// then "... and 5 more like these", and the problem count still rises by 25.
constexpr size_t kShownPerKind = 20;

// Line numbers (from 1) of unit offsets; CR LF, CR and LF each end a line.
class Lines {
 public:
  explicit Lines(const std::u16string& text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      // Steps onto the LF of a CR LF pair, so that the pair gives one start, after the LF. Without
      // this step the CR would start a line of its own and all later numbers would be too high.
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (IsLineEnd(text[i])) starts_.push_back(i + 1);
    }
  }
  // The line a unit belongs to; a line break belongs to the line it ends.
  size_t LineOf(size_t offset) const {
    return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                               starts_.begin());
  }
  // Takes a line number from 1 to Count(); nothing checks it, and 0 would index before the first
  // start.
  size_t StartOf(size_t line) const { return starts_[line - 1]; }
  size_t Count() const { return starts_.size(); }

 private:
  // Ascending, as the binary search in LineOf needs, and never empty, since the constructor puts 0
  // in first.
  std::vector<size_t> starts_;
};

// The text from an offset up to its line break, which is left out. The offset may equal the size
// of the text, which gives an empty string, but must not exceed it, or substr throws.
std::u16string LineRest(const std::u16string& text, size_t from) {
  size_t end = from;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  return text.substr(from, end - from);
}

std::string Quoted(std::u16string_view text) {
  std::string quoted(1, '"');
  quoted += OneLine(Utf8FromUtf16(text));
  quoted += '"';
  return quoted;
}

// Findings of one kind, of which only the first few are printed.
class Findings {
 public:
  // Keeps both pointers and writes through them in Flush, so the text and the counter must outlive
  // this object.
  Findings(std::string* out, int* problems) : out_(out), problems_(problems) {}
  // The kind is a key that groups findings and is never printed. The `harmful` flag belongs to the
  // whole kind and the last call sets it, so the calls for one kind should agree on it.
  void Add(const std::string& kind, bool harmful, const std::string& line) {
    Kind& entry = kinds_[kind];
    if (entry.lines.empty()) order_.push_back(kind);
    entry.harmful = harmful;
    entry.lines.push_back(line);
  }
  // Has to be called once the findings are in: there is no destructor that does it, and findings
  // not flushed are neither printed nor counted. Afterwards the object is empty and can be filled
  // again.
  void Flush() {
    for (const std::string& kind : order_) {
      const Kind& entry = kinds_[kind];
      // Counts every finding of the kind, also those beyond the print limit. Kinds that are not
      // harmful are printed as notes but leave the count alone.
      if (entry.harmful) *problems_ += static_cast<int>(entry.lines.size());
      for (size_t i = 0; i < entry.lines.size() && i < kShownPerKind; ++i) {
        *out_ += "  " + entry.lines[i] + "\n";
      }
      if (entry.lines.size() > kShownPerKind) {
        *out_ += "  ... and " + std::to_string(entry.lines.size() - kShownPerKind) +
                 " more like these\n";
      }
    }
    order_.clear();
    kinds_.clear();
  }

 private:
  struct Kind {
    bool harmful = false;
    std::vector<std::string> lines;
  };
  std::string* out_;
  int* problems_;
  // The kinds in the order of their first finding, which is the order of printing; the map below
  // would give them alphabetically.
  std::vector<std::string> order_;
  std::map<std::string, Kind> kinds_;
};

std::string Line(size_t number) { return "line " + std::to_string(number) + ": "; }

// A small count in words ("seven"), as the messages say the format's limits.
std::string InWords(size_t number) {
  static constexpr const char* kWords[] = {"zero", "one",   "two",   "three", "four", "five",
                                           "six",  "seven", "eight", "nine",  "ten"};
  // Numbers past the end of the word list, from 11 on, are written in digits.
  return number < std::size(kWords) ? kWords[number] : std::to_string(number);
}

// What rename would refuse in a name that holds `replacement` in place of
// `key`. Where the key ends a name, so does its replacement; a key that ends
// in a dot or a space ended a name that was no Windows name already.
void CheckFitForNames(std::u16string_view key, std::u16string_view replacement, size_t line,
                      Findings* findings) {
  // Needs a key of at least one unit, since back() on an empty view is undefined. The flag is
  // passed on inverted: for the key "." the end of the replacement is not held against it, for the
  // key "a" it is.
  const bool keyEndsBadly = key.back() == u'.' || key.back() == u' ';
  const std::string problem = TextProblem(replacement, !keyEndsBadly);
  if (problem.empty()) return;
  findings->Add("unfit", true,
                Line(line) + "the replacement of " + Quoted(key) + " would make a name " + problem +
                    ", which rename refuses");
}

// The lines from `line` on, the first read from `from`, that hold "=": the
// entries a reader that stops at `from` loses.
size_t LinesWithEqualsFrom(const std::u16string& text, const Lines& lines, size_t line,
                           size_t from) {
  // Counts lines, not "=" signs, so a line with two of them counts once. When reading stops at a
  // U+0000 after "a=b" and "c=d" follows on the same line, the line counts; with nothing after the
  // zero it does not, as its entry came before the stop.
  size_t lost = 0;
  for (size_t later = line; later <= lines.Count(); ++later) {
    const size_t start = later == line ? from : lines.StartOf(later);
    if (LineRest(text, start).find(u'=') != std::u16string::npos) ++lost;
  }
  return lost;
}

// --- Encoding and line ends ---

struct Encoding {
  bool usable;
  std::string description;
};

// Whether most of the four-byte groups of `bytes` hold their character in
// the bytes at `low` and zeros at the two others that UTF-32 leaves empty.
bool LooksLikeUtf32(const std::string& bytes, bool bigEndian) {
  // UTF-32 comes in whole groups of four bytes, and a single group is too little to judge by.
  if (bytes.size() < 8 || bytes.size() % 4 != 0) return false;
  size_t fitting = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // The two bytes that are zero for characters up to U+FFFF: the last two of a group in
    // little-endian order, the first two in big-endian order. UTF-16LE "AB" is 41 00 42 00 and
    // fits neither.
    const size_t high = bigEndian ? i : i + 3;
    const size_t next = bigEndian ? i + 1 : i + 2;
    if (bytes[high] == 0 && bytes[next] == 0) ++fitting;
  }
  // Nine tenths of the groups must fit, which leaves room for characters above U+FFFF, whose third
  // byte of value is not zero. Of 10 groups 9 are enough; of 2 groups both must fit.
  return fitting * 10 >= bytes.size() / 4 * 9;
}

// Whether the text reads as UTF-16BE: its "=" and line breaks stand in the
// other byte of their units.
bool LooksLikeUtf16BigEndian(const std::u16string& units) {
  // A big-endian "=" is the bytes 00 3D, which read as little-endian give the unit 0x3D00. A
  // single "=" or line break in its proper place is enough to reject the guess, since a genuine
  // UTF-16LE table may hold the swapped values as ordinary characters.
  size_t swapped = 0;
  size_t plain = 0;
  for (char16_t unit : units) {
    if (unit == 0x3D00 || unit == 0x0A00 || unit == 0x0D00) ++swapped;
    if (unit == u'=' || unit == u'\n' || unit == u'\r') ++plain;
  }
  return swapped > 0 && plain == 0;
}

// The tests run from the surest and most specific to the vaguest, and the first that fits decides,
// so their order matters. Byte-order marks of UTF-16LE are accepted before the guess at UTF-16BE
// is made, and the 8-bit encodings are left for last.
Encoding DetectEncoding(const std::u16string& units) {
  const std::string bytes = Utf16LeBytes(units);
  const auto startsWith = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
  const std::string fix =
      " Save it as UTF-16LE (\"UTF-16 LE\" in Notepad's Save As, or "
      "iconv -t UTF-16LE) with CR LF line ends.";
  using namespace std::string_view_literals;
  // Must come before the test for the UTF-16LE mark, because FF FE 00 00 also starts with FF FE.
  // The sv suffix keeps the zeros in the prefix: as a plain C string it would end at the first
  // zero and match UTF-16LE too.
  if (startsWith("\xFF\xFE\0\0"sv) || LooksLikeUtf32(bytes, false)) {
    return {false, "UTF-32LE, not UTF-16LE: the readers stop at its first zero unit." + fix};
  }
  // Here the sv suffix matters even more: without it the prefix would be empty, and every text
  // starts with an empty prefix.
  if (startsWith("\0\0\xFE\xFF"sv) || LooksLikeUtf32(bytes, true)) {
    return {false, "UTF-32BE, not UTF-16LE: the readers stop at its first zero unit." + fix};
  }
  if (startsWith("\xFF\xFE")) return {true, "UTF-16LE with a byte-order mark"};
  if (LooksLikeUtf16BigEndian(units)) {
    return {false, "UTF-16BE, not UTF-16LE: the readers see nonsense." + fix};
  }
  if (startsWith("\xFE\xFF"))
    return {false, "UTF-16BE, not UTF-16LE: the readers see nonsense." + fix};
  if (startsWith("\xEF\xBB\xBF"))
    return {false, "UTF-8, not UTF-16LE: the readers see nonsense." + fix};
  // One whole "=" unit settles it for UTF-16LE. In 8-bit text the sign shares its unit with a
  // neighbour: "a=b" and LF are the bytes 61 3D 62 0A, read as the units 0x3D61 and 0x0A62, so no
  // unit equals "=".
  if (std::find(units.begin(), units.end(), u'=') != units.end()) return {true, "UTF-16LE"};
  if (bytes.find('=') == std::string::npos) return {true, "UTF-16LE (no \"=\" in it at all)"};
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    return {false, "8-bit text (ASCII), not UTF-16LE: the readers see nonsense." + fix};
  }
  // Valid UTF-8 survives the way to UTF-16 and back unchanged; bytes that come back different are
  // put down to a code page.
  const std::string asUtf8 = Utf8FromUtf16(Utf16FromUtf8(bytes));
  if (asUtf8 == bytes) return {false, "UTF-8, not UTF-16LE: the readers see nonsense." + fix};
  return {false, "an 8-bit ANSI code page, not UTF-16LE: the readers see nonsense." + fix};
}

std::string LineEnds(const std::u16string& text) {
  size_t crlf = 0;
  size_t lfAlone = 0;
  size_t crAlone = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Takes the pair as one line end and skips its LF, which would otherwise count as an LF alone
    // and make a clean CR LF file look mixed.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      ++crlf;
      ++i;
    } else if (text[i] == u'\n') {
      ++lfAlone;
    } else if (text[i] == u'\r') {
      ++crAlone;
    }
  }
  // The number of different line ends in use, each comparison adding 0 or 1. "a", CR LF, "b", LF
  // gives 2 and so "mixed line ends"; a last line without a break adds nothing.
  const int kinds = (crlf > 0) + (lfAlone > 0) + (crAlone > 0);
  if (kinds == 0) return "a single line";
  if (kinds > 1) return "mixed line ends";
  return crlf > 0 ? "CR LF line ends" : lfAlone > 0 ? "LF line ends" : "CR line ends";
}

// Says whether the file can be explained further.
bool DescribeFile(const char* title, const TableText& table, bool needed, std::string* out,
                  int* problems) {
  *out += std::string(title) + ": " + table.path + "\n";
  // The two tables differ here: a missing character table is a problem, a missing sequence table
  // is only mentioned, since the module can work without it. For both there is nothing further to
  // explain.
  if (!table.found) {
    *out += needed ? "  not found: the module replaces nothing at all\n"
                   : "  not found: the module works with the character table alone\n";
    if (needed) ++*problems;
    return false;
  }
  const std::string without = needed ? "the module replaces nothing at all"
                                     : "the module works with the character table alone";
  if (!table.notAFile.empty()) {
    *out += "  " + table.notAFile + ", not a file: " + without + "\n";
    ++*problems;
    return false;
  }
  if (!table.readable) {
    *out += std::string(table.bytes.empty() ? "  empty" : "  unreadable") + ": " + without + "\n";
    ++*problems;
    return false;
  }
  // The byte count can be one more than the units account for: 7 bytes make 3 units, max(7, 6) is
  // 7, and the odd size leads to the half-unit message below.
  const size_t size = std::max(table.bytes.size(), table.units.size() * 2);
  if (table.units.empty()) {
    *out += "  " + std::to_string(size) + " byte" + (size == 1 ? "" : "s") +
            ", not one whole UTF-16 unit: the module takes nothing from it\n";
    ++*problems;
    return false;
  }
  if (table.units == u"\xFEFF") {
    *out += "  a byte-order mark alone: the module takes nothing from it\n";
    ++*problems;
    return false;
  }
  const std::string ends = LineEnds(table.units);
  const Encoding encoding = DetectEncoding(table.units);
  *out += "  read: " + std::to_string(size) + " bytes, " + ends + "\n";
  *out += "  encoding: " + encoding.description + "\n";
  // A wrong encoding is counted but does not end the explanation: the function still returns true,
  // and the caller goes on to show how many entries the readers take from such a file.
  if (!encoding.usable) ++*problems;
  if (size % 2 != 0) {
    *out +=
        "  the file has an odd number of bytes: its last byte is half a UTF-16 unit, and "
        "the readers drop it\n";
    ++*problems;
  }
  const size_t zero = table.units.find(u'\0');
  // Looked for only in a usable encoding. UTF-32 text, for one, is full of zero units, and its
  // encoding message already says that reading stops there.
  if (encoding.usable && zero != std::u16string::npos) {
    const Lines lines(table.units);
    const size_t line = lines.LineOf(zero);
    const size_t lost = LinesWithEqualsFrom(table.units, lines, line, zero);
    *out += "  line " + std::to_string(line) + ": reading stops for good at a U+0000 unit; the " +
            std::to_string((table.units.size() - zero) * 2) + " bytes from it on are not read (" +
            std::to_string(lost) + " line" + (lost == 1 ? "" : "s") + " with \"=\")\n";
    ++*problems;
  }
  return true;
}

// Keys that start with a character of the code page's own script: the pass
// of fields 1 and 3 passes them by. A note, since fields 2 and 4 use them.
void NoteNativeKeys(const std::vector<std::pair<size_t, std::u16string>>& native, unsigned codePage,
                    std::string* out) {
  // Adds a note to the report without touching the problem count. At most eight keys are named:
  // with ten, the note gives the number 10, lists the first eight and ends in ", ...".
  if (native.empty()) return;
  constexpr size_t kShown = 8;
  std::string shown;
  for (size_t i = 0; i < native.size() && i < kShown; ++i) {
    shown += (i == 0 ? "" : ", ") + Quoted(native[i].second) + " (line " +
             std::to_string(native[i].first) + ")";
  }
  if (native.size() > kShown) shown += ", ...";
  *out += "  note: " + std::to_string(native.size()) + " entr" +
          (native.size() == 1 ? "y starts" : "ies start") +
          " with a character native to code page " + std::to_string(codePage) + ": " + shown +
          "; fields 1 and 3 never apply them there (fields 2 and 4 do)\n";
}

// --- The readers ---

void CollectSpan(void* context, const EntrySpan& span) {
  // The context is the vector that the two functions below put into their observer. It is not
  // checked for null; they pass no observer at all when no spans are wanted.
  static_cast<std::vector<EntrySpan>*>(context)->push_back(span);
}

// The module's readers, which read copies of `units`; each entry's place
// goes to `spans` when it is given.
size_t ReadCharTable(const std::u16string& units, CharTable* table, std::vector<EntrySpan>* spans) {
  // The observer lives only for this call. The table is filled for the caller, who has to release
  // its contents with FreeCharTable; the spans are offsets and stay usable after that.
  const EntryObserver observer{CollectSpan, spans};
  return ParseCharTable(units.c_str(), table, spans != nullptr ? &observer : nullptr);
}

SequenceReading ReadSequenceTable(const std::u16string& units, std::vector<EntrySpan>* spans) {
  auto table = std::make_unique<SequenceTable>();
  const EntryObserver observer{CollectSpan, spans};
  const SequenceReading reading =
      ParseSequenceTable(units.c_str(), table.get(), spans != nullptr ? &observer : nullptr);
  // Only the reading and the spans are wanted, so the table's contents are freed here, before the
  // unique_ptr releases the table itself.
  FreeSequenceTable(table.get());
  return reading;
}

// --- The character table ---

void ExplainCharTable(const TableText& table, unsigned codePage, std::string* out, int* problems) {
  auto parsed = std::make_unique<CharTable>();
  std::vector<EntrySpan> spans;
  const size_t entries = ReadCharTable(table.units, parsed.get(), &spans);
  const std::u16string& original = table.units;
  const Lines lines(original);

  size_t keys = 0;
  // The keys are a bitmap with one bit for each character, so setting a key twice still counts
  // once: five entries of which two share a key give 4 keys.
  for (const uint64_t word : parsed->keys) keys += static_cast<size_t>(std::popcount(word));
  FreeCharTable(parsed.get());
  *out +=
      "  entries taken: " + std::to_string(entries) + ", for " + std::to_string(keys) + " keys\n";

  Findings findings(out, problems);
  std::vector<std::pair<size_t, std::u16string>> native;
  std::map<char16_t, size_t> lastLineOfKey;
  // Holds the offset of each key's last entry, not its line number, in spite of the name; later
  // spans overwrite earlier ones. LineOf turns it into a line for the message.
  for (const EntrySpan& span : spans) lastLineOfKey[original[span.keyStart]] = span.keyStart;
  // A byte-order mark in front of the first key is no part of it. Without this, a mark followed by
  // "a=b" would be reported as a key of two units.
  const size_t bomUnits = !original.empty() && original[0] == u'\xFEFF' ? 1 : 0;
  for (const EntrySpan& span : spans) {
    const char16_t key = original[span.keyStart];
    const size_t equals = span.keyStart + 1;
    // The line is taken from the "=", not from the key: when the line begins with "=", the key is
    // the line break before it, which belongs to the previous line.
    const size_t line = lines.LineOf(equals);
    if (IsLineEnd(key)) {
      findings.Add("equals", true,
                   Line(line) +
                       "the line begins with \"=\": the line break before it becomes "
                       "the key, and the line's entry is lost");
      // The other checks would make no sense for a line break taken as a key, so this entry gets
      // one finding and no more.
      continue;
    }
    const size_t lineStart = std::max(lines.StartOf(line), line == 1 ? bomUnits : 0);
    // A character key is the one unit before "=", so anything between the line's start and that
    // unit is ignored by the reader. For "abc=x" at offset 0 the key starts at 2, the message
    // quotes "abc" with 3 units, and "c" is the key.
    if (span.keyStart > lineStart) {
      const std::u16string written = original.substr(lineStart, equals - lineStart);
      findings.Add("long key", true,
                   Line(line) + "the key " + Quoted(written) + " has " +
                       std::to_string(written.size()) + " units: only the last, " +
                       Quoted({&key, 1}) + ", is the key (runs belong in the sequence table)");
    }
    if (lastLineOfKey[key] != span.keyStart) {
      findings.Add("shadowed", true,
                   Line(line) + "the entry for " + Quoted({&key, 1}) + " never applies: line " +
                       std::to_string(lines.LineOf(lastLineOfKey[key])) +
                       " sets it again (a later line wins)");
    }
    CheckFitForNames({&key, 1}, LineRest(original, span.replacementStart), line, &findings);
    if (!IsForeign(codePage, key)) native.push_back({line, std::u16string(1, key)});
  }
  findings.Flush();
  NoteNativeKeys(native, codePage, out);
}

// --- The sequence table ---

// Why the sequence reader stopped before the end of the text, in words.
std::string WhySequenceReadingStopped(const SequenceReading& reading, size_t stopLine,
                                      const std::u16string& original, const Lines& lines,
                                      const std::vector<EntrySpan>& spans) {
  // The stop offset is the unit before the "=", so one more gives the number of units that precede
  // the sign in the text.
  const size_t equals = reading.stopOffset + 1;
  switch (reading.stop) {
    case SequenceStop::KeyMissing:
      return "the line begins with \"=\"";
    case SequenceStop::KeyTooShort:
      // Two units before the "=" at the very start of the file would be a long enough key on a
      // later line, but here no line break precedes them. The general message about one unit would
      // mislead, so the first line gets its own.
      if (stopLine == 1 && equals == 2) {
        return "the first line has no line break before it, so its key needs " +
               InWords(kSequenceKeyMinUnits + 1) +
               " units: begin the file with an empty line (CR LF)";
      }
      return "the key " + Quoted(original.substr(reading.stopOffset, 1)) +
             " has one unit (keys have " + InWords(kSequenceKeyMinUnits) + " to " +
             InWords(kSequenceKeyUnits) + ")";
    case SequenceStop::LoneLineBreak: {
      // The line of the entry before ends in a lone CR or LF.
      const EntrySpan& last = spans.back();
      size_t end = last.replacementStart;
      while (end < original.size() && !IsLineEnd(original[end])) ++end;
      const bool lf = end < original.size() && original[end] == u'\n';
      // A line break belongs to the line it ends, so this names the line of the last entry taken,
      // not the line where reading stopped.
      return std::string("line ") + std::to_string(lines.LineOf(end)) + " ends in " +
             (lf ? "LF" : "CR") +
             " alone, not CR LF: after such a line the reader takes no further entry";
    }
    default:
      return "memory ran out";
  }
}

// Where and why reading stopped, and how many entries that loses.
void ExplainSequenceStop(const SequenceReading& reading, const std::u16string& original,
                         const Lines& lines, const std::vector<EntrySpan>& spans,
                         Findings* findings) {
  if (reading.stop == SequenceStop::EndOfText) return;
  // Uses the "=" rather than the stop offset, which for a line that begins with "=" is the line
  // break of the line before.
  const size_t stopLine = lines.LineOf(reading.stopOffset + 1);
  const std::string why = WhySequenceReadingStopped(reading, stopLine, original, lines, spans);
  // Counts from the start of the stopping line, so the line that stopped the reader is among the
  // lost ones. With nothing lost, the stop is printed but is no problem.
  const size_t lost = LinesWithEqualsFrom(original, lines, stopLine, lines.StartOf(stopLine));
  findings->Add("stop", lost > 0,
                Line(stopLine) + "reading stops here for good: " + why + "; " +
                    std::to_string(lost) + " line" + (lost == 1 ? "" : "s") +
                    " with \"=\" from here on " + (lost == 1 ? "is" : "are") + " not read");
}

// A sequence entry's key as the reader counts it (its first units), and its
// line.
struct SequenceEntry {
  std::u16string key;
  size_t line;
};

// What one entry's own line holds that loses it or breaks names; the entry
// as the reader counts it.
SequenceEntry ExplainSequenceEntry(const EntrySpan& span, const std::u16string& original,
                                   const Lines& lines, Findings* findings) {
  // The unit right after the key is its "=", which fixes the line.
  const size_t line = lines.LineOf(span.keyStart + span.keyLength);
  const std::u16string written = original.substr(span.keyStart, span.keyLength);
  // Keeps the units the reader compares. The later checks use this key and not the written one:
  // two long keys that differ only after the limit are the same key to the reader.
  const std::u16string key = written.substr(0, kSequenceKeyUnits);
  if (span.keyStart == 0 && written[0] == u'\xFEFF') {
    findings->Add("bom", true,
                  Line(line) + "the byte-order mark is the first unit of the key " +
                      Quoted(written.substr(1)) +
                      ", which so never matches: begin the file with an empty line (CR LF)");
  }
  if (written.size() > kSequenceKeyUnits) {
    // Not harmful: the entry still applies, only by its first units, so this is printed without
    // raising the problem count.
    findings->Add("long key", false,
                  Line(line) + "note: the key " + Quoted(written) + " counts as " + Quoted(key) +
                      " (its first " + InWords(kSequenceKeyUnits) + " units)");
  }
  const std::u16string replacement = LineRest(original, span.replacementStart);
  const std::u16string kept = replacement.substr(0, kSequenceReplacementUnits);
  if (replacement.size() > kSequenceReplacementUnits) {
    findings->Add("cut", true,
                  Line(line) + "the replacement " + Quoted(replacement) + " is cut to " +
                      Quoted(kept) + " (" + InWords(kSequenceReplacementUnits) + " units at most)");
  }
  // Checks the replacement as cut, because that is the text that would end up in a name.
  CheckFitForNames(key, kept, line, findings);
  return {key, line};
}

// Entries are tried from the last line up: a later key that the earlier
// one starts with (or the same key) always wins. Each entry's shadow is the
// last of the entries whose key is one of its key's prefixes, found by the
// last place of every key: a few lookups an entry, however many there are.
void ExplainShadowedSequences(const std::vector<SequenceEntry>& entries, Findings* findings) {
  std::unordered_map<std::u16string, size_t> lastOfKey;
  for (size_t i = 0; i < entries.size(); ++i) lastOfKey[entries[i].key] = i;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::u16string& key = entries[i].key;
    // Starting from the entry itself stands for "no shadow", and only later entries can replace
    // it. For "abc" followed by "ab", the prefix "ab" was last seen at index 1, above 0, so "abc"
    // is shadowed; in the opposite order neither is.
    size_t shadow = i;
    // Runs up to the full length, so that a repeated key is found as well as a shorter one.
    for (size_t units = 1; units <= key.size(); ++units) {
      const auto found = lastOfKey.find(key.substr(0, units));
      if (found != lastOfKey.end() && found->second > shadow) shadow = found->second;
    }
    if (shadow == i) continue;
    findings->Add("shadowed", true,
                  Line(entries[i].line) + "the entry for " + Quoted(key) + " never applies: line " +
                      std::to_string(entries[shadow].line) + " (" + Quoted(entries[shadow].key) +
                      ") is tried first and matches wherever it would; put longer keys after "
                      "the shorter ones");
  }
}

void ExplainSequenceTable(const TableText& table, unsigned codePage, std::string* out,
                          int* problems) {
  std::vector<EntrySpan> spans;
  const SequenceReading reading = ReadSequenceTable(table.units, &spans);
  const std::u16string& original = table.units;
  const Lines lines(original);
  *out += "  entries taken: " + std::to_string(reading.entries) + "\n";

  Findings findings(out, problems);
  // Added before the findings of single entries, and so printed first, since kinds come out in the
  // order they first appear.
  ExplainSequenceStop(reading, original, lines, spans, &findings);
  std::vector<SequenceEntry> entries;
  std::vector<std::pair<size_t, std::u16string>> native;
  for (const EntrySpan& span : spans) {
    entries.push_back(ExplainSequenceEntry(span, original, lines, &findings));
    // The first unit alone decides whether a key is native. The key has at least one unit here, as
    // entries come only from spans the reader took.
    if (!IsForeign(codePage, entries.back().key[0])) {
      native.push_back({entries.back().line, entries.back().key});
    }
  }
  ExplainShadowedSequences(entries, &findings);
  findings.Flush();
  NoteNativeKeys(native, codePage, out);
}

}  // namespace

TableReport ExplainTables(const TableText& chars, const TableText& sequences, unsigned codePage) {
  TableReport report;
  if (DescribeFile("Character table", chars, true, &report.text, &report.problems)) {
    ExplainCharTable(chars, codePage, &report.text, &report.problems);
  }
  if (DescribeFile("Sequence table", sequences, false, &report.text, &report.problems)) {
    ExplainSequenceTable(sequences, codePage, &report.text, &report.problems);
    // The sequence table is explained even when it has no effect, so that its own faults show;
    // this line then says that without the character table none of it is used.
    if (!chars.found || !chars.readable) {
      report.text += "  without a character table the module uses no table at all\n";
    }
  }
  report.text += "Native keys are judged for code page " + std::to_string(codePage) + ".\n";
  report.text += report.problems == 0 ? std::string("No problem found.\n")
                                      : std::to_string(report.problems) + " problem" +
                                            (report.problems == 1 ? "" : "s") +
                                            " that lose entries or break names.\n";
  return report;
}

// Runs the same reader as the report but without an observer, so the number agrees with its
// "entries taken" line while no spans are collected.
size_t CharEntriesTaken(const std::u16string& units) {
  auto parsed = std::make_unique<CharTable>();
  const size_t entries = ReadCharTable(units, parsed.get(), nullptr);
  FreeCharTable(parsed.get());
  return entries;
}

size_t SequenceEntriesTaken(const std::u16string& units) {
  return ReadSequenceTable(units, nullptr).entries;
}

}  // namespace veloma::command
