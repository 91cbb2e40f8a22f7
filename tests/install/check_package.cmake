# Builds the Debian package of the build folder with CPack and checks its
# name, its file list (the install tree under /usr), its declared
# dependencies (the Qt libraries, QCustomPlot, SLEEF and the Qt plugins it
# loads at run time) and that its changelog and AppStream entry speak of the
# package's own version. The package stays in WORK_DIR for the checks that
# read it (lintian, the desktop files, the MIME type).
# Variables: BUILD_DIR, WORK_DIR, PACKAGE, APPSTREAM_ID, DPKG_DEB.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${rc}):\n${out}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/one_deb.cmake)
velma_one_deb(debs)

execute_process(COMMAND ${DPKG_DEB} -f ${debs} Package Version Depends Architecture
                RESULT_VARIABLE rc OUTPUT_VARIABLE fields ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -f failed: ${err}")
endif()
if(NOT fields MATCHES "Package: ${PACKAGE}\n")
  message(FATAL_ERROR "package name is not ${PACKAGE}:\n${fields}")
endif()
foreach(dep libqt6widgets6 libqt6gui6 libqt6core6 libqt6serialport6 libqcustomplot2.1-qt6 libsleef3
            qt6-qpa-plugins qt6-image-formats-plugins)
  if(NOT fields MATCHES "[:,] ${dep}[ ,(\n]")
    message(FATAL_ERROR "the package does not depend on ${dep}:\n${fields}")
  endif()
endforeach()

execute_process(COMMAND ${DPKG_DEB} -c ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed: ${err}")
endif()
foreach(path ./usr/lib/${PACKAGE}/velmarisonde ./usr/lib/${PACKAGE}/velmarisonde-installed
             ./usr/share/${PACKAGE}/measures/single_slit.txt
             "./usr/lib/${PACKAGE}/measures -> ../../share/${PACKAGE}/measures"
             "./usr/bin/${PACKAGE} -> ../lib/${PACKAGE}/velmarisonde"
             ./usr/lib/${PACKAGE}/velmarisonde-fit
             "./usr/bin/${PACKAGE}-fit -> ../lib/${PACKAGE}/velmarisonde-fit"
             ./usr/share/applications/${PACKAGE}.desktop
             ./usr/share/icons/hicolor/scalable/apps/${PACKAGE}.svg
             ./usr/share/man/man1/${PACKAGE}.1.gz ./usr/share/man/man1/${PACKAGE}-fit.1.gz
             ./usr/share/doc/${PACKAGE}/copyright ./usr/share/doc/${PACKAGE}/changelog.gz
             ./usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml
             ./usr/share/mime/packages/${PACKAGE}.xml)
  string(FIND "${listing}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${listing}")
  endif()
endforeach()
if(listing MATCHES "test_|bench_|instrument-sim|/include/")
  message(FATAL_ERROR "the package holds build-only files:\n${listing}")
endif()
# The newest changelog entry is this package at this version, and the
# AppStream entry lists this version among its releases.
string(REGEX MATCH "\nVersion: ([^\n]*)" _ "${fields}")
set(version ${CMAKE_MATCH_1})
set(root ${WORK_DIR}/root)
execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${root} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed: ${err}")
endif()
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -dc ${root}/usr/share/doc/${PACKAGE}/changelog.gz
                RESULT_VARIABLE rc OUTPUT_VARIABLE changelog ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the packaged changelog does not decompress: ${err}")
endif()
if(NOT changelog MATCHES "^${PACKAGE} \\(([^)]+)\\) [a-z-]+; urgency=[a-z]+\n" OR NOT CMAKE_MATCH_1 STREQUAL version)
  string(REGEX MATCH "^[^\n]*" top "${changelog}")
  message(FATAL_ERROR "the newest changelog entry is not ${PACKAGE} (${version}): ${top}")
endif()
file(READ ${root}/usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${version}\" date=\"[0-9]+-[0-9]+-[0-9]+\"")
  message(FATAL_ERROR "the AppStream entry has no dated release ${version}")
endif()
message(STATUS "${debs}\n${fields}")
