# Checks a command's manual page against the command itself: every long
# option its --help prints is described in the page's OPTIONS section and
# every option described there is one --help prints; --help ends with status
# 0; and man renders the page without a warning (the check lintian makes).
# A command that was not built is skipped.
# Variables: PROGRAM (the built command), PAGE (its configured page, roff).
cmake_policy(VERSION 3.25)
if(NOT EXISTS ${PROGRAM})
  message("SKIPPED: ${PROGRAM} is not built")
  return()
endif()
get_filename_component(name ${PROGRAM} NAME)
if(NOT EXISTS ${PAGE})
  message(FATAL_ERROR "no manual page ${PAGE}")
endif()

# --help must print and end at once; the time limit only keeps a command
# that ignores --help (and opens its window) from holding the test forever.
execute_process(COMMAND ${PROGRAM} --help TIMEOUT 60
                RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "${name} --help did not end with status 0 (${rc}):\n${help}${err}")
endif()
string(REGEX MATCHALL "--[A-Za-z][-A-Za-z0-9]*" in_help "${help}")
list(REMOVE_DUPLICATES in_help)

# The OPTIONS section: each .TP is followed by its tag line, where an option
# is written with escaped hyphens (\-\-help\-all).
file(STRINGS ${PAGE} lines)
set(in_page "")
set(section "")
set(tag FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.SH +\"?([^\"]*)\"?")
    set(section "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "OPTIONS" AND line MATCHES "^\\.TP")
    set(tag TRUE)
  elseif(tag)
    set(tag FALSE)
    string(REPLACE "\\-" "-" line "${line}")
    string(REGEX MATCHALL "--[A-Za-z][-A-Za-z0-9]*" options "${line}")
    list(APPEND in_page ${options})
  endif()
endforeach()
if(NOT in_page)
  message(FATAL_ERROR "${PAGE} describes no long option in its OPTIONS section")
endif()

set(missing "")
foreach(o ${in_help})
  if(NOT o IN_LIST in_page)
    list(APPEND missing "${o} (in --help, not in the manual page)")
  endif()
endforeach()
foreach(o ${in_page})
  if(NOT o IN_LIST in_help)
    list(APPEND missing "${o} (in the manual page, not in --help)")
  endif()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "${name}: --help and the manual page differ:\n  ${missing}\n--help printed:\n${help}")
endif()

find_program(MAN man)
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80
                          ${MAN} --warnings -E UTF-8 -l -Tutf8 -Z ${PAGE}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "man warns about ${PAGE} (${rc}):\n${err}")
  endif()
endif()
message(STATUS "${name}: --help and the manual page name the same options: ${in_page}")
