# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (the posix
# thread model, which std::thread and OpenThreads need) and runs what it builds
# (CMake's try_run, the cross unit tests) under wine, through wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
# OpenSceneGraph derives _WIN32_WINNT from this; without it the macro is empty.
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CMake 3.25 crashes in OpenSceneGraph's try_run without an emulator. The wine
# prefix: SWAPMETER_WINEPREFIX, else one in the build tree.
if(DEFINED ENV{SWAPMETER_WINEPREFIX})
  set(swapmeter_wineprefix "$ENV{SWAPMETER_WINEPREFIX}")
else()
  set(swapmeter_wineprefix "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${swapmeter_wineprefix}")
