# What `cmake --install` puts beside the program (its manual page), and the
# Debian package CPack makes of it all: `cpack --config CPackConfig.cmake`
# in the build folder leaves swapmeter_<version>_<arch>.deb there. Windows
# builds make a zip instead (WindowsPackaging.cmake).

if(WIN32)
  include(WindowsPackaging)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/docs/swapmeter.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(SWAPMETER_PACKAGE_MAINTAINER "swapmeter developers <swapmeter@localhost>"
    CACHE STRING "The Maintainer field of the .deb")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME swapmeter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that vsync and buffer-swap control work on an X display")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SWAPMETER_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The summary above is the first line of the Description field; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "swapmeter opens one borderless full-screen window, draws a white line circling
the vertical axis, presents frames at the buffer-swap interval you pick
(Up and Down arrows) and shows the rate at which frames really complete
(f toggles it). If the rate does not follow the interval, the driver or
compositor ignores GLX swap control.")

# Found at run time and so invisible to dpkg-shlibdeps: the overlay's font
# (arial.ttf, resolved to Liberation Sans), and libgl1, which the OpenSceneGraph
# libraries draw through. OpenSceneGraph's freetype plugin is loaded at run
# time too, but it lives in libopenscenegraph161, which the libraries the
# program links already bring in.
set(swapmeter_runtime_depends "fonts-liberation2, libgl1")
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_EXECUTABLE)
  # The libraries the binary links, with the versions it needs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${swapmeter_runtime_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${swapmeter_runtime_depends}, libopenscenegraph161, libopenthreads21, libopengl0, libglx0, libx11-6, libxrandr2, libfontconfig1, libstdc++6, libgcc-s1, libc6")
endif()

include(CPack)
