# The Windows build's third-party libraries: the static OpenSceneGraph subset
# and FreeType that scripts/build-windows.sh cross-builds into
# SWAPMETER_WINDOWS_DEPS, and GoogleTest from Debian's sources. Everything is
# linked statically, so the program is one .exe that needs no DLL of ours.

set(SWAPMETER_WINDOWS_DEPS "" CACHE PATH
  "Prefix of the static OpenSceneGraph and FreeType for Windows (scripts/build-windows.sh makes it)")
set(deps "${SWAPMETER_WINDOWS_DEPS}")
if(NOT EXISTS "${deps}/lib/libosg.a" OR NOT EXISTS "${deps}/lib/libfreetype.a")
  message(FATAL_ERROR "SWAPMETER_WINDOWS_DEPS ('${deps}') holds no static OpenSceneGraph and FreeType: "
                      "build with scripts/build-windows.sh, which makes them")
endif()

add_library(swapmeter_osg INTERFACE)
add_library(swapmeter::osg ALIAS swapmeter_osg)
target_include_directories(swapmeter_osg SYSTEM INTERFACE "${deps}/include")
target_compile_definitions(swapmeter_osg INTERFACE OSG_LIBRARY_STATIC OT_LIBRARY_STATIC)
# Static libraries in the order they use each other: users first.
target_link_libraries(swapmeter_osg INTERFACE
  "${deps}/lib/osgPlugins-3.6.5/libosgdb_freetype.a"
  "${deps}/lib/libosgText.a"
  "${deps}/lib/libosgDB.a"
  "${deps}/lib/libosgUtil.a"
  "${deps}/lib/libosg.a"
  "${deps}/lib/libOpenThreads.a"
  "${deps}/lib/libfreetype.a"
  opengl32 gdi32)

# What app/ links for glFinish, named as on Linux.
add_library(OpenGL::OpenGL INTERFACE IMPORTED)
set_target_properties(OpenGL::OpenGL PROPERTIES INTERFACE_LINK_LIBRARIES opengl32)

# libstdc++, libgcc and winpthread inside every executable.
add_link_options(-static)

if(BUILD_TESTING)
  set(swapmeter_googletest /usr/src/googletest/googletest)
  if(NOT EXISTS "${swapmeter_googletest}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${swapmeter_googletest}: install Debian's googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its CMake names the targets GTest::gtest and GTest::gtest_main, as find_package does.
  add_subdirectory(${swapmeter_googletest} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
