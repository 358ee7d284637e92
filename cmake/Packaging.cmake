# What the build packs, by platform: on Linux a Debian package
# (DebianPackaging.cmake), on Windows a zip (WindowsPackaging.cmake). Either
# way `cpack --config CPackConfig.cmake` leaves it and CPack's scratch folder in
# the build folder, wherever it is run from (scripts/package.sh does it all).

set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
if(WIN32)
  include(WindowsPackaging)
else()
  include(DebianPackaging)
endif()
