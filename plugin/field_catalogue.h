// The five fields as the host's catalogue lists them.
#pragma once

#include "plugin/host_interface.h"

namespace veloma {

struct FieldRow {
  const char* name;
  int type;
  int sortOrder;
};

inline constexpr FieldRow FieldTable[kFieldCount] = {
    {"HasUnicode", kTypeBoolean, 1},          {"NameNoUnicode", kTypeString, 1},
    {"NameReplaceNoEnglish", kTypeString, 1}, {"NameReplaceUserUnicode", kTypeString, 1},
    {"NameReplaceUserAll", kTypeString, 1},
};

}  // namespace veloma
