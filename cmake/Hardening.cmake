# The hardening Debian builds its packages with: fortified libc calls, stack
# protector, format checks, read-only relocations bound at start-up and a
# position-independent executable, as `dpkg-buildflags` gives them with
# hardening=+all (a maintainer's own DEB_BUILD_MAINT_OPTIONS still has the last
# word). Only the hardening flags are taken: the build type keeps its own
# optimisation and debug flags. Off in sanitizer builds, whose interceptors the
# fortified calls would bypass, and for Windows.
option(SWAPMETER_HARDENING "Build with Debian's hardening flags" ON)
set(swapmeter_hardened OFF) # whether they are on, for the package's tests

# <out>: those of dpkg-buildflags' <flag> words that match <regex>.
function(swapmeter_debian_flags out flag regex)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${flag}
    OUTPUT_VARIABLE words OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${flag} failed (${status})")
  endif()
  separate_arguments(words UNIX_COMMAND "${words}")
  list(FILTER words INCLUDE REGEX "${regex}")
  set(${out} ${words} PARENT_SCOPE)
endfunction()

if(SWAPMETER_HARDENING AND NOT WIN32 AND NOT SWAPMETER_SANITIZE)
  find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS_EXECUTABLE)
    message(WARNING "No dpkg-buildflags (Debian's dpkg-dev): building without hardening flags")
  else()
    swapmeter_debian_flags(hardening_definitions CPPFLAGS "^-D_FORTIFY_SOURCE=")
    swapmeter_debian_flags(hardening_compile_options CXXFLAGS
      "^-(fstack-protector|fstack-clash-protection|fcf-protection|mbranch-protection|Wformat|Werror=format-security)")
    swapmeter_debian_flags(hardening_link_options LDFLAGS "^-Wl,-z,(relro|now)$")
    # Fortified calls need the optimiser; without it glibc warns on every file.
    foreach(definition IN LISTS hardening_definitions)
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:${definition}>)
    endforeach()
    add_compile_options(${hardening_compile_options})
    add_link_options(${hardening_link_options})

    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(swapmeter_hardened ON)
  endif()
endif()
