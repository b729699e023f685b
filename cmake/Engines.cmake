# The audio engines (source/dsp) and what every build compiles them with.
file(GLOB VELTRANE_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/source/dsp/*.cpp)
file(GLOB VELTRANE_ENGINE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dsp/*.cpp)

# The engines' block and sample forms, and their vector and scalar paths, give the same bits only
# while the compiler keeps every multiply and add apart: no fused multiply-adds, whatever the target.
# Their tests compare the forms through the same inline code, so they follow the same rule, and so
# does the framework's DSP module, which compiles the filter designs the engines take.
function(veltrane_engine_floating_point)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${VELTRANE_ENGINE_SOURCES} ${VELTRANE_ENGINE_TEST_SOURCES}
            ${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp
            DIRECTORY ${CMAKE_SOURCE_DIR}
            PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
    endif()
endfunction()

veltrane_engine_floating_point()

# The engines alone with their tests, without the processor, the interface or the plug-in: a small
# build that shows the engines compile and render the same with the vector paths switched off
# (VELTRANE_VECTOR_PATHS=OFF), as on a target without SSE2.
function(veltrane_add_engine_tests)
    find_package(GTest REQUIRED)
    include(GoogleTest)

    juce_add_console_app(VeltraneEngineTests PRODUCT_NAME "Veltrane Engine Tests")
    target_sources(VeltraneEngineTests PRIVATE
        ${VELTRANE_ENGINE_SOURCES}
        ${VELTRANE_ENGINE_TEST_SOURCES}
        ${CMAKE_SOURCE_DIR}/tests/support/SignalMeasure.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/AllocationGuard.cpp)
    target_include_directories(VeltraneEngineTests PRIVATE ${CMAKE_SOURCE_DIR}/source ${CMAKE_SOURCE_DIR}/tests)
    # The audio-format module comes with the DSP module but is unused: no system codec libraries.
    target_compile_definitions(VeltraneEngineTests PRIVATE
        JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    if(NOT VELTRANE_VECTOR_PATHS)
        target_compile_definitions(VeltraneEngineTests PRIVATE VELTRANE_SSE2=0)
    endif()
    target_link_libraries(VeltraneEngineTests PRIVATE
        juce::juce_dsp
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        GTest::gtest GTest::gtest_main)
    target_precompile_headers(VeltraneEngineTests PRIVATE <juce_dsp/juce_dsp.h> <gtest/gtest.h>)
    gtest_discover_tests(VeltraneEngineTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
