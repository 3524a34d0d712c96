# gs_platform_library(NAME LIBS ...): one shared library per platform stand-in, from the .cpp files of
# its folder. A folder without sources yet becomes an empty interface library, so that dependents
# configure and link either way.
function(gs_platform_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        add_library(gs_platform_${name} INTERFACE)
        target_link_libraries(gs_platform_${name} INTERFACE gs_engine ${ARG_LIBS})
        return()
    endif()
    add_library(gs_platform_${name} SHARED ${sources})
    target_include_directories(gs_platform_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(gs_platform_${name} PUBLIC gs_engine ${ARG_LIBS} PRIVATE gs_warnings ${ARG_PRIVATE_LIBS})
endfunction()
