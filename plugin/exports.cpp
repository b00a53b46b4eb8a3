// The module's exports: the load notification, the field catalogue and the
// two value entry points, as plugin/host_interface.h declares them.
#include <cstdint>

#include "base/copy_limited.h"
#include "platform/abi.h"
#include "plugin/field_catalogue.h"
#include "plugin/field_values.h"
#include "plugin/host_interface.h"
#include "tables/file_reading.h"

using veloma::FieldTable;
using veloma::kFieldCount;

extern "C" int VELOMA_CALL DllMain(void* module, unsigned long reason, void* reserved) {
  (void)reserved;
  // The table files are found beside the file this handle names.
  if (reason == veloma::kProcessAttach) veloma::SetTableModule(module);
  return 1;
}

VELOMA_LOAD_NOTIFICATION(DllMain)

namespace {

// Negative indices count as too large.
bool IsField(int fieldIndex) { return static_cast<unsigned>(fieldIndex) < kFieldCount; }

}  // namespace

VELOMA_EXPORT int VELOMA_CALL ContentGetDetectString(char* detectString, int maxlen) {
  if (maxlen >= 1) veloma::CopyLimited(detectString, "", maxlen);
  return 0;
}

VELOMA_EXPORT int VELOMA_CALL ContentGetSupportedField(int fieldIndex, char* fieldName, char* units,
                                                       int maxlen) {
  if (!IsField(fieldIndex)) return veloma::kNoMoreFields;
  if (maxlen >= 1) {
    veloma::CopyLimited(fieldName, FieldTable[fieldIndex].name, maxlen - 1);
    units[0] = 0;
  }
  return FieldTable[fieldIndex].type;
}

VELOMA_EXPORT int VELOMA_CALL ContentGetDefaultSortOrder(int fieldIndex) {
  return IsField(fieldIndex) ? FieldTable[fieldIndex].sortOrder : 1;
}

// The host's defaults (interface version, settings file) are of no use here.
VELOMA_EXPORT void VELOMA_CALL ContentSetDefaultParams(void* params) { (void)params; }

VELOMA_EXPORT int VELOMA_CALL ContentGetValue(char* fileName, int fieldIndex, int unitIndex,
                                              void* fieldValue, int maxlen, int flags) {
  (void)unitIndex;
  (void)flags;
  return veloma::GetValueForPath(fileName, fieldIndex, fieldValue, maxlen);
}

VELOMA_EXPORT int VELOMA_CALL ContentGetValueW(HostWideChar* fileName, int fieldIndex,
                                               int unitIndex, void* fieldValue, int maxlen,
                                               int flags) {
  (void)unitIndex;
  (void)flags;
  return veloma::GetValueForWidePath(reinterpret_cast<const char16_t*>(fileName), fieldIndex,
                                     fieldValue, maxlen);
}

namespace {

// A host's pointers hold the exports as they are defined here.
[[maybe_unused]] constexpr veloma::ContentGetDetectStringFn kDetectString = &ContentGetDetectString;
[[maybe_unused]] constexpr veloma::ContentGetSupportedFieldFn kSupportedField =
    &ContentGetSupportedField;
[[maybe_unused]] constexpr veloma::ContentGetDefaultSortOrderFn kDefaultSortOrder =
    &ContentGetDefaultSortOrder;
[[maybe_unused]] constexpr veloma::ContentSetDefaultParamsFn kSetDefaultParams =
    &ContentSetDefaultParams;
[[maybe_unused]] constexpr veloma::ContentGetValueFn kGetValue = &ContentGetValue;
[[maybe_unused]] constexpr veloma::ContentGetValueWFn kGetValueW = &ContentGetValueW;

}  // namespace
