/*
 * Loads the module, binds its exports by name and turns its raw value buffers into FieldValue
 * results. Load must succeed before Value or any export pointer is called, since those pointers
 * are null until then. A failed Load leaves the object as empty as Unload does.
 */
#include "plugin/module_host.h"

#include <cstdint>
#include <cstring>

#include "platform/host.h"
#include "platform/program.h"

namespace veloma {

namespace {

// More than any value the module gives back (at most 1,023 units and a
// terminator).
constexpr int kValueBytes = 8192;

// A miss is added to `missing` instead of ending the search, so one error names them all: "it
// lacks ContentGetValue, ContentGetValueW".
template <typename Function>
bool Find(void* module, const char* name, Function* function, std::string* missing) {
  *function = reinterpret_cast<Function>(platform::FindModuleExport(module, name));
  if (*function != nullptr) return true;
  *missing += (missing->empty() ? "" : ", ") + std::string(name);
  return false;
}

}  // namespace

HostedModule::~HostedModule() { Unload(); }

// The export pointers lead into the module's code, so they are cleared with it. A second call
// finds a null handle and unloads nothing.
void HostedModule::Unload() {
  if (module_ != nullptr) platform::UnloadModuleFile(module_);
  module_ = nullptr;
  getDetectString = nullptr;
  getSupportedField = nullptr;
  getDefaultSortOrder = nullptr;
  setDefaultParams = nullptr;
  getValue = nullptr;
  getValueW = nullptr;
  fields_.clear();
}

bool HostedModule::Load(const std::filesystem::path& file, std::string* error) {
  Unload();
  // A bare name would send the system's loader searching elsewhere.
  std::error_code ignored;
  // On failure `absolute` gives an empty path, and the file is then tried as given.
  const std::filesystem::path full = std::filesystem::absolute(file, ignored);
  module_ = platform::LoadModuleFile(full.empty() ? file : full, error);
  if (module_ == nullptr) return false;
  std::string missing;
  Find(module_, "ContentGetDetectString", &getDetectString, &missing);
  Find(module_, "ContentGetSupportedField", &getSupportedField, &missing);
  Find(module_, "ContentGetDefaultSortOrder", &getDefaultSortOrder, &missing);
  Find(module_, "ContentSetDefaultParams", &setDefaultParams, &missing);
  Find(module_, "ContentGetValue", &getValue, &missing);
  Find(module_, "ContentGetValueW", &getValueW, &missing);
  if (!missing.empty()) {
    *error = "it lacks " + missing;
    Unload();
    return false;
  }
  // The module reads nothing of the host's defaults.
  setDefaultParams(nullptr);
  // The bound ends the loop even if kNoMoreFields never comes; with five fields it stops at index
  // 5.
  for (int index = 0; index < 1000; ++index) {
    char name[256] = {};
    char units[256] = {};
    const int type = getSupportedField(index, name, units, sizeof name);
    if (type == kNoMoreFields) break;
    fields_.push_back({name, type});
  }
  return true;
}

FieldValue HostedModule::Value(const std::u16string& path, int field) const {
  FieldValue value;
  std::u16string host = path;
  // The two zero bytes past the size the module is told keep the text terminated for `assign`.
  alignas(char16_t) unsigned char buffer[kValueBytes + 2] = {};
  value.code =
      getValueW(reinterpret_cast<HostWideChar*>(host.data()), field, 0, buffer, kValueBytes, 0);
  // Any other code, such as kFileError, leaves the flag false and the text empty.
  if (value.code == kTypeBoolean) {
    int32_t flag = 0;
    std::memcpy(&flag, buffer, sizeof flag);
    value.flag = flag != 0;
  } else if (value.code == kTypeWideString) {
    const auto* units = reinterpret_cast<const char16_t*>(buffer);
    value.text.assign(units);
  }
  return value;
}

std::filesystem::path DefaultModulePath() {
  return platform::ProgramFilePath().parent_path() / "veloma.wdx64";
}

}  // namespace veloma
