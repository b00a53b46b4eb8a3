# The version resources of the Windows files, the install rules and the
# packages (CPack): veloma-<version>-windows.zip from the 64-bit Windows
# build, veloma-<version>-linux-x86_64.tar.gz from the Linux one.
# tools/package makes both.

set(VELOMA_VENDOR "The Veloma developers")
set(VELOMA_COPYRIGHT "Copyright (c) 2026 ${VELOMA_VENDOR}")

# Gives a Windows target a version resource from the project's version.
# The resource is compiled on its own, so that the target's compile options
# never reach windres.
function(veloma_version_resource target file_name description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VELOMA_RC_FILE_TYPE VFT_APP)
  else()
    set(VELOMA_RC_FILE_TYPE VFT_DLL)
  endif()
  set(VELOMA_RC_FILE_NAME ${file_name})
  set(VELOMA_RC_DESCRIPTION "${description}")
  get_filename_component(VELOMA_RC_INTERNAL_NAME ${file_name} NAME_WE)
  set(rc ${CMAKE_BINARY_DIR}/version-resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  add_library(${target}_version_resource OBJECT ${rc})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version_resource>)
endfunction()

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(bits 32)
else()
  set(bits 64)
endif()
veloma_version_resource(veloma veloma${VELOMA_MODULE_SUFFIX}
  "Veloma content-field plug-in (${bits}-bit)")
if(TARGET veloma_command)
  veloma_version_resource(veloma_command veloma.exe "Veloma command: table checks and renaming")
endif()

# What both packages hold, side by side in one folder: the module, the
# command, the two tables, the table sets, the guide and the licences.
install(TARGETS veloma LIBRARY DESTINATION . RUNTIME DESTINATION .)
if(TARGET veloma_command)
  install(TARGETS veloma_command RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/veloma1.tbl ${PROJECT_SOURCE_DIR}/data/veloma2.tbl
  DESTINATION .)
# The table sets that `veloma use` chooses from: sets/<code>/ for each set of
# the index, the default set's too, so that it can be chosen again after the
# tables beside the plug-in were replaced.
set(sets_folder ${PROJECT_SOURCE_DIR}/data/sets)
if(EXISTS ${sets_folder}/sets.tsv)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sets_folder}/sets.tsv)
  install(FILES ${sets_folder}/sets.tsv DESTINATION sets)
  file(STRINGS ${sets_folder}/sets.tsv set_lines ENCODING UTF-8)
  foreach(line IN LISTS set_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    # The generator writes only codes `veloma use` takes (tablegen/sets.py).
    string(REGEX MATCH "^[^\t]+" code "${line}")
    if(code STREQUAL "")
      message(FATAL_ERROR "${sets_folder}/sets.tsv: not a set: ${line}")
    endif()
    if(code STREQUAL "default")
      set(set_files ${PROJECT_SOURCE_DIR}/data/veloma1.tbl ${PROJECT_SOURCE_DIR}/data/veloma2.tbl)
    else()
      set(set_files ${sets_folder}/${code}/veloma1.tbl ${sets_folder}/${code}/veloma2.tbl)
    endif()
    install(FILES ${set_files} DESTINATION sets/${code})
  endforeach()
else()
  message(WARNING "${sets_folder}/sets.tsv is missing: the packages carry no table sets")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION . RENAME guide.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/data/licenses)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/licenses/ DESTINATION licenses)
endif()

if(WIN32 AND bits EQUAL 32)
  # The 32-bit build gives only its plug-in to the 64-bit build's package.
  return()
endif()

if(WIN32)
  set(VELOMA_PLUGIN32 "" CACHE FILEPATH
    "The 32-bit plug-in (veloma.wdx) that the Windows package carries beside the 64-bit one")
  if(VELOMA_PLUGIN32)
    install(FILES ${VELOMA_PLUGIN32} DESTINATION .)
  endif()
  # For the file managers that install a plug-in straight from its archive.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/pluginst.inf.in ${CMAKE_BINARY_DIR}/pluginst.inf
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/pluginst.inf DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows)
  # pluginst.inf must lie at the top of the archive.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

set(CPACK_PACKAGE_NAME veloma)
set(CPACK_PACKAGE_VENDOR "${VELOMA_VENDOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME veloma-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_SOURCE_GENERATOR "")
# Same commit, same bytes: each package is rewritten with sorted entries,
# the commit's time and plain owners and permissions.
find_program(VELOMA_PYTHON3 NAMES python3)
set(CPACK_VELOMA_PYTHON3 ${VELOMA_PYTHON3})
set(CPACK_VELOMA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package-normalize.cmake)
include(CPack)
