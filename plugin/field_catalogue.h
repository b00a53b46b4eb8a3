// The five fields and the codes exchanged with the host.
#pragma once

namespace veloma {

// Results and field types of the host interface.
inline constexpr int kNoMoreFields = 0;
inline constexpr int kTypeBoolean = 6;
inline constexpr int kTypeString = 8;
inline constexpr int kTypeWideString = 11;
inline constexpr int kNoSuchField = -1;
inline constexpr int kFileError = -2;

struct FieldRow {
  const char* name;
  int type;
  int sortOrder;
};

inline constexpr int kFieldCount = 5;
inline constexpr FieldRow FieldTable[kFieldCount] = {
    {"HasUnicode", kTypeBoolean, 1},
    {"NameNoUnicode", kTypeString, 1},
    {"NameReplaceNoEnglish", kTypeString, 1},
    {"NameReplaceUserUnicode", kTypeString, 1},
    {"NameReplaceUserAll", kTypeString, 1},
};

}  // namespace veloma
