#pragma once

#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"

#include <gtest/gtest.h>
#include <cstdlib>

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

/** A test that draws with the shared look-and-feel installed, as inside an editor, and leaves the
    process-wide learn state as it found it. */
class SharedLookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override { lookAndFeel = acquireSharedLookAndFeel(); }

    void TearDown() override
    {
        midiLearnActive = false;
        midiLearnArmedComponent = nullptr;
        midiLearnIsMappedHook = nullptr;
        releaseSharedLookAndFeel();
    }

    DeckhouseLookAndFeel* lookAndFeel = nullptr;
};

/** Windows need an X server; the test command provides one, a bare run may not. */
inline bool displayAvailable()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A test that opens real windows: skipped without an X server, and with the leak checker paused,
    since the X libraries keep per-connection allocations that it can no longer attribute once
    they are unloaded at shutdown (what these tests check is what the windows show). */
class OnScreenTest : public SharedLookAndFeelTest
{
protected:
    void SetUp() override
    {
       #if defined (__SANITIZE_ADDRESS__)
        __lsan_disable();
       #endif

        if (! displayAvailable())
            GTEST_SKIP() << "needs a display (the test command runs one)";
        SharedLookAndFeelTest::SetUp();
    }

    void TearDown() override
    {
        if (lookAndFeel != nullptr)
            SharedLookAndFeelTest::TearDown();

       #if defined (__SANITIZE_ADDRESS__)
        __lsan_enable();
       #endif
    }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }
};
