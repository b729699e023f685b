find_package(benchmark REQUIRED)

file(GLOB VELTRANE_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(VeltraneBench ${VELTRANE_BENCH_SOURCES})
veltrane_use_shared_code(VeltraneBench)
target_link_libraries(VeltraneBench PRIVATE benchmark::benchmark)

# The hosted benchmark's floor: an instrument with the siren's buses and MIDI input that does
# nothing, hosted the same way, so what hosting alone costs can be taken off the siren's figures.
# It compiles the framework a second time, and no test runs it: it is built only with the target
# VeltraneBenchmarks, for runs of the benchmarks.
juce_add_plugin(VeltraneDoNothing
    PRODUCT_NAME "Veltrane Do Nothing"
    COMPANY_NAME "Orvane"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Vxnt
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Instrument Synth
    FORMATS VST3
    COPY_PLUGIN_AFTER_BUILD FALSE)
target_sources(VeltraneDoNothing PRIVATE ${CMAKE_SOURCE_DIR}/bench/nothing/DoNothingProcessor.cpp)
target_compile_definitions(VeltraneDoNothing PUBLIC ${VELTRANE_PLUGIN_DEFINITIONS})
target_link_libraries(VeltraneDoNothing
    PRIVATE
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The hosted benchmark loads both built bundles through the framework's VST3 hosting.
set_source_files_properties(${CMAKE_SOURCE_DIR}/bench/HostedBench.cpp PROPERTIES
    COMPILE_DEFINITIONS "VELTRANE_VST3_PATH=\"$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneSiren_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\";VELTRANE_DO_NOTHING_VST3_PATH=\"$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneDoNothing_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"")
set_target_properties(VeltraneDoNothing VeltraneDoNothing_VST3 PROPERTIES EXCLUDE_FROM_ALL TRUE)
add_dependencies(VeltraneBench VeltraneSiren_VST3)
add_custom_target(VeltraneBenchmarks)
add_dependencies(VeltraneBenchmarks VeltraneBench VeltraneDoNothing_VST3)
