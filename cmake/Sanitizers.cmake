# One switch for the whole tree, so the JUCE modules and our code agree on the instrumented runtime.
if(VELTRANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)

    # Only what the sanitizers' stack traces need: frame pointers (above) and line tables. Full
    # debug information and -O2 would double the build for nothing the reports show; -O1 keeps the
    # instrumented tests quick.
    foreach(language C CXX)
        set(CMAKE_${language}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    endforeach()
endif()
