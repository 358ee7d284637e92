# What `cmake --install` puts beside the program (its manual page, desktop
# entry, icon, changelog and copyright), and the Debian package CPack makes of
# it all: `cpack --config CPackConfig.cmake` leaves swapmeter_<version>_<arch>.deb
# and CPack's scratch folder in the build folder, wherever it is run from
# (scripts/package.sh does it all). Windows builds make a zip instead
# (WindowsPackaging.cmake).

set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

# Debian's policy for a package's files: compressed with gzip -9n (no name
# and no time stamp, so builds are reproducible), the copyright machine-readable.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(packaging_source ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out}/gzip)

# No project address exists yet: the default says so (.invalid is reserved for
# addresses that are not real). Whoever publishes the package sets theirs.
set(SWAPMETER_PACKAGE_MAINTAINER "swapmeter developers <maintainers@swapmeter.invalid>"
    CACHE STRING "The Maintainer field of the .deb and its changelog's signature: Name <address>")
# Earlier build folders cached a default that lintian rejects.
if(SWAPMETER_PACKAGE_MAINTAINER STREQUAL "swapmeter developers <swapmeter@localhost>")
  set_property(CACHE SWAPMETER_PACKAGE_MAINTAINER PROPERTY VALUE "swapmeter developers <maintainers@swapmeter.invalid>")
endif()
if(NOT SWAPMETER_PACKAGE_MAINTAINER MATCHES "^[^<>\n]+ <[^<>@ \n]+@[^<>@ \n]+\\.[^<>@ \n]+>$")
  message(FATAL_ERROR "SWAPMETER_PACKAGE_MAINTAINER: 'Name <user@host.domain>', not '${SWAPMETER_PACKAGE_MAINTAINER}'")
endif()

# The copyright file carries LICENSE itself: its copyright line, and its text
# as a DEP-5 paragraph (each line indented, blank lines as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(SWAPMETER_COPYRIGHT "")
set(SWAPMETER_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    set(SWAPMETER_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(SWAPMETER_COPYRIGHT STREQUAL "")
    # The title above the copyright line is not part of the text.
  elseif(line STREQUAL "")
    if(NOT SWAPMETER_LICENSE_TEXT STREQUAL "")
      string(APPEND SWAPMETER_LICENSE_TEXT " .\n")
    endif()
  else()
    string(APPEND SWAPMETER_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
if(SWAPMETER_COPYRIGHT STREQUAL "" OR SWAPMETER_LICENSE_TEXT STREQUAL "")
  message(FATAL_ERROR "LICENSE: no 'Copyright (c) ...' line followed by the licence's text")
endif()
string(STRIP "${SWAPMETER_LICENSE_TEXT}" SWAPMETER_LICENSE_TEXT)
string(PREPEND SWAPMETER_LICENSE_TEXT " ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${packaging_source}/copyright.in ${packaging_out}/copyright @ONLY)
configure_file(${packaging_source}/changelog.in ${packaging_out}/changelog @ONLY)

set(compressed "")
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/docs/swapmeter.1 ${packaging_out}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${packaging_out}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${packaging_out}/gzip/${name}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${packaging_out}/gzip/${name}
    COMMAND ${CMAKE_COMMAND} -E rename ${packaging_out}/gzip/${name}.gz ${packaging_out}/${name}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND compressed ${packaging_out}/${name}.gz)
endforeach()
add_custom_target(swapmeter_packaging_files ALL DEPENDS ${compressed})

install(FILES ${packaging_out}/swapmeter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_out}/changelog.gz ${packaging_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaging_source}/swapmeter.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${packaging_source}/swapmeter.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# A stripped program keeps the compiler's .comment and .note sections, which
# Debian's own packaging tools strip too: so does a stripping install.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:swapmeter>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# cpack dates every file and member of the .deb SOURCE_DATE_EPOCH when it is
# set, else the time it runs: unless the builder says otherwise, the release's.
file(WRITE ${packaging_out}/CPackReleaseDate.cmake "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${SWAPMETER_RELEASE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${packaging_out}/CPackReleaseDate.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME swapmeter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that vsync and buffer-swap control work on Wayland and X11")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SWAPMETER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The summary above is the first line of the Description field; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "swapmeter opens one borderless full-screen window, natively on a Wayland
compositor (EGL) or on an X display (GLX), draws a white line circling the
vertical axis, presents frames at the buffer-swap interval you pick (Up and
Down arrows) and shows the rate at which frames really complete (f toggles
it). If the rate does not follow the interval, the driver or compositor
ignores swap control (eglSwapInterval, or GLX_EXT_swap_control and its
MESA and SGI kin).")

# Found at run time and so invisible to dpkg-shlibdeps: the overlay's font
# (arial.ttf, resolved to Liberation Sans 2), and libgl1, which the OpenSceneGraph
# libraries draw through. Liberation 2 is fonts-liberation from Debian 13 on
# (fonts-liberation2 a transitional package there), fonts-liberation2 in
# Debian 12 (whose fonts-liberation is Liberation 1). OpenSceneGraph's freetype
# plugin is loaded at run time too, but it lives in libopenscenegraph161, which
# the libraries the program links already bring in.
set(swapmeter_runtime_depends "fonts-liberation (>= 1:2) | fonts-liberation2, libgl1")
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_EXECUTABLE)
  # The libraries the binary links, with the versions it needs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${swapmeter_runtime_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${swapmeter_runtime_depends}, libopenscenegraph161, libopenthreads21, libopengl0, libglx0, libx11-6, libxrandr2, libxss1, libfontconfig1, libstdc++6, libgcc-s1, libc6")
endif()

include(CPack)
