find_package(benchmark REQUIRED)

file(GLOB VELTRANE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(VeltraneBench ${VELTRANE_BENCH_SOURCES})
veltrane_use_shared_code(VeltraneBench)
target_link_libraries(VeltraneBench PRIVATE benchmark::benchmark)
