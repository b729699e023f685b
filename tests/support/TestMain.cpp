#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <dlfcn.h>

namespace
{
    // A JUCE application ignores X protocol errors (a window another client has just destroyed,
    // queried during teardown); a test program is not one, so Xlib's default handler would end
    // the whole program on such a race between tests sharing one X server. Do as the
    // application does.
    int ignoreXError (void*, void*) { return 0; }

    void ignoreXErrorsAsJuceApplicationsDo()
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
                setHandler (ignoreXError);
    }
}

// The whole test program runs on one message thread with JUCE initialised, as a host would.
// Tests that touch presets or settings find HOME pointed at a private folder, never the user's.
int main (int argc, char** argv)
{
    if (const char* testHome = std::getenv ("VELTRANE_TEST_HOME"))
    {
        juce::File (testHome).createDirectory();
        setenv ("HOME", testHome, 1);
    }

    ignoreXErrorsAsJuceApplicationsDo();
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
