# Install rules, Debian's hardening flags and the Debian package.
#
# The program looks for its example profiles in measures/ beside its own
# executable, so the program goes to a private folder, lib/<package>/, with a
# relative link measures -> ../../share/<package>/measures where the examples
# really are (read-only data belongs under share/), and bin/ gets a relative
# symbolic link to the program (the program finds its folder through the
# resolved executable path). The evaluation and the acquisition program are
# two packages with different names for every installed file, so both can be
# installed on one PC:
#
#   evaluation (EVAULB=ON)    velmarisonde               lib/velmarisonde/
#   acquisition (EVAULB=OFF)  velmarisonde-acquisition   lib/velmarisonde-acquisition/
#
# Nothing is ever written into the installed folders: measurements and
# pictures go to the folder the user chooses at start.
include(GNUInstallDirs)

# Who makes the package: its Maintainer field and the signature of the
# changelog entry.
set(VELMA_MAINTAINER "Velmarisonde developers <developers@velmarisonde.org>"
    CACHE STRING "Maintainer of the Debian package (name <mail>)")
# The project's public page: the package's Homepage and the AppStream entry.
set(VELMA_HOMEPAGE "https://velmarisonde.org/")

if(EVAULB)
  set(VELMA_PACKAGE_NAME velmarisonde)
  set(VELMA_APPSTREAM_ID org.velmarisonde.velmarisonde)
  set(VELMA_DESKTOP_NAME "Velmarisonde")
  set(VELMA_DESKTOP_COMMENT "Load, plot and fit light-diffraction profiles")
  set(VELMA_PACKAGE_SUMMARY "diffraction-profile evaluation for the teaching lab")
  set(VELMA_MAN_SUMMARY "plot and fit light-diffraction profiles")
  set(VELMA_MAN_ACQUISITION 0)
  set(VELMA_METAINFO_VARIANT
      "This is the evaluation program: it works on saved profiles and needs no instrument.")
  set(VELMA_OTHER_PACKAGE velmarisonde-acquisition)
else()
  set(VELMA_PACKAGE_NAME velmarisonde-acquisition)
  set(VELMA_APPSTREAM_ID org.velmarisonde.velmarisonde_acquisition)
  set(VELMA_DESKTOP_NAME "Velmarisonde Acquisition")
  set(VELMA_DESKTOP_COMMENT "Record, plot and fit light-diffraction profiles with the stage controller")
  set(VELMA_PACKAGE_SUMMARY "diffraction-profile recording and evaluation for the teaching lab")
  set(VELMA_MAN_SUMMARY "record, plot and fit light-diffraction profiles")
  set(VELMA_MAN_ACQUISITION 1)  # the window's page then describes the instrument
  set(VELMA_METAINFO_VARIANT
      "This is the acquisition program: it also drives the instrument controller on a USB serial port, moves the stage and records runs live.")
  set(VELMA_OTHER_PACKAGE velmarisonde)
endif()
set(VELMA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${VELMA_PACKAGE_NAME})
set(VELMA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${VELMA_PACKAGE_NAME})
# The program's folder is lib/<package> under any prefix (not the multiarch
# library folder: it holds programs and their mark, no libraries).
set(VELMA_PRIVATE_DIR lib/${VELMA_PACKAGE_NAME})

# ---- Hardening -------------------------------------------------------------
# Debian's hardening flags, as dpkg-buildflags gives them with every hardening
# feature on (fortified libc calls, stack protector, format checks, full
# RELRO with immediate binding). The build type keeps its own optimisation
# level and debug information, so -O and -g are left out. The sanitizer and
# fuzzing builds make programs no one installs and want no other
# instrumentation, so the flags are never added there.
option(VELMA_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(VELMA_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(VELMA_DPKG_BUILDFLAGS)
if(VELMA_HARDENING AND (VELMA_SANITIZE OR VELMA_TSAN OR VELMA_FUZZ))
  message(STATUS "Hardening flags: off (sanitizer or fuzzing build)")
elseif(VELMA_HARDENING AND NOT VELMA_DPKG_BUILDFLAGS)
  message(STATUS "Hardening flags: off (no dpkg-buildflags; install dpkg-dev)")
elseif(VELMA_HARDENING)
  set(velma_hardening_compile "")
  set(velma_hardening_link "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VELMA_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${rc}): ${err}")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      if(flag MATCHES "^-(O.*|g.*)$")
        continue()
      elseif(kind STREQUAL "LDFLAGS")
        list(APPEND velma_hardening_link ${flag})
      elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
        # glibc's fortified calls need an optimised build; an unoptimised
        # one would only warn on every file.
        list(APPEND velma_hardening_compile "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
      else()
        list(APPEND velma_hardening_compile ${flag})
      endif()
    endforeach()
  endforeach()
  message(STATUS "Hardening flags: ${velma_hardening_compile} / ${velma_hardening_link}")

  # This file is read after the program's folders: their targets get the
  # flags here, and every target made after this line (tests, benchmarks)
  # through the folder's options.
  function(velma_targets_in dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
      velma_targets_in(${sub} below)
      list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
  endfunction()
  velma_targets_in(${PROJECT_SOURCE_DIR} velma_targets)
  foreach(target ${velma_targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${velma_hardening_compile})
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${velma_hardening_link})
    endif()
  endforeach()
  add_compile_options(${velma_hardening_compile})
  add_link_options(${velma_hardening_link})
else()
  message(STATUS "Hardening flags: off (VELMA_HARDENING=OFF)")
endif()

# ---- Install rules ---------------------------------------------------------
# Folders get rwxr-xr-x whatever the umask of the one who packs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(velma_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${velma_out} ${velma_out}/links ${velma_out}/man)

install(TARGETS velmarisonde velmarisonde-fit RUNTIME DESTINATION ${VELMA_PRIVATE_DIR})
# A stripped install (the package) also drops the compiler's notes, as
# Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program velmarisonde velmarisonde-fit)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELMA_PRIVATE_DIR}/\${program}\"
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"strip of \${program} failed\")
      endif()
    endforeach()
  endif()")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/measures/ DESTINATION ${VELMA_DATA_DIR}/measures
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The mark of an installed program folder: the folder question then opens in
# the user's documents folder instead of the examples beside the program, even
# for root, who could write here.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde-installed DESTINATION ${VELMA_PRIVATE_DIR})

# Relative links (file(INSTALL) keeps links as links):
#   bin/<package>            -> ../lib/<package>/velmarisonde
#   bin/<package>-fit        -> ../lib/<package>/velmarisonde-fit
#   lib/<package>/measures   -> ../../share/<package>/measures
function(velma_install_link name target destination)
  set(link ${velma_out}/links/${name})
  file(REMOVE ${link})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${destination})
endfunction()
velma_install_link(${VELMA_PACKAGE_NAME} ../${VELMA_PRIVATE_DIR}/velmarisonde ${CMAKE_INSTALL_BINDIR})
velma_install_link(${VELMA_PACKAGE_NAME}-fit ../${VELMA_PRIVATE_DIR}/velmarisonde-fit ${CMAKE_INSTALL_BINDIR})
velma_install_link(measures ../../${VELMA_DATA_DIR}/measures ${VELMA_PRIVATE_DIR})

# Desktop entry, icons, AppStream entry and the profiles' MIME type. Both
# packages define the same type, each in a file of its own name, so either
# can be installed alone or both together.
configure_file(${PROJECT_SOURCE_DIR}/packaging/velmarisonde.desktop.in ${velma_out}/${VELMA_PACKAGE_NAME}.desktop @ONLY)
install(FILES ${velma_out}/${VELMA_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VELMA_PACKAGE_NAME}.svg)
foreach(size 48 128)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VELMA_PACKAGE_NAME}.png)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/velmarisonde.metainfo.xml.in
               ${velma_out}/${VELMA_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${velma_out}/${VELMA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmarisonde-profile.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${VELMA_PACKAGE_NAME}.xml)

# Manual pages and the changelog, compressed as Debian ships them: gzip -9n
# stores neither a name nor a time, so the same text gives the same bytes.
find_program(VELMA_GZIP gzip REQUIRED)
mark_as_advanced(VELMA_GZIP)
function(velma_gzip in out)
  execute_process(COMMAND ${VELMA_GZIP} -9nc ${in} OUTPUT_FILE ${out} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${in} failed (${rc})")
  endif()
endfunction()
foreach(velma_page velmarisonde velmarisonde-fit)
  string(REPLACE velmarisonde ${VELMA_PACKAGE_NAME} velma_command ${velma_page})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${velma_page}.1.in ${velma_out}/man/${velma_command}.1 @ONLY)
  velma_gzip(${velma_out}/man/${velma_command}.1 ${velma_out}/man/${velma_command}.1.gz)
  install(FILES ${velma_out}/man/${velma_command}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${velma_out}/changelog @ONLY)
velma_gzip(${velma_out}/changelog ${velma_out}/changelog.gz)
install(FILES ${velma_out}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${VELMA_DOC_DIR})
# Where lintian is plainly wrong about this package (the reasons are in the
# file).
configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides.in ${velma_out}/lintian/${VELMA_PACKAGE_NAME} @ONLY)
install(FILES ${velma_out}/lintian/${VELMA_PACKAGE_NAME} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELMA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries are found by dpkg-shlibdeps; Qt's plugins are not linked,
# so the window-system plugins (xcb, wayland) and the image plugins are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme, shared-mime-info")
set(CPACK_GENERATOR DEB)
# Only what the install rules above put in; the source tree is never packed.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
