# Fails when a file is larger than a limit.
# Usage: cmake -DFILE=... -DLIMIT=<bytes> -P check_size.cmake
cmake_minimum_required(VERSION 3.25)
file(SIZE ${FILE} size)
math(EXPR kib "${size} / 1024")
if(size GREATER LIMIT)
  message(FATAL_ERROR "${FILE} has ${size} bytes (${kib} KiB), more than ${LIMIT}")
endif()
message(STATUS "${FILE}: ${size} bytes (${kib} KiB), limit ${LIMIT}")
