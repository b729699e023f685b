#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The whole test program runs on one message thread with JUCE initialised, as a host would.
// Tests that touch presets or settings find HOME pointed at a private folder, never the user's.
int main (int argc, char** argv)
{
    if (const char* testHome = std::getenv ("VELTRANE_TEST_HOME"))
    {
        juce::File (testHome).createDirectory();
        setenv ("HOME", testHome, 1);
    }

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
