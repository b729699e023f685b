# Every compile goes through ccache where it is installed, with the settings of
# cmake/compiler-launcher.sh, so a plain `cmake --build` or an IDE is served from the same cache as
# the scripts. Set here rather than by the scripts, so the settings live in the build folder.
option(VELTRANE_COMPILER_CACHE "Compile through ccache where it is installed" ON)
find_program(VELTRANE_CCACHE_PROGRAM ccache)
if(VELTRANE_COMPILER_CACHE AND VELTRANE_CCACHE_PROGRAM AND CMAKE_HOST_UNIX)
    foreach(language C CXX)
        set(CMAKE_${language}_COMPILER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/compiler-launcher.sh)
    endforeach()
endif()
