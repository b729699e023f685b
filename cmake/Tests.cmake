include(GoogleTest)
find_package(GTest REQUIRED)

# Test programs use the plug-in's compiled shared code rather than compiling the sources again,
# so they must see the same include paths and definitions the shared code was built with.
function(veltrane_use_shared_code target)
    target_link_libraries(${target} PRIVATE VeltraneSiren)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:VeltraneSiren,INCLUDE_DIRECTORIES>
        ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:VeltraneSiren,COMPILE_DEFINITIONS>)
endfunction()

# Unit and render tests: everything under tests/ except the host test, which loads the built bundle.
file(GLOB_RECURSE VELTRANE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER VELTRANE_TEST_SOURCES EXCLUDE REGEX "/tests/(host|realtime)/")
add_executable(VeltraneTests ${VELTRANE_TEST_SOURCES})
veltrane_use_shared_code(VeltraneTests)
# The standalone-settings test starts the built program.
add_dependencies(VeltraneTests VeltraneSiren_Standalone)
target_link_libraries(VeltraneTests PRIVATE GTest::gtest)
target_precompile_headers(VeltraneTests PRIVATE ${VELTRANE_PRECOMPILED_TESTS})
# Build-folder paths only on the one source that uses each: every other object file stays the same
# in any clone, so the compiler cache serves it to work trees and CI alike.
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/support/ImageProbe.cpp PROPERTIES
    COMPILE_DEFINITIONS VELTRANE_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
gtest_discover_tests(VeltraneTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VELTRANE_TEST_HOME=${CMAKE_BINARY_DIR}/test-home")
# The test command runs every test on one shared display (VELTRANE_SHARED_DISPLAY set), where other
# tests' windows opening over a window make the server expose it. The tests that count what the
# window repaints skip there and run here instead, each scale on a display of its own.
foreach(percent 75 100 150)
    add_test(NAME editor.repaint-${percent}
        COMMAND env -u VELTRANE_SHARED_DISPLAY VELTRANE_SCREEN=1920x1080
                bash ${CMAKE_SOURCE_DIR}/scripts/with-display.sh
                $<TARGET_FILE:VeltraneTests> --gtest_filter=Scales/EditorRepaint.*/percent${percent})
    # The longest tests of the run: started first, they run beside the many short ones instead of
    # after them.
    set_tests_properties(editor.repaint-${percent} PROPERTIES
        ENVIRONMENT "VELTRANE_TEST_HOME=${CMAKE_BINARY_DIR}/test-home" COST 1000)
endforeach()

# The host test hosts the built .vst3 through JUCE's own VST3 hosting, as a DAW would. It links the
# shared code for the framework modules (compiled with VST3 hosting, see cmake/Plugin.cmake) rather
# than compiling them a second time, and so can also build sessions with the processor in-process.
file(GLOB VELTRANE_HOST_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/host/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/SignalMeasure.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/SessionFields.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/AllocationGuard.cpp)
add_executable(VeltraneHostTests ${VELTRANE_HOST_TEST_SOURCES})
veltrane_use_shared_code(VeltraneHostTests)
target_link_libraries(VeltraneHostTests PRIVATE GTest::gtest)
target_precompile_headers(VeltraneHostTests REUSE_FROM VeltraneTests)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/host/HostedPlugin.cpp PROPERTIES
    COMPILE_DEFINITIONS VELTRANE_VST3_PATH="$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneSiren_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
add_dependencies(VeltraneHostTests VeltraneSiren_VST3)
gtest_discover_tests(VeltraneHostTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "host.")

# The standalone program starts under the X server the test command provides, and closes cleanly.
add_test(NAME standalone.smoke
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/standalone-smoke.sh
            "$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneSiren_Standalone,JUCE_PLUGIN_ARTEFACT_FILE>>")

# The same on a private display whose window manager is slow to start: the display hands over to the
# program only once the window manager can close its window. Once is enough: the sanitizer build
# leaves it to the plain one.
if(NOT VELTRANE_SANITIZE)
    add_test(NAME standalone.slow-window-manager
        COMMAND bash ${CMAKE_SOURCE_DIR}/tests/standalone/slow-window-manager-test.sh
                "$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneSiren_Standalone,JUCE_PLUGIN_ARTEFACT_FILE>>")
    set_tests_properties(standalone.slow-window-manager PROPERTIES RUN_SERIAL TRUE)
endif()

# The standalone program on screens of three sizes, played with xdotool and photographed: it opens
# at the interface size that fits, and takes another from its menu.
set(VELTRANE_STANDALONE_APP "$<GENEX_EVAL:$<TARGET_PROPERTY:VeltraneSiren_Standalone,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(VELTRANE_SCREENSHOTS ${CMAKE_BINARY_DIR}/test-output/standalone)
add_test(NAME standalone.screen-1440x900
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/standalone-screen.sh ${VELTRANE_STANDALONE_APP} 1440x900
            ${VELTRANE_SCREENSHOTS} screen-1440x900 expect-size 1372x367 shot opened)
add_test(NAME standalone.screen-1920x1080
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/standalone-screen.sh ${VELTRANE_STANDALONE_APP} 1920x1080
            ${VELTRANE_SCREENSHOTS} screen-1920x1080 expect-size 1524x408 shot opened)
add_test(NAME standalone.screen-2560x1440
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/standalone-screen.sh ${VELTRANE_STANDALONE_APP} 2560x1440
            ${VELTRANE_SCREENSHOTS} screen-2560x1440 expect-size 1524x408 shot 100
            scale 150 expect-size 2286x612 shot 150)
# Keys held on the real keyboard light their pads: W lights FAST while held, H latches HOLD, 2 lights
# S2 while held (pads at content units: bank at (8, 258), pads 19 below its top, 94 x 59).
if(NOT VELTRANE_SANITIZE)
    # Timed against the editor's 33 ms poll: the sanitizer build's program is too slow to answer a
    # held key within the hold; its memory checks are covered by the other standalone runs.
    add_test(NAME standalone.keys
        COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/standalone-screen.sh ${VELTRANE_STANDALONE_APP} 1920x1080
                ${VELTRANE_SCREENSHOTS} keys expect-size 1524x408 shot opened focus
                key w 500 lit key-w 688 277 94 59
                tap h shot hold-latched lit hold-latched 572 277 94 59
                key 2 500 lit key-2 116 277 94 59)
    set_tests_properties(standalone.keys PROPERTIES RUN_SERIAL TRUE)
    # E held throws SPIN (its pad lit at (1104, 277)) and released lets go; then E is held again and
    # the window closed while it is down: the echo feedback the program saves when it quits is the
    # one it started with, never the throw's.
    add_test(NAME standalone.spin
        COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/standalone-screen.sh ${VELTRANE_STANDALONE_APP} 1920x1080
                ${VELTRANE_SCREENSHOTS} spin expect-size 1524x408 shot opened focus
                key e 500 lit key-e 1104 277 94 59
                hold e 500 lit hold-e 1104 277 94 59 saved Delay feedback 0.31)
    set_tests_properties(standalone.spin PROPERTIES RUN_SERIAL TRUE)
endif()
# Each alone: standalone programs closed at the same moment on separate private X servers were seen
# to lose their server connection now and then as they quit (the framework then exits with 1).
set_tests_properties(standalone.screen-1440x900 standalone.screen-1920x1080 standalone.screen-2560x1440
    PROPERTIES RUN_SERIAL TRUE)

if(VELTRANE_SANITIZE)
    # The window system and font libraries the standalone loads keep allocations for the life of the
    # process; leaks in our own code are caught by the test programs.
    set_tests_properties(standalone.smoke PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()

# Real-time safety: the audio path runs inside RealtimeSanitizer's real-time context, which aborts on
# any allocation, lock or blocking call. Its runtime cannot be combined with the other sanitizers, so
# the sanitizer build leaves it to the plain one. Without the runtime the check would be silently
# missing: configuring fails instead.
set(VELTRANE_RTSAN_RUNTIME /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.rtsan-x86_64.a
    CACHE FILEPATH "RealtimeSanitizer runtime (Debian package libclang-rt-19-dev)")
if(NOT VELTRANE_SANITIZE)
    if(NOT EXISTS ${VELTRANE_RTSAN_RUNTIME})
        message(FATAL_ERROR "RealtimeSanitizer runtime not found at ${VELTRANE_RTSAN_RUNTIME}: the real-time "
                            "safety test needs it. Install libclang-rt-19-dev (scripts/setup.sh does) or set "
                            "VELTRANE_RTSAN_RUNTIME, or configure with -DVELTRANE_BUILD_TESTS=OFF.")
    endif()

    file(GLOB VELTRANE_REALTIME_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/realtime/*.cpp)
    add_executable(VeltraneRealtimeTests ${VELTRANE_REALTIME_TEST_SOURCES})
    veltrane_use_shared_code(VeltraneRealtimeTests)
    target_link_libraries(VeltraneRealtimeTests PRIVATE GTest::gtest
        -Wl,--whole-archive ${VELTRANE_RTSAN_RUNTIME} -Wl,--no-whole-archive dl rt)
    target_precompile_headers(VeltraneRealtimeTests REUSE_FROM VeltraneTests)
    add_test(NAME realtime.RealtimeSafety COMMAND VeltraneRealtimeTests)
endif()

# The compiler launcher, with the compiler cache and without it, on a small project of its own:
# once is enough, so the sanitizer build leaves it to the plain one.
if(NOT VELTRANE_SANITIZE)
    add_test(NAME build.compiler-launcher COMMAND bash ${CMAKE_SOURCE_DIR}/tests/build/compiler-launcher-test.sh)
endif()
