# The Windows package tests' fixture: packs the zip as `--target zip` does and
# unpacks it under the build tree, as
#   cmake -DBUILD_DIR=... -DZIP_NAME=... -DOUT=... -P UnpackWindowsZip.cmake
# OUT/unpacked then holds the zip's top folder.
foreach(variable BUILD_DIR ZIP_NAME OUT)
  if(NOT ${variable})
    message(FATAL_ERROR "UnpackWindowsZip.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target zip
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the zip failed (${status}):\n${output}")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/unpacked)
execute_process(COMMAND unzip -q ${BUILD_DIR}/${ZIP_NAME}.zip -d ${OUT}/unpacked
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unzip ${BUILD_DIR}/${ZIP_NAME}.zip failed (${status}):\n${output}")
endif()
