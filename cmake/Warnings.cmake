# Every target of ours links gs_warnings; third-party headers come in as system includes.
add_library(gs_warnings INTERFACE)
target_compile_options(gs_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(GS_WARNINGS_AS_ERRORS)
    target_compile_options(gs_warnings INTERFACE -Werror)
endif()
