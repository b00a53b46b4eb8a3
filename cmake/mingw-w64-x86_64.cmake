# Cross build of the 64-bit Windows plug-in.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELOMA_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
