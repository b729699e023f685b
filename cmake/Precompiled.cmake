# Precompiled framework headers. Every source of ours and every test includes the framework's large
# module headers, which cost most of each file's compile; parsing them once per program instead of
# once per file is what makes a cold build quick on a small machine. The framework's own module
# sources are left out: each sets its own switches before it includes its module's header.
file(GLOB VELTRANE_FRAMEWORK_MODULE_SOURCES ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.mm)
set_source_files_properties(${VELTRANE_FRAMEWORK_MODULE_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# The framework headers the shared code includes, and the test framework for programs of tests.
set(VELTRANE_PRECOMPILED_FRAMEWORK
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>)
set(VELTRANE_PRECOMPILED_TESTS ${VELTRANE_PRECOMPILED_FRAMEWORK} <gtest/gtest.h>)
