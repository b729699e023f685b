#include "processor/KlaxmoorAudioProcessor.h"

#include <gtest/gtest.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    juce::File findStandalone()
    {
        if (const char* path = std::getenv ("VELTRANE_STANDALONE"))
            return juce::File (path);

        // The test program sits in the build folder beside the plug-in's artefacts.
        const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                   .getParentDirectory().getChildFile ("VeltraneSiren_artefacts");

        for (const auto* config : { "Release", "RelWithDebInfo", "Debug", "MinSizeRel" })
        {
            const auto app = artefacts.getChildFile (config).getChildFile ("Standalone").getChildFile ("Veltrane Siren");
            if (app.existsAsFile())
                return app;
        }

        return {};
    }

    juce::String runTool (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        if (! process.start (arguments, juce::ChildProcess::wantStdOut))
            return {};

        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output.trim();
    }

    bool toolExists (const char* name)
    {
        return runTool ({ "which", name }).isNotEmpty();
    }

    /** One run of the standalone program with HOME in a private folder, closed as a user closes it. */
    class StandaloneRun
    {
    public:
        StandaloneRun (const juce::File& app, const juce::File& home)
        {
            // Under the sanitizers the X libraries' per-connection allocations read as leaks once
            // they are unloaded at exit: the leak check would turn a clean quit into a failure.
            std::string sanitizerOptions = "ASAN_OPTIONS=detect_leaks=0";
            std::vector<std::string> environment { "HOME=" + home.getFullPathName().toStdString() };

            for (char** e = environ; *e != nullptr; ++e)
            {
                if (std::strncmp (*e, "ASAN_OPTIONS=", 13) == 0)
                    sanitizerOptions = std::string (*e) + ":detect_leaks=0";
                else if (std::strncmp (*e, "HOME=", 5) != 0)
                    environment.emplace_back (*e);
            }

            environment.push_back (sanitizerOptions);

            std::vector<char*> envp;
            for (auto& entry : environment)
                envp.push_back (entry.data());
            envp.push_back (nullptr);

            auto path = app.getFullPathName().toStdString();
            char* argv[] { path.data(), nullptr };

            if (posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
                pid = -1;
        }

        ~StandaloneRun()
        {
            if (pid > 0 && ! exited)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        /** The program's own main window (found by its process, so other programs' windows are never touched). */
        juce::String findWindow()
        {
            const auto windows = runTool ({ "xdotool", "search", "--all", "--pid", juce::String (pid),
                                            "--name", "^Veltrane Siren$" });
            return juce::StringArray::fromLines (windows.trim())[0];
        }

        juce::String waitForWindow()
        {
            // Generous: under the sanitizers on a loaded machine start-up can take tens of seconds.
            for (int i = 0; i < 1200 && pid > 0; ++i)
            {
                if (const auto window = findWindow(); window.isNotEmpty())
                    return window;

                if (hasExited())
                    return {};

                juce::Thread::sleep (100);
            }

            return {};
        }

        /** Closes the window through the window manager and waits for the program to quit; its exit status. */
        int closeAndWait (juce::String window)
        {
            for (int i = 0; i < 1200; ++i)
            {
                // Asked again now and then, of the window as it is now: on a busy machine the
                // window manager may not have taken the window over yet, and the framework may
                // have replaced the native window it first showed.
                if (i % 30 == 0)
                {
                    if (i > 0)
                        if (const auto current = findWindow(); current.isNotEmpty())
                            window = current;

                    runTool ({ "wmctrl", "-i", "-c", window });
                }

                if (hasExited())
                    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

                juce::Thread::sleep (100);
            }

            return -1;
        }

        pid_t pid = -1;

    private:
        bool hasExited()
        {
            if (! exited && pid > 0 && waitpid (pid, &status, WNOHANG) == pid)
                exited = true;

            return exited;
        }

        bool exited = false;
        int status = 0;
    };

    juce::File settingsFileIn (const juce::File& home)
    {
        return home.getChildFile (".config").getChildFile ("Veltrane Siren.settings");
    }

    juce::MemoryBlock storedState (const juce::File& home)
    {
        juce::PropertiesFile settings (settingsFileIn (home), {});
        juce::MemoryBlock state;
        state.fromBase64Encoding (settings.getValue ("filterState"));
        return state;
    }

    void storeState (const juce::File& home, const juce::MemoryBlock& state)
    {
        juce::PropertiesFile settings (settingsFileIn (home), {});
        settings.setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    void runOnce (const juce::File& app, const juce::File& home)
    {
        StandaloneRun run (app, home);
        ASSERT_GT (run.pid, 0) << "could not start " << app.getFullPathName();

        const auto window = run.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty()) << "no window appeared";

        juce::Thread::sleep (500);
        EXPECT_EQ (run.closeAndWait (window), 0) << "the program did not quit cleanly";
    }
}

// The standalone program keeps the session in the framework's settings file: what a user changed
// in one run is there again in the next, and survives being saved again.
TEST (StandaloneSettings, AChangedSessionSurvivesRestarts)
{
    const auto app = findStandalone();
    if (! app.existsAsFile())
        GTEST_SKIP() << "the standalone program is not built";
    if (std::getenv ("DISPLAY") == nullptr || ! toolExists ("xdotool") || ! toolExists ("wmctrl"))
        GTEST_SKIP() << "needs an X display with xdotool and wmctrl (run under scripts/with-display.sh)";

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("veltrane-standalone-home", "", false);
    ASSERT_TRUE (home.createDirectory());
    const auto removeHome = [&home] { home.deleteRecursively(); };
    struct Cleanup { std::function<void()> f; ~Cleanup() { f(); } } cleanup { removeHome };

    // First run from nothing: the program writes its session when it closes.
    runOnce (app, home);
    ASSERT_TRUE (settingsFileIn (home).existsAsFile());
    const auto first = storedState (home);
    ASSERT_NE (juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize()), nullptr);

    // What the user changed during that run: the echo time, a learned controller and a slot.
    {
        KlaxmoorAudioProcessor changed;
        changed.setStateInformation (first.getData(), (int) first.getSize());
        auto* echoTime = changed.parameters.getParameter ("echoTime");
        echoTime->setValueNotifyingHost (echoTime->convertTo0to1 (1234.0f));
        changed.learnRegistry.readXml (*juce::parseXML (R"(<S><MidiMappings><Map cc="74" ch="4" param="dr1Tone" mode="-1"/></MidiMappings></S>)"));
        SirenSlot slot;
        slot.valid = true;
        slot.tvPitch = 790.0f;
        changed.slotBank.assignSlot (3, slot);

        juce::MemoryBlock state;
        changed.getStateInformation (state);
        storeState (home, state);
    }

    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE ("restart " + std::to_string (restart + 1));
        runOnce (app, home);

        const auto state = storedState (home);
        KlaxmoorAudioProcessor reloaded;
        reloaded.setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_NEAR ((float) reloaded.tapeDelay.delayMs, 1234.0f, 0.05f);
        EXPECT_NEAR (reloaded.parameters.getRawParameterValue ("echoTime")->load(), 1234.0f, 0.05f);
        EXPECT_EQ (reloaded.learnRegistry.mappingLabel ("dr1Tone"), "CC74");
        EXPECT_TRUE (reloaded.slotBank.isInUse());
        EXPECT_EQ (reloaded.slotBank.getSlot (3).tvPitch, 790.0f);
    }
}

// A session saved at 125 % opens on a screen too small for it at the size that fits, and the
// program still saves 125 %: back on a big screen the player's size returns.
TEST (StandaloneSettings, TheStoredInterfaceSizeSurvivesASmallScreen)
{
    const auto app = findStandalone();
    if (! app.existsAsFile())
        GTEST_SKIP() << "the standalone program is not built";
    if (std::getenv ("DISPLAY") == nullptr || ! toolExists ("xdotool") || ! toolExists ("wmctrl"))
        GTEST_SKIP() << "needs an X display with xdotool and wmctrl (run under scripts/with-display.sh)";

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr || display->userArea.getWidth() - 16 >= juce::roundToInt (1524 * 1.25f))
        GTEST_SKIP() << "needs a screen too narrow for 125 % (the test display is 1920x1080)";

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("veltrane-standalone-home", "", false);
    ASSERT_TRUE (home.createDirectory());
    const auto removeHome = [&home] { home.deleteRecursively(); };
    struct Cleanup { std::function<void()> f; ~Cleanup() { f(); } } cleanup { removeHome };

    {
        KlaxmoorAudioProcessor saved;
        saved.uiScale = 1.25f;
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        settingsFileIn (home).getParentDirectory().createDirectory();
        storeState (home, state);
    }

    runOnce (app, home);

    const auto state = storedState (home);
    KlaxmoorAudioProcessor reloaded;
    reloaded.uiScale = 0.6f;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reloaded.uiScale.load(), 1.25f);
}
