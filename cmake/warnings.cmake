# Warnings are errors for our own code; third-party headers come in as system includes.
function(tarvelo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
    # GCC 12 at -O3 reports its own inlined library code (a string insert, a variant move) as overlapping or
    # uninitialised: known false positives of that compiler. They stay visible as warnings in Release.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE
            $<$<CONFIG:Release>:-Wno-error=restrict -Wno-error=maybe-uninitialized>)
    endif()
endfunction()
