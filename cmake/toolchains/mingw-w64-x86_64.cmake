# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (the posix
# thread model, which std::thread and OpenThreads need) and runs what it builds
# (CMake's try_run, the cross unit tests) under wine, through wine-run.sh.
# Used for the dependencies (scripts/windows-deps.sh) and the program alike, so
# both target the same Windows and are built path-independently.
set(CMAKE_SYSTEM_NAME Windows)
# The oldest Windows the program runs on: Vista (6.0), the first with
# CancelSynchronousIo and GetTickCount64, which it and winpthreads import.
# OpenSceneGraph derives _WIN32_WINNT from this; without it the macro is empty.
set(CMAKE_SYSTEM_VERSION 6.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Directory options, not CMAKE_<LANG>_FLAGS_INIT: those only seed the cache
# of a new build tree, and an old one would keep building without these.
# Vista's API only: a call to anything newer fails to compile instead of
# failing to start on an older Windows (look such functions up at run time).
# mingw-w64's headers would otherwise declare Windows 10's.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-D_WIN32_WINNT=0x0600;-DWINVER=0x0600>")
# The same bytes wherever the trees are: __FILE__ and debug information name
# the source tree ".", the build tree "build", the dependencies "deps". Later
# maps win, so the build tree, often inside the source tree, comes after it.
foreach(map IN ITEMS "${CMAKE_SOURCE_DIR}=." "${CMAKE_BINARY_DIR}=build" "${SWAPMETER_WINDOWS_DEPS}=deps")
  if(NOT map MATCHES "^=")
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${map}>")
  endif()
endforeach()
# The PE header: Vista as the oldest Windows (the linker's default, 5.2, would
# let XP try and fail on the first import it lacks), and no link time in it.
add_link_options("LINKER:--major-os-version,6,--minor-os-version,0"
                 "LINKER:--major-subsystem-version,6,--minor-subsystem-version,0"
                 "LINKER:--no-insert-timestamp")

# CMake 3.25 crashes in OpenSceneGraph's try_run without an emulator. The wine
# prefix: SWAPMETER_WINEPREFIX, else one in the build tree.
if(DEFINED ENV{SWAPMETER_WINEPREFIX})
  set(swapmeter_wineprefix "$ENV{SWAPMETER_WINEPREFIX}")
else()
  set(swapmeter_wineprefix "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${swapmeter_wineprefix}")
