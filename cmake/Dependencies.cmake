# Third-party libraries, each wrapped once in an imported target: on Windows the
# static ones scripts/build-windows.sh cross-builds, on Linux Debian's.

if(WIN32)
  include(WindowsDependencies)
else()
  # Debian ships no CMake config package for OpenSceneGraph: use CMake's find module.
  find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgUtil osgText osgDB)
  add_library(swapmeter_osg INTERFACE)
  add_library(swapmeter::osg ALIAS swapmeter_osg)
  target_include_directories(swapmeter_osg SYSTEM INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
  target_link_libraries(swapmeter_osg INTERFACE ${OPENSCENEGRAPH_LIBRARIES})
  # The program loads the one plugin it needs, the font reader, from the folder
  # beside the libraries it links, by that absolute path and by no search.
  get_filename_component(SWAPMETER_OSG_LIBRARY_DIR "${OSGDB_LIBRARY}" DIRECTORY)
  set(swapmeter_freetype_plugin
      "${SWAPMETER_OSG_LIBRARY_DIR}/osgPlugins-${OPENSCENEGRAPH_VERSION}/osgdb_freetype.so")
  if(NOT EXISTS "${swapmeter_freetype_plugin}")
    message(FATAL_ERROR "No ${swapmeter_freetype_plugin}: install Debian's libopenscenegraph161, "
                        "which holds OpenSceneGraph's plugins")
  endif()

  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX EGL)
  find_package(X11 REQUIRED)
  # The screen saver's suspension while the program measures (Debian's libxss-dev).
  if(NOT TARGET X11::Xss)
    message(FATAL_ERROR "No X Screen Saver extension library: install Debian's libxss-dev")
  endif()
  find_package(Fontconfig REQUIRED)
  find_package(Threads REQUIRED)

  # Wayland: the client library, its EGL window, xkbcommon for the keymap, and
  # the scanner and protocol files the protocols' code is made from (fractional
  # scale is in wayland-protocols from 1.31, Debian 12's).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(Wayland REQUIRED IMPORTED_TARGET wayland-client wayland-egl xkbcommon)
  pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
  pkg_get_variable(wayland_scanner_path wayland-scanner wayland_scanner)
  find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS "${wayland_scanner_path}" REQUIRED)
  foreach(protocol stable/xdg-shell/xdg-shell staging/fractional-scale/fractional-scale-v1)
    if(NOT EXISTS "${WAYLAND_PROTOCOLS_DIR}/${protocol}.xml")
      message(FATAL_ERROR "No ${protocol}.xml under '${WAYLAND_PROTOCOLS_DIR}': install Debian's wayland-protocols (1.31 or later)")
    endif()
  endforeach()
endif()
