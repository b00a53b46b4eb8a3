// The module as a file manager has it: loaded from its file, its six exports
// found, set up with the host's defaults, its catalogue read until it ends,
// then asked for values. The one host of the module: the command, the tests
// and the benchmark all load it through this, and the module itself never
// links it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host_interface.h"

namespace veloma {

struct FieldInfo {
  std::string name;
  int type;
};

// One field's answer for one path.
struct FieldValue {
  int code = 0;         // what ContentGetValueW returned
  bool flag = false;    // field 0 (kTypeBoolean)
  std::u16string text;  // fields 1 to 4 (kTypeWideString)
};

class HostedModule {
 public:
  HostedModule() = default;
  HostedModule(const HostedModule&) = delete;
  HostedModule& operator=(const HostedModule&) = delete;
  ~HostedModule();

  // False with `error` set when the file cannot be loaded or lacks an export.
  bool Load(const std::filesystem::path& file, std::string* error);
  // Unloads the module, which the destructor does too.
  void Unload();

  const std::vector<FieldInfo>& fields() const { return fields_; }
  FieldValue Value(const std::u16string& path, int field) const;

  // The exports, for a caller that asks them itself.
  ContentGetDetectStringFn getDetectString = nullptr;
  ContentGetSupportedFieldFn getSupportedField = nullptr;
  ContentGetDefaultSortOrderFn getDefaultSortOrder = nullptr;
  ContentSetDefaultParamsFn setDefaultParams = nullptr;
  ContentGetValueFn getValue = nullptr;
  ContentGetValueWFn getValueW = nullptr;

 private:
  void* module_ = nullptr;
  std::vector<FieldInfo> fields_;
};

// The module beside the running command.
std::filesystem::path DefaultModulePath();

}  // namespace veloma
