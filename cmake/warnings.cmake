# Warnings are errors for our own code; third-party headers come in as system includes.
function(tarvelo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
endfunction()
