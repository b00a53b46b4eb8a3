// Acting as a host: a private copy of the built module in a folder of its
// own, with or without table files beside it, loaded and asked through its
// exports. Each copy is a separate instance with its own tables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/host_interface.h"
#include "plugin/module_host.h"

namespace veloma::testing {

// The text of a table file: UTF-16LE, with or without a byte-order mark.
std::string TableFileBytes(std::u16string_view text, bool byteOrderMark = false);

// The ANSI code page the test run was started under (VELOMA_TEST_ACP), or 0.
unsigned ExpectedAnsiCodePage();

// The separator of the host's paths on this build, as text.
std::u16string Sep();

// The extension of the built module's name, which a host loads it under:
// ".wdx64", or ".wdx" for the 32-bit Windows build.
std::u16string BuiltModuleExtension();

struct ModuleFiles {
  std::optional<std::string> charTable;      // bytes of veloma1.tbl, none: no file
  std::optional<std::string> sequenceTable;  // bytes of veloma2.tbl
  std::u16string folderName = u"";           // a folder of this name inside the temporary one
  std::u16string moduleName = u"";           // empty: the built module's own name
};

// The exports are the host's (HostedModule): getValueW and the
// others.
class ModuleCopy : public HostedModule {
 public:
  // Copies the built module and the given files into a new temporary folder
  // and loads the copy; a test failure when it cannot.
  static std::unique_ptr<ModuleCopy> Create(const ModuleFiles& files = {});
  ~ModuleCopy();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path tablePath(int number) const;

  // ContentGetValueW for a text field: the result code and the text found in
  // a buffer of `maxlen` bytes.
  int TextW(std::u16string_view path, int field, std::u16string* text, int maxlen = 2049) const;
  std::u16string TextW(std::u16string_view path, int field, int maxlen = 2049) const;
  // ContentGetValueW for field 0: its value, or -1 when the code is not 6.
  int HasUnicode(std::u16string_view path) const;

 private:
  ModuleCopy() = default;
  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::filesystem::path modulePath_;
};

// A u16string shown readably in failure messages.
std::string Show(std::u16string_view text);

}  // namespace veloma::testing
