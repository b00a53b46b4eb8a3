/*
 * Loads the plug-in module, reads its field list and asks it for values through its exported
 * functions. Load must succeed before Value is called, because Value calls the export that Load
 * looked up. The module stays loaded until the object is destroyed, which keeps that function
 * pointer valid.
 */
#include "command/module_host.h"

#include <cstdint>
#include <cstring>

#include "platform/abi.h"
#include "platform/host.h"
#include "platform/program.h"
#include "plugin/host_interface.h"

namespace veloma::command {

namespace {

// More than any name the module gives back (1,024 characters).
constexpr int kValueBytes = 8192;

}  // namespace

HostedModule::~HostedModule() {
  if (module_ != nullptr) platform::UnloadModuleFile(module_);
}

bool HostedModule::Load(const std::filesystem::path& file, std::string* error) {
  // A bare name would send the system's loader searching elsewhere.
  std::error_code ignored;
  const std::filesystem::path full = std::filesystem::absolute(file, ignored);
  // The handle is stored before the exports are checked, so the destructor also unloads a module
  // that turns out to lack one.
  module_ = platform::LoadModuleFile(full.empty() ? file : full, error);
  if (module_ == nullptr) return false;
  auto setDefaultParams = reinterpret_cast<ContentSetDefaultParamsFn>(
      platform::FindModuleExport(module_, "ContentSetDefaultParams"));
  auto getSupportedField = reinterpret_cast<ContentGetSupportedFieldFn>(
      platform::FindModuleExport(module_, "ContentGetSupportedField"));
  getValueW_ = platform::FindModuleExport(module_, "ContentGetValueW");
  if (setDefaultParams == nullptr || getSupportedField == nullptr || getValueW_ == nullptr) {
    *error = "it lacks ContentSetDefaultParams, ContentGetSupportedField or ContentGetValueW";
    return false;
  }
  // The module reads nothing of the host's defaults.
  setDefaultParams(nullptr);
  // The limit ends the loop even for a module that never reports kNoMoreFields. Each field's
  // position in fields_ equals its index in the module, so callers can pass that position to
  // Value.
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
  // The interface takes a pointer to writable text, so the module gets a copy and the caller's
  // path stays unchanged.
  std::u16string host = path;
  // The module is told of kValueBytes only. The two zeroed bytes after them end the text even when
  // it fills the whole space.
  alignas(char16_t) unsigned char buffer[kValueBytes + 2] = {};
  value.code = reinterpret_cast<ContentGetValueWFn>(getValueW_)(
      reinterpret_cast<HostWideChar*>(host.data()), field, 0, buffer, kValueBytes, 0);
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

}  // namespace veloma::command
