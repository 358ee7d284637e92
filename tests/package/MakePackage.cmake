# The package tests' fixture: builds the .deb with cpack and unpacks it with
# dpkg -x, all under the build tree, as
#   cmake -DCPACK=... -DCPACK_CONFIG=... -DOUT=... -P MakePackage.cmake
# OUT then holds the .deb, deb-path.txt naming it, and root/ with its files.
foreach(variable CPACK CPACK_CONFIG OUT)
  if(NOT ${variable})
    message(FATAL_ERROR "MakePackage.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CPACK_CONFIG} -B ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

file(GLOB debs ${OUT}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack left ${count} .deb files in ${OUT}, not one:\n${output}")
endif()
execute_process(COMMAND dpkg -x ${debs} ${OUT}/root RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg -x ${debs} failed (${status}):\n${output}")
endif()
file(WRITE ${OUT}/deb-path.txt "${debs}")
