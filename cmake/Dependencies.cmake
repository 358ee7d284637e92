# Third-party libraries, each wrapped once in an imported target.

if(WIN32)
  include(WindowsDependencies)
  return()
endif()

# Debian ships no CMake config package for OpenSceneGraph: use CMake's find module.
find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgUtil osgText osgDB)
add_library(swapmeter_osg INTERFACE)
add_library(swapmeter::osg ALIAS swapmeter_osg)
target_include_directories(swapmeter_osg SYSTEM INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(swapmeter_osg INTERFACE ${OPENSCENEGRAPH_LIBRARIES})

set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(X11 REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Threads REQUIRED)
