# Compile and link options shared by the module's targets.

function(veloma_module_code_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -fno-exceptions -fno-rtti)
  # Loops start on a 32-byte boundary, the processor's fetch block: left to
  # where the code before them ends, a request's loops moved with unrelated
  # changes, and one field took half as long again after a change elsewhere.
  target_compile_options(${target} PRIVATE -falign-loops=32)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
  endif()
endfunction()

function(veloma_module_link_options target)
  if(WIN32)
    # A clean Windows has no MinGW runtime: link it in, so that the DLL
    # imports only KERNEL32.dll and msvcrt.dll.
    # A release DLL goes without symbols: most of them are the runtime's.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      $<$<CONFIG:Release,MinSizeRel>:-s>)
    # The same sources give the same DLL: no link time in its header.
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # __stdcall decorates 32-bit names (ContentGetValueW@24); hosts ask
      # for the plain names.
      target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/exports.map -Wl,--no-undefined)
  endif()
endfunction()

# Programs of ours (tools, tests) get the same static runtime on Windows, so
# that Wine needs no MinGW DLLs.
function(veloma_program_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      -Wl,--no-insert-timestamp)
  endif()
endfunction()

# Sanitizer builds of the Linux module and its tests: "address" (with
# UndefinedBehaviorSanitizer, no recovery), "thread", or "fuzzer" (libFuzzer
# with both of the first, clang only).
set(VELOMA_SANITIZE "" CACHE STRING "address, thread, fuzzer or empty")
if(VELOMA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VELOMA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(VELOMA_SANITIZE STREQUAL "fuzzer")
  # Everything is instrumented for coverage; only the fuzz targets link the
  # fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT VELOMA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELOMA_SANITIZE must be address, thread, fuzzer or empty")
endif()
