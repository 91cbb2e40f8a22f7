# Checks the desktop entry with desktop-file-validate and the AppStream entry
# with appstreamcli (the file alone, pedantic, and together with the entry
# and the icon it names), on the tree of the package that
# Install.DebianPackageFilesAndDependencies unpacked into ROOT. Hints and
# pedantic notes are advice; errors, warnings and infos fail. A missing tool
# is skipped, both missing skip the test.
# Variables: ROOT, PACKAGE, APPSTREAM_ID.
cmake_policy(VERSION 3.25)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE AND NOT APPSTREAMCLI)
  message("SKIPPED: neither desktop-file-validate (desktop-file-utils) nor appstreamcli (appstream) is installed")
  return()
endif()
set(entry ${ROOT}/usr/share/applications/${PACKAGE}.desktop)
set(metainfo ${ROOT}/usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml)
foreach(f ${entry} ${metainfo})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "the package has no ${f}")
  endif()
endforeach()

if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # The one hint, that an entry in both Education and Science may be listed
  # in both menus, is meant.
  if(NOT rc EQUAL 0 OR out MATCHES "(error|warning): ")
    message(FATAL_ERROR "desktop-file-validate ${entry}:\n${out}")
  endif()
  message(STATUS "desktop-file-validate: no errors or warnings\n${out}")
else()
  message(STATUS "desktop-file-validate is not installed: the desktop entry is not checked")
endif()

if(APPSTREAMCLI)
  foreach(args "validate;--no-net;--pedantic;${metainfo}" "validate-tree;--no-net;${ROOT}")
    execute_process(COMMAND ${APPSTREAMCLI} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REPLACE ";" " " shown "${args}")
    if(NOT rc EQUAL 0 OR out MATCHES "(^|\n) *[EWI]: ")
      message(FATAL_ERROR "appstreamcli ${shown}:\n${out}")
    endif()
    message(STATUS "appstreamcli ${shown}:\n${out}")
  endforeach()
else()
  message(STATUS "appstreamcli is not installed: the AppStream entry is not checked")
endif()
