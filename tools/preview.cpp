// Loads the module the way a file manager does (defaults, then the catalogue
// until it ends, then values for each name) and prints what it answers.
//
//   veloma_preview MODULE NAMES [TABLES]
//
// NAMES is a UTF-8 file, one file name a line ('#' starts a comment). With
// TABLES, a folder holding veloma1.tbl and veloma2.tbl, the module is copied
// into a temporary folder beside those tables first.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/abi.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

using GetSupportedFieldFn = int(VELOMA_CALL*)(int, char*, char*, int);
using SetDefaultParamsFn = void(VELOMA_CALL*)(void*);
using GetValueFn = int(VELOMA_CALL*)(char*, int, int, void*, int, int);
using GetValueWFn = int(VELOMA_CALL*)(HostWideChar*, int, int, void*, int, int);

// What a real host passes: an odd number of bytes.
constexpr int kHostMaxlen = 2049;

// UTF-8 text to and from UTF-16, through the standard library's path
// conversions; what does not convert is shown as U+FFFD.
std::u16string FromUtf8(const std::string& text) {
  try {
    return fs::path(std::u8string(text.begin(), text.end())).u16string();
  } catch (const std::exception&) {
    return u"\uFFFD";
  }
}

std::string ToUtf8(const char16_t* units) {
  try {
    std::u8string text = fs::path(std::u16string(units)).u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return "\xEF\xBF\xBD";
  }
}

int Fail(const std::string& message) {
  std::cerr << "veloma_preview: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: veloma_preview MODULE NAMES [TABLES]\n";
    return 2;
  }
  fs::path module = argv[1];
  std::ifstream names(argv[2]);
  if (!names) return Fail(std::string("cannot read ") + argv[2]);

  fs::path folder;
  if (argc == 4) {
    std::random_device random;
    folder = fs::temp_directory_path() / ("veloma-preview-" + std::to_string(random()));
    std::error_code error;
    fs::create_directories(folder, error);
    for (const char* table : {"veloma1.tbl", "veloma2.tbl"}) {
      if (fs::exists(fs::path(argv[3]) / table)) {
        fs::copy_file(fs::path(argv[3]) / table, folder / table, error);
      }
    }
    fs::copy_file(module, folder / "veloma.wdx64", error);
    if (error) return Fail("cannot copy the module: " + error.message());
    module = folder / "veloma.wdx64";
  }

  std::string why;
  void* handle = veloma::platform::LoadModuleFile(module, &why);
  if (handle == nullptr) return Fail("cannot load " + module.string() + ": " + why);
  auto setDefaultParams = reinterpret_cast<SetDefaultParamsFn>(
      veloma::platform::FindModuleExport(handle, "ContentSetDefaultParams"));
  auto getSupportedField = reinterpret_cast<GetSupportedFieldFn>(
      veloma::platform::FindModuleExport(handle, "ContentGetSupportedField"));
  auto getValue =
      reinterpret_cast<GetValueFn>(veloma::platform::FindModuleExport(handle, "ContentGetValue"));
  auto getValueW =
      reinterpret_cast<GetValueWFn>(veloma::platform::FindModuleExport(handle, "ContentGetValueW"));
  if (!setDefaultParams || !getSupportedField || !getValue || !getValueW) {
    return Fail("the module lacks an export");
  }

  setDefaultParams(nullptr);
  std::vector<std::string> fields;
  std::cout << "ContentGetSupportedField:\n";
  for (int index = 0;; ++index) {
    char name[256];
    char units[256];
    int type = getSupportedField(index, name, units, sizeof name);
    std::cout << "  " << index << " -> " << type;
    if (type == 0) {
      std::cout << " (end of the catalogue)\n";
      break;
    }
    std::cout << "  \"" << name << "\"  units \"" << units << "\"\n";
    fields.push_back(name);
  }

  // A folder of the host's own kind of path, as a file manager hands over.
  const std::string folderText =
      fs::path::preferred_separator == '/' ? "/home/user/Docs/" : "C:\\Users\\user\\Docs\\";
  std::cout << "\nANSI code page: " << veloma::platform::AnsiCodePage() << "\n";
  std::string line;
  while (std::getline(names, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string path8 = folderText + line;
    std::u16string path = FromUtf8(path8);
    std::cout << "\n" << path8 << "\n";
    for (int index = 0; index < static_cast<int>(fields.size()); ++index) {
      alignas(char16_t) unsigned char value[kHostMaxlen + 1] = {};
      int code = getValueW(reinterpret_cast<HostWideChar*>(path.data()), index, 0, value,
                           kHostMaxlen, 0);
      std::cout << "  W " << index << " " << fields[index] << ": " << code;
      if (code == 6) {
        int32_t flag;
        std::memcpy(&flag, value, sizeof flag);
        std::cout << "  " << (flag ? "true" : "false");
      } else if (code == 11) {
        std::cout << "  \"" << ToUtf8(reinterpret_cast<const char16_t*>(value)) << "\"";
      }
      std::cout << "\n";
    }
    for (int index : {0, 1, 2}) {
      char value[kHostMaxlen + 1] = {};
      int code = getValue(path8.data(), index, 0, value, kHostMaxlen, 0);
      std::cout << "  A " << index << " " << fields[index] << ": " << code;
      if (code == 6) {
        int32_t flag;
        std::memcpy(&flag, value, sizeof flag);
        std::cout << "  " << (flag ? "true" : "false");
      } else if (code == 8) {
        std::cout << "  \"" << value << "\"";
      }
      std::cout << "\n";
    }
  }
  veloma::platform::UnloadModuleFile(handle);
  if (!folder.empty()) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  return 0;
}
