#pragma once

#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"

#include <gtest/gtest.h>
#include <cstdlib>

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
