# The shell as a CMake package, for game teams that build code modules against it:
#     find_package(gameshell REQUIRED)
#     add_library(my-module MODULE ...)
#     target_link_libraries(my-module PRIVATE gameshell::module)
# gameshell::module carries the shell's headers, its shared libraries, -fPIC and C++20. Inside this tree
# the same name stands for the in-tree targets, so a module's CMakeLists builds either way.
# Installed: the shell's shared libraries (gameshell, gs_engine, every platform stand-in they need) with
# an $ORIGIN run path, every header of the shell's folders below include/gameshell (keeping paths such as
# "engine/Log.h"), and gameshellConfig.cmake. The headers include nlohmann/json.hpp (engine/JsonValues.h
# and a few others), so a consumer needs nlohmann_json too; only the HTTP client's internals
# (platform/http/Curl*.h) include curl. See docs/code-modules.md.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(gameshell_module INTERFACE)
add_library(gameshell::module ALIAS gameshell_module)
target_link_libraries(gameshell_module INTERFACE gameshell gs_engine)
target_compile_options(gameshell_module INTERFACE -fPIC)
target_compile_features(gameshell_module INTERFACE cxx_std_20)

if(NOT TARGET gameshell)
    return()
endif()

# Libraries: the shell, the engine and the platform stand-ins built as shared libraries.
set(gs_installed_libraries gameshell gs_engine)
get_property(gs_platform_dirs DIRECTORY ${PROJECT_SOURCE_DIR}/platform PROPERTY SUBDIRECTORIES)
foreach(dir IN LISTS gs_platform_dirs)
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS dir_targets)
        get_target_property(target_type ${target} TYPE)
        if(target MATCHES "^gs_platform_" AND target_type STREQUAL "SHARED_LIBRARY")
            list(APPEND gs_installed_libraries ${target})
        endif()
    endforeach()
endforeach()
set_target_properties(${gs_installed_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${gs_installed_libraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The test that installs the package needs every installed library built first.
if(TARGET platform_hotupdate_install_tests)
    add_dependencies(platform_hotupdate_install_tests ${gs_installed_libraries})
endif()

# Headers of every folder of the shell, keeping their paths from the source root.
set(gs_header_folders engine platform ${GS_SHELL_FOLDERS} core launcher sdk resources audio screen render)
list(REMOVE_DUPLICATES gs_header_folders)
foreach(folder IN LISTS gs_header_folders)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/gameshell/${folder}
            FILES_MATCHING PATTERN "*.h")
    endif()
endforeach()

# The package configuration; library file names come from the targets at generate time.
set(GS_PLATFORM_LIBRARIES ${gs_installed_libraries})
list(REMOVE_ITEM GS_PLATFORM_LIBRARIES gameshell gs_engine)
set(GS_LIBRARY_FILES "")
foreach(target IN LISTS gs_installed_libraries)
    list(APPEND GS_LIBRARY_FILES "${target}=$<TARGET_FILE_NAME:${target}>=$<TARGET_SONAME_FILE_NAME:${target}>")
endforeach()
set(gs_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/gameshell)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/gameshellConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/gameshellConfig.cmake.in
    INSTALL_DESTINATION ${gs_config_dir}
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/gameshellConfig.cmake
    INPUT ${PROJECT_BINARY_DIR}/package/gameshellConfig.cmake.in)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/gameshellConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/gameshellConfig.cmake
    ${PROJECT_BINARY_DIR}/package/gameshellConfigVersion.cmake
    DESTINATION ${gs_config_dir})
