// What may be a file name, and the numbered names given to a name that is
// taken.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace veloma::command {

// Why a file or folder name holding `text` cannot be written, or empty when
// it can: it would hold a path separator, a control character (C0, DEL or
// C1), a character Windows forbids or an unpaired surrogate; or, when
// `endsWindowsName`, end in a dot or a space. The reason reads after "would"
// ("hold the control character U+0007"). The one rule for the names rename
// gives and for the replacements the table check judges.
std::string TextProblem(std::u16string_view text, bool endsWindowsName);

// Why `name` cannot be a file or folder name, or empty when it can. Every
// system refuses an empty name, "." and "..", and what TextProblem refuses;
// `windowsRules` adds the reserved device names (CON, NUL, COM1, ...) and a
// trailing dot or space. A name is at most 255 units long on Windows and 255
// bytes of UTF-8 elsewhere.
std::string NameProblem(std::u16string_view name, bool windowsRules);

// Why `name` cannot replace `old` although it can be a name: it would begin
// with more dots than `old` does, which hides the entry (a stem with nothing
// left before its extension, such as ".png"). Empty when it can.
std::string StemProblem(std::u16string_view name, std::u16string_view old);

// `name` with " (number)" before its extension; a folder's name, or a name
// whose only dot starts it, gets it at the end.
std::u16string NumberedName(std::u16string_view name, int number, bool isFolder);

// The numbered names a run gives, folder by folder: an entry that wants a
// name earlier entries of its folder wanted tries the numbers from where
// they stopped, so that many entries of one name are numbered in one pass
// and not each from the first number.
class NameNumbers {
 public:
  // `wanted`, or with the first number from `*number` on that `taken` does
  // not refuse (`*number` gets it), up to `most`. `compared` is `wanted` as
  // the file system compares names; `ownName`, when the entry's own name
  // compares so too, looks again from `*number` itself.
  std::u16string Give(const std::filesystem::path& folder, std::u16string_view wanted,
                      const std::u16string& compared, bool isFolder, bool ownName, int most,
                      int* number, const std::function<bool(const std::u16string&)>& taken);

 private:
  // By the folder's own text, which compares faster than its parts.
  std::map<std::filesystem::path::string_type, std::map<std::pair<std::u16string, bool>, int>>
      next_;
};

}  // namespace veloma::command
