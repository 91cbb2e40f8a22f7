# Checks the MIME type of the profiles with the freedesktop tools a desktop
# uses: a private MIME database (update-mime-database on a folder of its own,
# the only one in XDG_DATA_HOME and XDG_DATA_DIRS) holds the system's base
# types and the package's file, and each detector found names the type of
# each file below: GLib's (gio info, what xdg-mime asks on GNOME and what GTK
# file managers use) and File::MimeInfo's (mimetype, what xdg-mime asks on
# other desktops and without one). A second database adds the same file under
# the other package's name, as when both packages are installed.
# Variables: ROOT (the unpacked package), PACKAGE, OTHER_PACKAGE, WORK_DIR.
cmake_policy(VERSION 3.25)
find_program(UPDATE_MIME_DATABASE update-mime-database)
find_program(GIO gio)
find_program(MIMETYPE mimetype)
set(base "")
foreach(dir /usr/share /usr/local/share)
  if(NOT base AND EXISTS ${dir}/mime/packages/freedesktop.org.xml)
    set(base ${dir}/mime/packages/freedesktop.org.xml)
  endif()
endforeach()
if(NOT UPDATE_MIME_DATABASE OR NOT base)
  message("SKIPPED: shared-mime-info (update-mime-database, freedesktop.org.xml) is not installed")
  return()
endif()
set(detectors "")
if(GIO)
  list(APPEND detectors gio)
else()
  message(STATUS "gio (libglib2.0-bin) is not installed: GLib's detection is not checked")
endif()
if(MIMETYPE)
  list(APPEND detectors mimetype)
else()
  message(STATUS "mimetype (libfile-mimeinfo-perl) is not installed: File::MimeInfo's detection is not checked")
endif()
if(NOT detectors)
  message("SKIPPED: neither gio (libglib2.0-bin) nor mimetype (libfile-mimeinfo-perl) is installed")
  return()
endif()
set(ours ${ROOT}/usr/share/mime/packages/${PACKAGE}.xml)
if(NOT EXISTS ${ours})
  message(FATAL_ERROR "the package has no usr/share/mime/packages/${PACKAGE}.xml")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

# The files: every example profile the package ships, and made ones.
set(profile application/x-velmarisonde-profile)
set(header "Time                X             I            Rate")
set(sample "      0.200000    -16.000000      1.455977      0.100000")
set(files ${WORK_DIR}/files)
file(MAKE_DIRECTORY ${files})
file(GLOB examples ${ROOT}/usr/share/${PACKAGE}/measures/*.txt)
if(NOT examples)
  message(FATAL_ERROR "the package has no example profiles")
endif()
set(cases "")
foreach(e ${examples})
  list(APPEND cases "${e}=${profile}")
endforeach()
# name | content | type: the header line decides, whatever the name.
foreach(made
    "lf-line-ends.txt|${header}\n${sample}\n|${profile}"
    "profile.dat|${header}\r\n${sample}\r\n|${profile}"
    "header-only.txt|${header}\r\n|${profile}"
    "notes.txt|milk\neggs\n|text/plain"
    "short-header.txt|Time X I Rate\r\n1 2 3 4\r\n|text/plain"
    "header-later.txt|Measured on Monday\r\n${header}\r\n${sample}\r\n|text/plain")
  string(REPLACE "|" ";" made "${made}")
  list(GET made 0 name)
  list(GET made 1 content)
  list(GET made 2 type)
  file(WRITE ${files}/${name} "${content}")
  list(APPEND cases "${files}/${name}=${type}")
endforeach()

foreach(db alone both)
  set(data ${WORK_DIR}/${db})
  file(MAKE_DIRECTORY ${data}/mime/packages)
  file(COPY ${base} DESTINATION ${data}/mime/packages)
  file(COPY ${ours} DESTINATION ${data}/mime/packages)
  if(db STREQUAL "both")
    file(COPY_FILE ${ours} ${data}/mime/packages/${OTHER_PACKAGE}.xml)
  endif()
  set(env ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${data} XDG_DATA_DIRS=${data} GIO_USE_VFS=local)
  execute_process(COMMAND ${env} ${UPDATE_MIME_DATABASE} ${data}/mime
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "update-mime-database (${db}) failed (${rc}):\n${out}")
  endif()
  foreach(c ${cases})
    string(REGEX REPLACE "=[^=]*$" "" path "${c}")
    string(REGEX REPLACE "^.*=" "" want "${c}")
    get_filename_component(name ${path} NAME)
    foreach(detector ${detectors})
      if(detector STREQUAL "gio")
        execute_process(COMMAND ${env} ${GIO} info -a standard::content-type ${path}
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        set(pattern "standard::content-type: ([^\n]*)")
      else()
        execute_process(COMMAND ${env} ${MIMETYPE} --brief --dereference ${path}
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        set(pattern "^([^\n]*)")
      endif()
      if(NOT rc EQUAL 0 OR NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "${detector} on ${path} failed (${rc}):\n${out}${err}")
      endif()
      if(NOT CMAKE_MATCH_1 STREQUAL want)
        message(FATAL_ERROR "${name} (${db} database, ${detector}): the type is ${CMAKE_MATCH_1}, not ${want}")
      endif()
    endforeach()
    message(STATUS "${name} (${db} database, ${detectors}): ${want}")
  endforeach()
endforeach()
