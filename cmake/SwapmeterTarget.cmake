# Warning flags for our own targets only; third-party headers come in as SYSTEM.
function(swapmeter_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SWAPMETER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
