# Every target of ours links gs_warnings; third-party headers come in as system includes.
add_library(gs_warnings INTERFACE)
target_compile_options(gs_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(GS_WARNINGS_AS_ERRORS)
    target_compile_options(gs_warnings INTERFACE -Werror)
    # g++ 12 at -O3 reports overlapping copies inside std::string's operator+ with a literal that
    # cannot happen (GCC bug 105329); the warning stays, as a warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(gs_warnings INTERFACE -Wno-error=restrict)
    endif()
endif()
