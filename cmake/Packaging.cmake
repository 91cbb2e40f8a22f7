# Install rules and the Debian package.
#
# The program looks for its example profiles in measures/ beside its own
# executable, so both go to a private folder, lib/<package>/, and bin/ gets a
# relative symbolic link to the program (the program finds its folder through
# the resolved executable path). The evaluation and the acquisition program
# are two packages with different names for every installed file, so both can
# be installed on one PC:
#
#   evaluation (EVAULB=ON)    velmarisonde               lib/velmarisonde/
#   acquisition (EVAULB=OFF)  velmarisonde-acquisition   lib/velmarisonde-acquisition/
#
# Nothing is ever written into the installed folders: measurements and
# pictures go to the folder the user chooses at start.
include(GNUInstallDirs)

if(EVAULB)
  set(VELMA_PACKAGE_NAME velmarisonde)
  set(VELMA_DESKTOP_NAME "Velmarisonde")
  set(VELMA_DESKTOP_COMMENT "Load, plot and fit light-diffraction profiles")
  set(VELMA_PACKAGE_SUMMARY "diffraction-profile evaluation for the teaching lab")
else()
  set(VELMA_PACKAGE_NAME velmarisonde-acquisition)
  set(VELMA_DESKTOP_NAME "Velmarisonde Acquisition")
  set(VELMA_DESKTOP_COMMENT "Record, plot and fit light-diffraction profiles with the stage controller")
  set(VELMA_PACKAGE_SUMMARY "diffraction-profile recording and evaluation for the teaching lab")
endif()
set(VELMA_PRIVATE_DIR lib/${VELMA_PACKAGE_NAME})

install(TARGETS velmarisonde velmarisonde-fit RUNTIME DESTINATION ${VELMA_PRIVATE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/measures/ DESTINATION ${VELMA_PRIVATE_DIR}/measures
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The mark of an installed program folder: the folder question then opens in
# the user's documents folder instead of the examples beside the program, even
# for root, who could write here.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde-installed DESTINATION ${VELMA_PRIVATE_DIR})

# bin/<package> -> ../lib/<package>/velmarisonde and the command-line tool
# bin/<package>-fit -> ../lib/<package>/velmarisonde-fit (file(INSTALL) keeps
# links).
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
foreach(velma_pair "${VELMA_PACKAGE_NAME}:velmarisonde" "${VELMA_PACKAGE_NAME}-fit:velmarisonde-fit")
  string(REPLACE ":" ";" velma_pair "${velma_pair}")
  list(GET velma_pair 0 velma_name)
  list(GET velma_pair 1 velma_program)
  set(velma_link ${CMAKE_CURRENT_BINARY_DIR}/packaging/${velma_name})
  file(REMOVE ${velma_link})
  file(CREATE_LINK ../${VELMA_PRIVATE_DIR}/${velma_program} ${velma_link} SYMBOLIC)
  install(FILES ${velma_link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/packaging/velmarisonde.desktop.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/${VELMA_PACKAGE_NAME}.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${VELMA_PACKAGE_NAME}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VELMA_PACKAGE_NAME}.svg)
foreach(size 48 128)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VELMA_PACKAGE_NAME}.png)
endforeach()

# ---- Debian package: cpack -G DEB in the build folder ----------------------
set(CPACK_PACKAGE_NAME ${VELMA_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Velmarisonde")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VELMA_PACKAGE_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
    "A light sensor on a motorised stage records the intensity profile of a\n"
    "diffraction pattern. Velmarisonde plots such profiles, fits single-slit and\n"
    "double-slit Fraunhofer models with standard errors, lays the Fresnel pattern\n"
    "of a straight edge over them, stores profiles as text files and exports\n"
    "pictures. The command-line tool velmarisonde-fit fits whole folders of\n"
    "profiles automatically and writes the results as CSV.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmarisonde developers <velmarisonde@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries are found by dpkg-shlibdeps; Qt's plugins are not linked,
# so the window-system plugins (xcb, wayland) and the image plugins are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme")
set(CPACK_GENERATOR DEB)
# Only what the install rules above put in; the source tree is never packed.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
