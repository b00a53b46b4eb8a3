# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# rewrites each so that two builds from one commit give the same bytes.
# The time is SOURCE_DATE_EPOCH, or else the time of the commit.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${CPACK_VELOMA_SOURCE_DIR}"
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
  endif()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND "${CPACK_VELOMA_PYTHON3}" "${CPACK_VELOMA_SOURCE_DIR}/cmake/normalize-archive.py"
      "${package}" "${epoch}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot normalize ${package}")
  endif()
endforeach()
