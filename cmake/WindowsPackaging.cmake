# The Windows zip: swapmeter.exe, a readme for Windows users and the licence
# texts of what the program has built in. `cpack --config CPackConfig.cmake`
# in the build folder leaves swapmeter-<version>-win64.zip there.

# Windows line ends, for Notepad before Windows 10.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
# OpenSceneGraph's and FreeType's, which scripts/windows-deps.sh keeps beside them.
install(DIRECTORY ${SWAPMETER_WINDOWS_DEPS}/licenses/ DESTINATION licenses)
# The mingw-w64 runtime and winpthreads, linked in by -static: Debian's record
# of their licences.
set(SWAPMETER_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-common/copyright
    CACHE FILEPATH "The licences of the mingw-w64 runtime and winpthreads")
if(NOT EXISTS "${SWAPMETER_MINGW_COPYRIGHT}")
  message(FATAL_ERROR "No ${SWAPMETER_MINGW_COPYRIGHT}: install Debian's mingw-w64-common")
endif()
install(FILES ${SWAPMETER_MINGW_COPYRIGHT} DESTINATION licenses/mingw-w64 RENAME copyright.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME swapmeter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME swapmeter-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that vsync and buffer-swap control work on a Windows display")
set(CPACK_STRIP_FILES ON)
include(CPack)
