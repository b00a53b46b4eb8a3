// The module as a file manager has it: loaded from its file, set up with the
// host's defaults, its catalogue read until it ends, then asked for values.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veloma::command {

struct FieldInfo {
  std::string name;
  int type;
};

// One field's answer for one path.
struct FieldValue {
  int code = 0;      // what ContentGetValueW returned
  bool flag = false; // field 0 (code 6)
  std::u16string text;  // fields 1 to 4 (code 11)
};

class HostedModule {
 public:
  HostedModule() = default;
  HostedModule(const HostedModule&) = delete;
  HostedModule& operator=(const HostedModule&) = delete;
  ~HostedModule();

  // False with `error` set when the file cannot be loaded or lacks an export.
  bool Load(const std::filesystem::path& file, std::string* error);

  const std::vector<FieldInfo>& fields() const { return fields_; }
  FieldValue Value(const std::u16string& path, int field) const;

 private:
  void* module_ = nullptr;
  void* getValueW_ = nullptr;
  std::vector<FieldInfo> fields_;
};

// The module beside the running command.
std::filesystem::path DefaultModulePath();

}  // namespace veloma::command
