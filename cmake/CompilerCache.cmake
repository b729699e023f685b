# Every compile goes through ccache where it is installed, with the settings of
# cmake/compiler-launcher.sh, so a plain `cmake --build` or an IDE is served from the same cache as
# the scripts. Set here rather than by the scripts, so the settings live in the build folder.
option(VELTRANE_COMPILER_CACHE "Compile through ccache where it is installed" ON)
# The program found is kept in CMake's cache: one that has gone since is looked for again, so
# configuring again after the cache was removed compiles directly.
if(VELTRANE_CCACHE_PROGRAM AND NOT EXISTS "${VELTRANE_CCACHE_PROGRAM}")
    unset(VELTRANE_CCACHE_PROGRAM CACHE)
endif()
find_program(VELTRANE_CCACHE_PROGRAM ccache)
if(VELTRANE_COMPILER_CACHE AND VELTRANE_CCACHE_PROGRAM AND CMAKE_HOST_UNIX)
    foreach(language C CXX)
        # The launcher runs the program found here, whatever the path of whoever starts the build.
        set(CMAKE_${language}_COMPILER_LAUNCHER
            ${CMAKE_CURRENT_LIST_DIR}/compiler-launcher.sh ${VELTRANE_CCACHE_PROGRAM})
    endforeach()
endif()
