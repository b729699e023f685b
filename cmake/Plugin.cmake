# The plug-in target: its shared-code static library (target VeltraneSiren) holds every source file
# and the JUCE modules once; the VST3, the standalone program, the tests and the benchmarks link it.
juce_add_plugin(VeltraneSiren
    PRODUCT_NAME "Veltrane Siren"
    COMPANY_NAME "Orvane"
    VERSION 1.0.1
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Vxsn
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth
    FORMATS VST3 Standalone
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE VELTRANE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/source/*.cpp
    ${CMAKE_SOURCE_DIR}/source/*.h)
target_sources(VeltraneSiren PRIVATE ${VELTRANE_SOURCES})
target_precompile_headers(VeltraneSiren PRIVATE ${VELTRANE_PRECOMPILED_FRAMEWORK})
# Asks for the framework's X11 declarations before its module header, which the precompiled one includes.
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/editor/QueuedWindowEvents.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
target_include_directories(VeltraneSiren PUBLIC ${CMAKE_SOURCE_DIR}/source)

file(GLOB VELTRANE_RESOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.png)
if(VELTRANE_RESOURCES)
    juce_add_binary_data(VeltraneResources SOURCES ${VELTRANE_RESOURCES})
    target_link_libraries(VeltraneSiren PRIVATE VeltraneResources)
endif()

# What every plug-in built here leaves out of the framework.
set(VELTRANE_PLUGIN_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

target_compile_definitions(VeltraneSiren
    PUBLIC
        ${VELTRANE_PLUGIN_DEFINITIONS}
        # Lets tests pump asynchronous callbacks; the product shows no synchronous modal dialog.
        JUCE_MODAL_LOOPS_PERMITTED=1
        # The VST3 host test hosts the built plug-in through these same compiled modules, so each
        # build folder compiles the framework once. The plug-in itself never hosts anything.
        JUCE_PLUGINHOST_VST3=1
        # The audio-format module is linked but unused: no system codec libraries needed.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        # Which renderer the window paints through; the tests compile against the same choice.
        VELTRANE_SCATTERED_CLIP_RENDERER=$<BOOL:${VELTRANE_SCATTERED_CLIP_RENDERER}>)

target_link_libraries(VeltraneSiren
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
