// The host interface: what a file manager and the module exchange. The six
// exports and the pointers a host holds them by, the field indexes, the
// field types and result codes, and the code pages of field 2. The module
// defines the exports (plugin/exports.cpp); the command, the tests, the
// benchmark and the fuzz targets include this header to call them.
#pragma once

#include "platform/abi.h"

namespace veloma {

// The five fields, in the order of the host's catalogue.
enum FieldIndex : int {
  kHasUnicode = 0,
  kNameNoUnicode = 1,
  kNameReplaceNoEnglish = 2,
  kNameReplaceUserUnicode = 3,
  kNameReplaceUserAll = 4,
};
inline constexpr int kFieldCount = 5;

// Fields 2 and 4 spell out the letters of the ANSI code page too; 1 and 3
// only those it cannot hold.
constexpr bool ReplacesNativeLetters(int fieldIndex) {
  return fieldIndex == kNameReplaceNoEnglish || fieldIndex == kNameReplaceUserAll;
}

// Fields 3 and 4 stay in Unicode; 1 and 2 end in code pages.
constexpr bool KeepsUnicode(int fieldIndex) { return fieldIndex >= kNameReplaceUserUnicode; }

// Field types, which ContentGetSupportedField and the value calls return.
inline constexpr int kTypeBoolean = 6;      // a 32-bit integer, 0 or 1
inline constexpr int kTypeString = 8;       // bytes in the ANSI code page, terminated
inline constexpr int kTypeWideString = 11;  // UTF-16 units, terminated

// Result codes.
inline constexpr int kNoMoreFields = 0;  // ContentGetSupportedField past the catalogue
inline constexpr int kNoSuchField = -1;  // a value call for a field it does not give
inline constexpr int kFileError = -2;    // a path or a buffer it cannot answer for

// The host's load notification: the reason that hands over the handle.
inline constexpr unsigned long kProcessAttach = 1;

// Field 2's second code page, after the ANSI one: Central European (1250)
// under Cyrillic (1251), Cyrillic under every other.
constexpr unsigned SecondCodePageOf(unsigned ansiCodePage) {
  return ansiCodePage == 1251 ? 1250 : 1251;
}

}  // namespace veloma

VELOMA_EXPORT int VELOMA_CALL ContentGetDetectString(char* detectString, int maxlen);
VELOMA_EXPORT int VELOMA_CALL ContentGetSupportedField(int fieldIndex, char* fieldName, char* units,
                                                       int maxlen);
VELOMA_EXPORT int VELOMA_CALL ContentGetDefaultSortOrder(int fieldIndex);
VELOMA_EXPORT void VELOMA_CALL ContentSetDefaultParams(void* params);
VELOMA_EXPORT int VELOMA_CALL ContentGetValue(char* fileName, int fieldIndex, int unitIndex,
                                              void* fieldValue, int maxlen, int flags);
VELOMA_EXPORT int VELOMA_CALL ContentGetValueW(HostWideChar* fileName, int fieldIndex,
                                               int unitIndex, void* fieldValue, int maxlen,
                                               int flags);

namespace veloma {

// The exports as a host finds them in a loaded module.
using ContentGetDetectStringFn = int(VELOMA_CALL*)(char*, int);
using ContentGetSupportedFieldFn = int(VELOMA_CALL*)(int, char*, char*, int);
using ContentGetDefaultSortOrderFn = int(VELOMA_CALL*)(int);
using ContentSetDefaultParamsFn = void(VELOMA_CALL*)(void*);
using ContentGetValueFn = int(VELOMA_CALL*)(char*, int, int, void*, int, int);
using ContentGetValueWFn = int(VELOMA_CALL*)(HostWideChar*, int, int, void*, int, int);

}  // namespace veloma
