# Makes the Windows zip from what `cmake --install` lays out, with the same
# bytes for the same sources wherever and whenever they are built:
#   cmake -DBUILD_DIR=<build tree> -DEPOCH=<seconds> -DNAME=<top folder>
#         -DZIP=<Info-ZIP's zip> -DSTAGE=<scratch folder> -DOUTPUT=<zip> -P WindowsZip.cmake
# Entries are in byte order of their names, with no directory entries, owner
# ids or extra time fields (zip -X), every time SOURCE_DATE_EPOCH, else EPOCH
# (the release's, ReleaseDate.cmake), written in UTC.
foreach(variable BUILD_DIR EPOCH NAME ZIP STAGE OUTPUT)
  if(NOT ${variable})
    message(FATAL_ERROR "WindowsZip.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${output}")
  endif()
endfunction()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  set(epoch ${EPOCH})
endif()
# The zip format's dates begin in 1980.
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  set(epoch 315532800)
endif()

file(REMOVE_RECURSE ${STAGE})
# Stripping writes the PE header anew, with the current time unless
# SOURCE_DATE_EPOCH says otherwise; 0 keeps it as the linker left it: none.
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}/${NAME} --strip)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
run(touch -d @${epoch} ${files} WORKING_DIRECTORY ${STAGE})
file(REMOVE ${OUTPUT})
run(${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -X -D -q ${OUTPUT} ${files} WORKING_DIRECTORY ${STAGE})
