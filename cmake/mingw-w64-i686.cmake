# Cross build of the 32-bit Windows plug-in; its tests run under 32-bit Wine,
# in a win32 prefix.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELOMA_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
