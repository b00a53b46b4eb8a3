/*
 * Judges whether a text may be a file name and finds a numbered name when the wanted one is taken.
 * The checks return their complaint as text and an empty string for success. NameProblem builds on
 * TextProblem, asking it first about the characters and, under Windows rules, again about the
 * ending; StemProblem separately compares a name with the one it replaces. NameNumbers::Give
 * builds its tries with NumberedName and remembers, for each folder and wanted name, where the
 * last search stopped.
 */
#include "command/file_names.h"

#include <algorithm>
#include <cstdio>

#include "base/unicode.h"
#include "command/text.h"

namespace veloma::command {

namespace {

char16_t AsciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension and
// trailing spaces too.
bool IsReservedDeviceName(std::u16string_view name) {
  // The stem ends at the first dot, not the last: "nul.tar.gz" gives "nul", and "com1 .txt" gives
  // "com1" once the space is dropped.
  std::u16string stem(name.substr(0, name.find(u'.')));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& unit : stem) unit = AsciiUpper(unit);
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
    if (stem == device) return true;
  }
  if (stem.size() == 4 && (stem.starts_with(u"COM") || stem.starts_with(u"LPT"))) {
    // The superscript digits one, two and three count here as well; 0 does not.
    const char16_t digit = stem[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
           digit == u'\u00B3';
  }
  return false;
}

std::string CodePointName(char16_t unit) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unit));
  return text;
}

}  // namespace

std::string TextProblem(std::u16string_view text, bool endsWindowsName) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'/' || unit == u'\\') {
      return "hold a path separator \"" + Utf8FromUtf16({&unit, 1}) + "\"";
    }
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
      return "hold the control character " + CodePointName(unit);
    }
    if (std::u16string_view(u"<>:\"|?*").find(unit) != std::u16string_view::npos) {
      return "hold \"" + Utf8FromUtf16({&unit, 1}) + "\", which a Windows file name cannot hold";
    }
    // A valid pair decodes to two units, and the extra step passes its second half, which would
    // otherwise be met alone and reported as unpaired.
    const DecodedUnits decoded = DecodeUtf16(text.data() + i, text.size() - i);
    if (decoded.units == 2) {
      ++i;
    } else if (IsSurrogate(unit)) {
      return "hold the unpaired surrogate " + CodePointName(unit) +
             ", which is no character and cannot be written in a file name";
    }
  }
  if (endsWindowsName && !text.empty() && (text.back() == u'.' || text.back() == u' ')) {
    return "end in a dot or a space";
  }
  return {};
}

std::string NameProblem(std::u16string_view name, bool windowsRules) {
  if (name.empty()) return "the name would be empty";
  if (name == u"." || name == u"..") return "the name would be \"" + Utf8FromUtf16(name) + "\"";
  const std::string problem = TextProblem(name, false);
  if (!problem.empty()) return "the name would " + problem;
  constexpr size_t kLongestName = 255;
  if (windowsRules && name.size() > kLongestName) {
    return "the name would be " + std::to_string(name.size()) +
           " units long, more than a file name can hold (" + std::to_string(kLongestName) + ")";
  }
  if (!windowsRules) {
    // 200 Cyrillic letters take 400 bytes and are refused here, though their 200 units are within
    // the Windows limit.
    const size_t bytes = Utf8FromUtf16(name).size();
    if (bytes > kLongestName) {
      return "the name would be " + std::to_string(bytes) +
             " bytes long, more than a file name can hold (" + std::to_string(kLongestName) + ")";
    }
  }
  if (windowsRules) {
    if (IsReservedDeviceName(name)) {
      return "the name would be the reserved device name \"" + Utf8FromUtf16(name) + "\"";
    }
    const std::string end = TextProblem(name, true);
    if (!end.empty()) return "the name would " + end;
  }
  return {};
}

std::string StemProblem(std::u16string_view name, std::u16string_view old) {
  const size_t dots = name.find_first_not_of(u'.');
  const size_t oldDots = old.find_first_not_of(u'.');
  // A name of dots alone gives npos, which the cap turns into its length. ".png" for "photo.png"
  // compares 1 with 0 and is refused; ".new" for ".old" compares 1 with 1 and passes.
  if (std::min(dots, name.size()) > std::min(oldDots, old.size())) {
    return "the name would begin with a dot, which hides it, with nothing left before its "
           "extension";
  }
  return {};
}

std::u16string NumberedName(std::u16string_view name, int number, bool isFolder) {
  size_t dot = isFolder ? std::u16string_view::npos : name.rfind(u'.');
  // "a.tar.gz" with 2 becomes "a.tar (2).gz", but ".profile" becomes ".profile (2)".
  if (dot == 0) dot = std::u16string_view::npos;
  const std::u16string stem(name.substr(0, dot));
  const std::u16string extension(dot == std::u16string_view::npos ? u"" : name.substr(dot));
  const std::string digits = std::to_string(number);
  return stem + u" (" + std::u16string(digits.begin(), digits.end()) + u")" + extension;
}

std::u16string NameNumbers::Give(const std::filesystem::path& folder, std::u16string_view wanted,
                                 const std::u16string& compared, bool isFolder, bool ownName,
                                 int most, int* number,
                                 const std::function<bool(const std::u16string&)>& taken) {
  // A first request creates the entry with 0, which stands for the wanted name without a number.
  int& next = next_[folder.native()][{compared, isFolder}];
  // Every number below `next` was found taken, and stays so in the run.
  if (!ownName) *number = std::max(*number, next);
  // When `taken` refuses the names given before, three files wanting "a.txt" from 0 get "a.txt",
  // "a (1).txt" and "a (2).txt", the third starting at 1. The search also stops at `most`, so the
  // caller must check whether that last name is free.
  std::u16string name =
      *number == 0 ? std::u16string(wanted) : NumberedName(wanted, *number, isFolder);
  while (taken(name) && *number < most) name = NumberedName(wanted, ++*number, isFolder);
  // An `ownName` search may have begun lower, and must not move the start back for later entries.
  next = std::max(next, *number);
  return name;
}

}  // namespace veloma::command
