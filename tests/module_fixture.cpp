/*
 * Stages a module the way a host would meet it: Create copies the built module into a random
 * temporary folder, writes the given table files beside the copy and loads it, and the destructor
 * unloads it and deletes the folder. The query methods call the loaded copy's getValueW with a
 * buffer of their own and check what was written as well as what was returned. VELOMA_MODULE names
 * the module to copy, and VELOMA_TEST_ACP the code page to expect.
 */
#include "module_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "base/unicode.h"
#include "platform/test_services.h"

namespace veloma::testing {

namespace fs = std::filesystem;

std::string TableFileBytes(std::u16string_view text, bool byteOrderMark) {
  return (byteOrderMark ? "\xFF\xFE" : "") + Utf16LeBytes(text);
}

unsigned ExpectedAnsiCodePage() {
  const char* value = std::getenv("VELOMA_TEST_ACP");
  // An unset variable and a value that does not begin with a number both give 0.
  return value == nullptr ? 0 : static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

std::u16string Sep() { return fs::path("/").make_preferred().u16string(); }

namespace {

fs::path BuiltModule() {
  const char* value = std::getenv("VELOMA_MODULE");
  return fs::absolute(value != nullptr ? value : "veloma.wdx64");
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Binary mode, because the tables hold UTF-16: on Windows, text mode would put a 0D byte before
  // each 0A byte and shift the units after it.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::u16string BuiltModuleExtension() { return BuiltModule().extension().u16string(); }

std::unique_ptr<ModuleCopy> ModuleCopy::Create(const ModuleFiles& files) {
  std::unique_ptr<ModuleCopy> copy(new ModuleCopy);
  std::random_device random;
  // Two random numbers keep apart the folders of tests that run at the same time.
  copy->root_ = fs::temp_directory_path() /
                ("veloma-test-" + std::to_string(random()) + std::to_string(random()));
  copy->folder_ = files.folderName.empty() ? copy->root_ : copy->root_ / fs::path(files.folderName);
  std::error_code error;
  fs::create_directories(copy->folder_, error);
  EXPECT_FALSE(error) << "cannot make " << copy->folder_.string() << ": " << error.message();
  copy->modulePath_ = copy->folder_ / (files.moduleName.empty() ? BuiltModule().filename()
                                                                : fs::path(files.moduleName));
  fs::copy_file(BuiltModule(), copy->modulePath_, error);
  EXPECT_FALSE(error) << "cannot copy " << BuiltModule().string() << ": " << error.message();
  if (files.charTable) WriteFile(copy->tablePath(1), *files.charTable);
  if (files.sequenceTable) WriteFile(copy->tablePath(2), *files.sequenceTable);

  std::string why;
  const bool loaded = copy->Load(copy->modulePath_, &why);
  EXPECT_TRUE(loaded) << "cannot load the module copy: " << why;
  // Giving up the copy here runs its destructor, which also removes the folder made above.
  if (!loaded) return nullptr;
  return copy;
}

ModuleCopy::~ModuleCopy() {
  // Windows does not delete the file of a loaded module, so unloading comes first. Removing root_
  // instead of folder_ takes an inner folder from folderName along with it.
  Unload();
  EXPECT_TRUE(platform::RemoveFolderTree(root_)) << "cannot remove " << root_.string();
}

fs::path ModuleCopy::tablePath(int number) const {
  // The tables are named after the module: its name up to the last dot.
  fs::path path = modulePath_;
  // veloma.wdx64 leads to veloma1.tbl and a.b.wdx64 to a.b1.tbl; a name without a dot is kept
  // whole.
  std::u16string name = path.filename().u16string();
  size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  name += number == 1 ? u"1.tbl" : u"2.tbl";
  return path.parent_path() / fs::path(name);
}

int ModuleCopy::TextW(std::u16string_view path, int field, std::u16string* text, int maxlen) const {
  // The host's buffer, filled with a pattern, with a guard region after it
  // that the module must never touch.
  constexpr size_t kGuard = 16;
  constexpr unsigned char kPattern = 0xA5;
  // With a maxlen of zero or less the whole buffer is guard, while the module still gets maxlen as
  // given.
  const size_t size = maxlen > 0 ? static_cast<size_t>(maxlen) : 0;
  std::vector<unsigned char> buffer(size + kGuard, kPattern);
  // A copy, since getValueW takes a pointer to non-const units and a view need not end in 0.
  std::u16string host(path);
  int result =
      getValueW(reinterpret_cast<HostWideChar*>(host.data()), field, 0, buffer.data(), maxlen, 0);
  for (size_t i = size; i < buffer.size(); ++i) {
    if (buffer[i] != kPattern) {
      ADD_FAILURE() << "wrote beyond maxlen " << maxlen << " at byte " << i;
      break;
    }
  }
  text->clear();
  if (result != kTypeWideString) {
    // A result other than text must leave the buffer as it was.
    for (size_t i = 0; i < size; ++i) {
      if (buffer[i] != kPattern) {
        ADD_FAILURE() << "result " << result << " but the buffer was written at byte " << i;
        break;
      }
    }
    return result;
  }
  bool terminated = false;
  // A lone last byte is not read: the default maxlen of 2049 holds 1024 whole units, so 1023 and
  // the terminator.
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    if (unit == 0) {
      terminated = true;
      break;
    }
    text->push_back(unit);
  }
  if (!terminated) ADD_FAILURE() << "no terminator within maxlen " << maxlen;
  return result;
}

std::u16string ModuleCopy::TextW(std::u16string_view path, int field, int maxlen) const {
  std::u16string text;
  int result = TextW(path, field, &text, maxlen);
  EXPECT_EQ(result, kTypeWideString) << "field " << field << " of " << Show(path);
  return text;
}

int ModuleCopy::HasUnicode(std::u16string_view path) const {
  std::u16string host(path);
  // Neither a boolean nor the -1 returned below, so a boolean result that comes without a stored
  // value shows up as -7.
  int32_t value = -7;
  int result = getValueW(reinterpret_cast<HostWideChar*>(host.data()), kHasUnicode, 0, &value,
                         sizeof value, 0);
  return result == kTypeBoolean ? value : -1;
}

std::string Show(std::u16string_view text) {
  std::string shown;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      shown += static_cast<char>(unit);
    } else {
      char escape[12];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
      shown += escape;
    }
  }
  return "'" + shown + "'";
}

}  // namespace veloma::testing
