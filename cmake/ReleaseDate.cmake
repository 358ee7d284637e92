# The date every file in both packages carries (the Windows zip's entries, the
# Debian package's files and members): the release's, from the latest entry of
# packaging/changelog.in, so that one source tree gives one package whether it
# is a git checkout or not. SOURCE_DATE_EPOCH, when a builder sets it, still
# comes first. A new version begins with a new entry at the top of the
# changelog, dated as it is released: configure refuses a changelog whose
# latest entry is another version's. Sets SWAPMETER_RELEASE_EPOCH (seconds).
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_lines)
set(entry_version "")
set(entry_date "")
foreach(line IN LISTS changelog_lines)
  if(entry_version STREQUAL "" AND line MATCHES "^swapmeter \\(([^)]+)\\) ")
    set(entry_version "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- .*  (.+)$")
    # The trailer's date, RFC 5322 as Debian writes it: Thu, 24 Dec 2026 12:00:00 +0000.
    set(entry_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
if(NOT entry_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${changelog}: its latest entry is version '${entry_version}', not ${PROJECT_VERSION}: "
                      "a new version begins with an entry of its own, dated as it is released")
endif()
if(NOT entry_date MATCHES "^[A-Z][a-z][a-z], [0-9]?[0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "${changelog}: the latest entry's trailer has no date as 'Thu, 24 Dec 2026 12:00:00 +0000'")
endif()
execute_process(COMMAND date -u -d "${entry_date}" +%s
                RESULT_VARIABLE status OUTPUT_VARIABLE SWAPMETER_RELEASE_EPOCH ERROR_VARIABLE error
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# The zip format's dates begin in 1980.
if(NOT status EQUAL 0 OR NOT SWAPMETER_RELEASE_EPOCH MATCHES "^[0-9]+$" OR SWAPMETER_RELEASE_EPOCH LESS 315532800)
  message(FATAL_ERROR "${changelog}: cannot read the date '${entry_date}' (${error})")
endif()
