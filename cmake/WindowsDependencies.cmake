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
# OpenSceneGraph installs its plugins in osgPlugins-<its version>, as on Linux;
# the version is read from its header, as CMake's FindOpenSceneGraph reads it.
file(READ "${deps}/include/osg/Version" osg_version_header)
string(REGEX MATCH "#define OPENSCENEGRAPH_MAJOR_VERSION[ \t]+([0-9]+).*#define OPENSCENEGRAPH_MINOR_VERSION[ \t]+([0-9]+).*#define OPENSCENEGRAPH_PATCH_VERSION[ \t]+([0-9]+)"
       osg_version "${osg_version_header}")
set(osg_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
set(swapmeter_osg_freetype_plugin "${deps}/lib/osgPlugins-${osg_version}/libosgdb_freetype.a")
if(NOT EXISTS "${swapmeter_osg_freetype_plugin}")
  message(FATAL_ERROR "SWAPMETER_WINDOWS_DEPS ('${deps}') holds no ${swapmeter_osg_freetype_plugin} "
                      "(OpenSceneGraph '${osg_version}' from include/osg/Version): rebuild it with "
                      "scripts/build-windows.sh")
endif()

# OPENGL32.dll is not among the DLLs Windows always takes from system32, so a
# plain import of it would be looked for in the program's folder first.
# Everything imports it delay-loaded instead, through a delay-load import
# library made here from the toolchain's import library for the same DLL;
# platform/win32/FileAccess.cpp defines the delay-load helper, which loads it by
# its system32 path at the first call.
find_library(swapmeter_opengl32_imports NAMES libopengl32.a REQUIRED)
set(swapmeter_opengl32_def "${CMAKE_BINARY_DIR}/opengl32.def")
set(swapmeter_opengl32_delayed "${CMAKE_BINARY_DIR}/libopengl32-delayed.a")
execute_process(COMMAND "${CMAKE_NM}" --defined-only "${swapmeter_opengl32_imports}"
                OUTPUT_VARIABLE swapmeter_opengl32_symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "__imp_[A-Za-z0-9_]+" swapmeter_opengl32_exports "${swapmeter_opengl32_symbols}")
list(TRANSFORM swapmeter_opengl32_exports REPLACE "^__imp_" "")
list(REMOVE_DUPLICATES swapmeter_opengl32_exports)
list(SORT swapmeter_opengl32_exports)
list(JOIN swapmeter_opengl32_exports "\n" swapmeter_opengl32_exports)
file(WRITE "${swapmeter_opengl32_def}" "LIBRARY OPENGL32.dll\nEXPORTS\n${swapmeter_opengl32_exports}\n")
# Run where it writes: dlltool names its symbols after the output path.
execute_process(COMMAND "${CMAKE_DLLTOOL}" --input-def opengl32.def --dllname OPENGL32.dll
                        --output-delaylib libopengl32-delayed.a
                WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" COMMAND_ERROR_IS_FATAL ANY)
add_library(swapmeter::opengl32 STATIC IMPORTED)
set_target_properties(swapmeter::opengl32 PROPERTIES IMPORTED_LOCATION "${swapmeter_opengl32_delayed}")

add_library(swapmeter_osg INTERFACE)
add_library(swapmeter::osg ALIAS swapmeter_osg)
target_include_directories(swapmeter_osg SYSTEM INTERFACE "${deps}/include")
target_compile_definitions(swapmeter_osg INTERFACE OSG_LIBRARY_STATIC OT_LIBRARY_STATIC)
# Static libraries in the order they use each other: users first.
target_link_libraries(swapmeter_osg INTERFACE
  "${swapmeter_osg_freetype_plugin}"
  "${deps}/lib/libosgText.a"
  "${deps}/lib/libosgDB.a"
  "${deps}/lib/libosgUtil.a"
  "${deps}/lib/libosg.a"
  "${deps}/lib/libOpenThreads.a"
  "${deps}/lib/libfreetype.a"
  swapmeter::opengl32 gdi32)

# What app/ links for glFinish, named as on Linux.
add_library(OpenGL::OpenGL INTERFACE IMPORTED)
set_target_properties(OpenGL::OpenGL PROPERTIES INTERFACE_LINK_LIBRARIES swapmeter::opengl32)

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
