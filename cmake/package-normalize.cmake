# Run by CPack on the staged files before it archives them: plain
# permissions, and the time of SOURCE_DATE_EPOCH (tools/package sets it to
# the commit's time) on every file and folder, so that a package built twice
# from one commit has the same bytes.
if(NOT CPACK_TEMPORARY_DIRECTORY OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  message(FATAL_ERROR "package-normalize: no staging folder")
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
execute_process(COMMAND chmod -R u=rwX,go=rX "${stage}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "package-normalize: chmod failed in ${stage}")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find "${stage}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "package-normalize: cannot set the times in ${stage}")
  endif()
endif()
