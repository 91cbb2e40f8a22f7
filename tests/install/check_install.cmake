# Installs the build folder into a fresh prefix and checks that the program,
# its examples, the desktop entry, the icons, the manual pages, the package's
# documents, the AppStream entry and the MIME type land where a desktop, man
# and the program itself look for them, and that nothing else is installed.
# Variables: BUILD_DIR, WORK_DIR, PACKAGE, APPSTREAM_ID, EXAMPLES_DIR,
# VALIDATE (may be empty or NOTFOUND).
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/usr)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

function(expect_file path)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endfunction()

# The program in its private folder, and the mark that tells the program it
# runs from an installed (read-only) folder.
expect_file(lib/${PACKAGE}/velmarisonde)
expect_file(lib/${PACKAGE}/velmarisonde-installed)

# The examples are data under share/<package>/measures; measures/ beside the
# program is a relative link to that folder, so the program offers them from
# beside itself as before and the tree still moves with its prefix.
if(IS_SYMLINK ${prefix}/share/${PACKAGE}/measures OR NOT IS_DIRECTORY ${prefix}/share/${PACKAGE}/measures)
  message(FATAL_ERROR "share/${PACKAGE}/measures is not a folder")
endif()
set(link ${prefix}/lib/${PACKAGE}/measures)
if(NOT IS_SYMLINK ${link})
  message(FATAL_ERROR "lib/${PACKAGE}/measures is not a symbolic link")
endif()
file(READ_SYMLINK ${link} target)
if(NOT target STREQUAL "../../share/${PACKAGE}/measures")
  message(FATAL_ERROR "lib/${PACKAGE}/measures points to ${target}, not to ../../share/${PACKAGE}/measures")
endif()
file(GLOB examples RELATIVE ${EXAMPLES_DIR} ${EXAMPLES_DIR}/*.txt)
list(LENGTH examples n_examples)
if(n_examples EQUAL 0)
  message(FATAL_ERROR "no example profiles in ${EXAMPLES_DIR}")
endif()
foreach(e ${examples})
  expect_file(share/${PACKAGE}/measures/${e})
  file(READ ${EXAMPLES_DIR}/${e} want)
  file(READ ${prefix}/lib/${PACKAGE}/measures/${e} got)
  if(NOT want STREQUAL got)
    message(FATAL_ERROR "installed example ${e} differs from its source")
  endif()
endforeach()

# bin/<package> is a relative link that resolves to the program, so the
# program finds measures/ beside its real location.
set(link ${prefix}/bin/${PACKAGE})
if(NOT IS_SYMLINK ${link})
  message(FATAL_ERROR "bin/${PACKAGE} is not a symbolic link")
endif()
file(READ_SYMLINK ${link} target)
if(IS_ABSOLUTE ${target})
  message(FATAL_ERROR "bin/${PACKAGE} points to an absolute path (${target}); it must move with the prefix")
endif()
file(REAL_PATH ${link} resolved)
file(REAL_PATH ${prefix}/lib/${PACKAGE}/velmarisonde program)
if(NOT resolved STREQUAL program)
  message(FATAL_ERROR "bin/${PACKAGE} resolves to ${resolved}, not to the program")
endif()

# The command-line tool beside the program, bin/<package>-fit a relative link
# to it; it runs from the install tree.
expect_file(lib/${PACKAGE}/velmarisonde-fit)
set(link ${prefix}/bin/${PACKAGE}-fit)
if(NOT IS_SYMLINK ${link})
  message(FATAL_ERROR "bin/${PACKAGE}-fit is not a symbolic link")
endif()
file(READ_SYMLINK ${link} target)
if(IS_ABSOLUTE ${target})
  message(FATAL_ERROR "bin/${PACKAGE}-fit points to an absolute path (${target})")
endif()
file(REAL_PATH ${link} resolved)
file(REAL_PATH ${prefix}/lib/${PACKAGE}/velmarisonde-fit tool)
if(NOT resolved STREQUAL tool)
  message(FATAL_ERROR "bin/${PACKAGE}-fit resolves to ${resolved}, not to the tool")
endif()
execute_process(COMMAND ${link} ${prefix}/lib/${PACKAGE}/measures/single_slit.txt
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^file,model,state,[^\n]*\n[^\n]*single_slit[.]txt,single,ok,")
  message(FATAL_ERROR "the installed bin/${PACKAGE}-fit did not fit an example (${rc}):\n${out}${err}")
endif()

# Desktop entry and icons.
set(desktop share/applications/${PACKAGE}.desktop)
expect_file(${desktop})
file(READ ${prefix}/${desktop} entry)
foreach(line "Exec=${PACKAGE} %f" "Icon=${PACKAGE}" "Type=Application" "MimeType=application/x-velmarisonde-profile;")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${desktop} lacks the line '${line}'")
  endif()
endforeach()
if(NOT entry MATCHES "\nCategories=[^\n]*Education;" OR NOT entry MATCHES "\nCategories=[^\n]*Science;")
  message(FATAL_ERROR "${desktop} is not in the Education and Science categories")
endif()
expect_file(share/icons/hicolor/scalable/apps/${PACKAGE}.svg)
expect_file(share/icons/hicolor/48x48/apps/${PACKAGE}.png)
expect_file(share/icons/hicolor/128x128/apps/${PACKAGE}.png)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} ${prefix}/${desktop} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # Hints are advice (e.g. that an entry in both Education and Science may be
  # listed in both menus, which is meant); errors and warnings fail.
  if(NOT rc EQUAL 0 OR out MATCHES "(error|warning): ")
    message(FATAL_ERROR "desktop-file-validate on ${desktop}:\n${out}")
  endif()
endif()

# The manual pages of both commands, the package's documents (copyright and
# changelog), the AppStream entry and the MIME type of the profiles; all
# compressed files without a stored name or time (gzip -n: the flags, byte
# 3, and the time, bytes 4 to 7, are all 0).
foreach(f share/man/man1/${PACKAGE}.1.gz share/man/man1/${PACKAGE}-fit.1.gz share/doc/${PACKAGE}/changelog.gz)
  expect_file(${f})
  file(READ ${prefix}/${f} head LIMIT 8 HEX)
  if(NOT head STREQUAL "1f8b080000000000")
    message(FATAL_ERROR "${f} is not compressed with gzip -n (header ${head})")
  endif()
endforeach()
expect_file(share/doc/${PACKAGE}/copyright)
expect_file(share/metainfo/${APPSTREAM_ID}.metainfo.xml)
expect_file(share/mime/packages/${PACKAGE}.xml)

# Nothing else: no tests, benchmarks or tools in the install tree.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
string(REPLACE "." "\\." id "${APPSTREAM_ID}")
foreach(f ${installed})
  if(NOT f MATCHES "^(lib/${PACKAGE}/velmarisonde(-fit)?|lib/${PACKAGE}/velmarisonde-installed|lib/${PACKAGE}/measures|share/${PACKAGE}/measures/[^/]+\\.txt|bin/${PACKAGE}(-fit)?|share/applications/${PACKAGE}\\.desktop|share/icons/hicolor/[^/]+/apps/${PACKAGE}\\.(svg|png)|share/man/man1/${PACKAGE}(-fit)?\\.1\\.gz|share/doc/${PACKAGE}/(copyright|changelog\\.gz)|share/metainfo/${id}\\.metainfo\\.xml|share/mime/packages/${PACKAGE}\\.xml|share/lintian/overrides/${PACKAGE})$")
    message(FATAL_ERROR "unexpected file in the install tree: ${f}")
  endif()
endforeach()
message(STATUS "install tree of ${PACKAGE}: ${installed}")
