if(GS_SANITIZE)
    add_compile_options(-fsanitize=${GS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${GS_SANITIZE})
    # The sanitizers' instrumentation leads g++'s flow analysis to report uninitialised reads inside
    # the standard library (std::regex, std::function) that cannot happen; the sanitizers themselves
    # check what that warning guesses at.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()
