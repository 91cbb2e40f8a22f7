# Runs lintian with every tag it has (-i -I --pedantic) on the package that
# Install.DebianPackageFilesAndDependencies left in WORK_DIR: any error (E:)
# or warning (W:) fails; the other tags are shown. Variables: WORK_DIR,
# PACKAGE.
cmake_policy(VERSION 3.25)
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message("SKIPPED: lintian is not installed (scripts/setup.sh installs it)")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/one_deb.cmake)
velma_one_deb(debs)
execute_process(COMMAND ${LINTIAN} -i -I --pedantic ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# 0: clean, 1: tags at or above lintian's own failure level (also caught
# below), anything else: lintian itself could not run.
if(NOT rc MATCHES "^[01]$")
  message(FATAL_ERROR "lintian failed (${rc}):\n${err}${out}")
endif()
string(REGEX MATCHALL "(^|\n)[A-Z]: [^\n]*" tags "${out}")
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" bad "${out}")
if(bad)
  message(FATAL_ERROR "lintian reports errors or warnings on ${debs}:\n${out}")
endif()
string(REPLACE ";" "" tags "${tags}")
message(STATUS "lintian -i -I --pedantic ${debs}: no errors or warnings${tags}")
