find_package(benchmark REQUIRED)

file(GLOB VELTRANE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(VeltraneBench ${VELTRANE_BENCH_SOURCES})
veltrane_use_shared_code(VeltraneBench)
target_link_libraries(VeltraneBench PRIVATE benchmark::benchmark)

# The hosted benchmark loads the built bundle through the framework's VST3 hosting.
set_source_files_properties(${CMAKE_SOURCE_DIR}/bench/HostedBench.cpp PROPERTIES
    COMPILE_DEFINITIONS VELTRANE_VST3_PATH="$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneSiren_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
add_dependencies(VeltraneBench VeltraneSiren_VST3)
