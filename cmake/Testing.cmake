include(GoogleTest)

# gs_add_test(NAME LABEL SOURCES... LIBS ...): one test executable per folder, discovered by ctest.
function(gs_add_test name label)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gs_test_support GTest::gmock GTest::gtest_main gs_warnings)
    gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()
