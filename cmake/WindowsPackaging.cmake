# The Windows zip: swapmeter.exe, a readme for Windows users and the licence
# texts of everything the program has built in. `cmake --build <build> --target
# zip` leaves swapmeter-<version>-win64.zip there; `cmake --install` lays out
# the same files. WindowsZip.cmake makes it, not CPack: CPack's ZIP generator
# stores files in the order the file system lists them and with the builder's
# user id, so the same sources would give other bytes elsewhere.

set(swapmeter_zip_files ${PROJECT_BINARY_DIR}/zip-files)

# Text files get Windows line ends, for Notepad before Windows 10, and are
# rewritten only when their text changes.
function(swapmeter_zip_text text destination)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(file ${swapmeter_zip_files}/${destination})
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

function(swapmeter_zip_licence source destination)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "No ${source}: the zip's ${destination} comes from it")
  endif()
  file(READ "${source}" text)
  swapmeter_zip_text("${text}" licenses/${destination})
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt ${swapmeter_zip_files}/README.txt @ONLY NEWLINE_STYLE CRLF)

# What the exe holds, each with its licence (the notices test checks this
# list against the linker's map of the exe):
# swapmeter itself.
swapmeter_zip_licence(${PROJECT_SOURCE_DIR}/LICENSE swapmeter/LICENSE.txt)
# OpenSceneGraph, and FreeType with the parts it ships under other terms
# (BDF and PCF drivers, zlib), kept beside them by scripts/windows-deps.sh.
foreach(licence openscenegraph/LICENSE.txt freetype/LICENSE.TXT freetype/FTL.TXT freetype/BDF.TXT
                freetype/PCF.TXT freetype/ZLIB.TXT)
  swapmeter_zip_licence(${SWAPMETER_WINDOWS_DEPS}/licenses/${licence} ${licence})
endforeach()
# The GCC runtime that -static links in (libstdc++, libgcc): GPL 3 with the
# GCC Runtime Library Exception, whose text Debian keeps in gcc's copyright file.
set(SWAPMETER_GCC_COPYRIGHT /usr/share/doc/gcc-mingw-w64-base/copyright
    CACHE FILEPATH "Debian's record of the GCC runtime's licences")
set(SWAPMETER_GPL3 /usr/share/common-licenses/GPL-3 CACHE FILEPATH "The GNU General Public License, version 3")
swapmeter_zip_licence(${SWAPMETER_GPL3} gcc-runtime/COPYING3.txt)
if(NOT EXISTS "${SWAPMETER_GCC_COPYRIGHT}")
  message(FATAL_ERROR "No ${SWAPMETER_GCC_COPYRIGHT}: install Debian's gcc-mingw-w64-base")
endif()
file(READ ${SWAPMETER_GCC_COPYRIGHT} gcc_copyright)
# From its title to the end of its last section.
set(exception_last_words "requirements of the license of GCC.")
string(FIND "${gcc_copyright}" "GCC RUNTIME LIBRARY EXCEPTION" exception_start)
string(FIND "${gcc_copyright}" "${exception_last_words}" exception_end)
if(exception_start LESS 0 OR exception_end LESS exception_start)
  message(FATAL_ERROR "${SWAPMETER_GCC_COPYRIGHT} holds no GCC Runtime Library Exception")
endif()
string(LENGTH "${exception_last_words}" exception_last_length)
math(EXPR exception_length "${exception_end} + ${exception_last_length} - ${exception_start}")
string(SUBSTRING "${gcc_copyright}" ${exception_start} ${exception_length} exception)
swapmeter_zip_text("${exception}\n" licenses/gcc-runtime/COPYING.RUNTIME.txt)
# The mingw-w64 runtime and winpthreads: Debian's record of their licences.
set(SWAPMETER_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-common/copyright
    CACHE FILEPATH "The licences of the mingw-w64 runtime and winpthreads")
swapmeter_zip_licence(${SWAPMETER_MINGW_COPYRIGHT} mingw-w64/copyright.txt)

install(DIRECTORY ${swapmeter_zip_files}/ DESTINATION .)

find_program(SWAPMETER_ZIP_EXECUTABLE zip)
if(NOT SWAPMETER_ZIP_EXECUTABLE)
  message(FATAL_ERROR "No zip program: install Debian's zip")
endif()
set(SWAPMETER_ZIP_NAME swapmeter-${PROJECT_VERSION}-win64)
add_custom_target(zip
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DEPOCH=${SWAPMETER_RELEASE_EPOCH}
          -DNAME=${SWAPMETER_ZIP_NAME} -DZIP=${SWAPMETER_ZIP_EXECUTABLE}
          -DSTAGE=${PROJECT_BINARY_DIR}/zip-stage -DOUTPUT=${PROJECT_BINARY_DIR}/${SWAPMETER_ZIP_NAME}.zip
          -P ${CMAKE_CURRENT_LIST_DIR}/WindowsZip.cmake
  COMMENT "Packing ${SWAPMETER_ZIP_NAME}.zip"
  VERBATIM)
add_dependencies(zip swapmeter)
