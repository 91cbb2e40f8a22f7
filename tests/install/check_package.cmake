# Builds the Debian package of the build folder with CPack and checks its
# name, its file list (the install tree under /usr) and its declared
# dependencies: the Qt libraries, QCustomPlot, SLEEF and the Qt plugins it loads at
# run time. Variables: BUILD_DIR, WORK_DIR, PACKAGE, DPKG_DEB.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${rc}):\n${out}")
endif()
file(GLOB debs ${WORK_DIR}/${PACKAGE}_*.deb)
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one ${PACKAGE}_*.deb in ${WORK_DIR}, found: ${debs}")
endif()

execute_process(COMMAND ${DPKG_DEB} -f ${debs} Package Depends Architecture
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
             ./usr/lib/${PACKAGE}/measures/single_slit.txt
             "./usr/bin/${PACKAGE} -> ../lib/${PACKAGE}/velmarisonde"
             ./usr/lib/${PACKAGE}/velmarisonde-fit
             "./usr/bin/${PACKAGE}-fit -> ../lib/${PACKAGE}/velmarisonde-fit"
             ./usr/share/applications/${PACKAGE}.desktop
             ./usr/share/icons/hicolor/scalable/apps/${PACKAGE}.svg)
  string(FIND "${listing}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${listing}")
  endif()
endforeach()
if(listing MATCHES "test_|bench_|instrument-sim|/include/")
  message(FATAL_ERROR "the package holds build-only files:\n${listing}")
endif()
message(STATUS "${debs}\n${fields}")
