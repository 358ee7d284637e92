# SWAPMETER_SANITIZE=address,undefined or thread instruments every target built here.
if(SWAPMETER_SANITIZE)
  if(NOT SWAPMETER_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "SWAPMETER_SANITIZE: use address,undefined or thread, not '${SWAPMETER_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${SWAPMETER_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SWAPMETER_SANITIZE})
endif()

# Every executable of a sanitizer build, the program's included, keeps its
# libraries loaded (see KeepLibrariesLoaded.cpp, beside this file).
function(swapmeter_sanitized_executable target)
  if(SWAPMETER_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/KeepLibrariesLoaded.cpp)
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
endfunction()
