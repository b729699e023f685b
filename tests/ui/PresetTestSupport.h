#pragma once

#include "ui/PresetFormat.h"
#include "ui/PresetMenu.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/** Preset menus, files and prompts as a test sees them. */
namespace PresetTestSupport
{
    /**
        The menu as lines: "1 Save Preset...", "---" for a separator, "# Saved Presets" for a
        header, "> Factory Presets" for a sub-menu followed by its items indented by two spaces,
        " *" after a ticked item and " (disabled)" after a disabled one.
    */
    std::vector<std::string> describe (const juce::PopupMenu& menu);

    /** Every item id of the menu and its sub-menus. */
    std::vector<int> allItemIds (const juce::PopupMenu& menu);

    /** HOME pointed at `folder` (which holds the presets folder) for as long as it lives. */
    struct ScopedHome
    {
        explicit ScopedHome (const juce::File& folder);
        ~ScopedHome();

        juce::String previous;
        bool hadHome = false;
    };

    /** A file in the presets folder (created when missing) holding `text`. */
    juce::File presetFile (const juce::String& fileName, const juce::String& text);

    /** A preset file of the format, `name` plus its extension, whose root element holds `attributes`. */
    juce::File presetFile (const PresetFormat& format, const juce::String& name, const juce::String& attributes);

    /** Loads a preset file into a strip as the user would: picked from the strip's menu (which
        must list it), or through its load dialog. */
    template <typename Strip>
    void loadPreset (Strip& strip, const PresetFormat& format, const juce::File& file, bool fromMenu)
    {
        if (! fromMenu)
        {
            strip.readPresetFile (file);
            return;
        }

        const auto files = PresetMenu::listFiles (format);
        const int index = files.indexOf (file);
        EXPECT_GE (index, 0) << "the menu lists " << file.getFullPathName();
        strip.handlePresetMenu (format.loadId (index), files);
    }

    /** A named pipe at `fifo`, which must never be opened, plus a guard that releases every reader
        that opens it within a few milliseconds (and says so in `hadToUnblock`), so a fault fails
        the test instead of hanging it. A pipe that cannot be made fails the test. */
    struct FifoGuard
    {
        explicit FifoGuard (const juce::File& fifo);
        ~FifoGuard();

        juce::String path;
        std::atomic<bool> finished { false }, hadToUnblock { false };
        std::thread watchdog;
    };

    /** A symbolic link at `link` to `target` (never touching the target). */
    bool makeLink (const juce::File& link, const juce::String& target);

    /** The first component of the type inside `parent`, depth first, that `matches` (any when empty). */
    template <typename Type>
    Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches = {})
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Type*> (child); found != nullptr && (! matches || matches (*found)))
                return found;

            if (auto* deeper = findChild<Type> (*child, matches))
                return deeper;
        }

        return nullptr;
    }

    /** In the pop-up menu open now, goes down `downPresses` times and presses return, as a user
        picks an item with the keys (5 reaches the first saved file of a preset menu). The menu's
        answer arrives once messages run. False when no menu is open. */
    bool pickInOpenMenu (int downPresses);

    /** The framework's own file dialog (the one it shows in-process), while one is open. */
    juce::FileChooserDialogBox* openFileDialog();

    /** Runs the message loop until `done` holds or about two seconds have passed. */
    bool pumpUntil (const std::function<bool()>& done);

    /** Runs the message loop for a short while. */
    void pump();

    /** The alert box the user would see now, if one is open. */
    juce::AlertWindow* openAlert();

    /** Records the alert boxes opened while it is the default look-and-feel. */
    struct AlertRecorder : juce::LookAndFeel_V4
    {
        AlertRecorder();
        ~AlertRecorder() override;

        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2,
                                              const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent) override;

        struct Alert
        {
            juce::String title, message, button1, button2;
            juce::MessageBoxIconType icon;
        };

        std::vector<Alert> alerts;

    private:
        juce::LookAndFeel* previousDefault = nullptr;
    };

    /**
        For a test that opens windows: false, and the test should skip, without the X server the
        test command provides. Until `endScreenTest` the leak checker is paused: the X libraries keep
        per-connection allocations it cannot attribute.
    */
    bool beginScreenTest();
    void endScreenTest();

    /** A strip's preset fixture for tests that open alert boxes: skipped without a display, with
        the boxes recorded and any left open closed at the end. */
    template <typename Fixture>
    struct OnScreen : Fixture
    {
        void SetUp() override
        {
            if (! beginScreenTest())
                GTEST_SKIP() << "needs a display (the test command runs one)";

            Fixture::SetUp();
            recorder = std::make_unique<AlertRecorder>();
        }

        void TearDown() override
        {
            endScreenTest();
            recorder.reset();

            if (this->lookAndFeel != nullptr)
                Fixture::TearDown();
        }

        std::unique_ptr<AlertRecorder> recorder;
    };

    /** Runs `write` while no file may grow beyond `maxBytes`, as on a disk that is full. */
    void withFileSizeLimit (long maxBytes, const std::function<void()>& write);

    /** Clicks a button of the open alert box and waits until the box has closed and answered. */
    void answerAlert (const char* button);

    /** Closes an alert box a test left open. */
    void closeAlerts();

    /** Renders forty blocks of stereo noise through `process`, which fills `out` from `noise`;
        true when every sample that comes out is a number. */
    bool rendersFiniteFromNoise (const std::function<void (const juce::AudioBuffer<float>& noise,
                                                           juce::AudioBuffer<float>& out)>& process);
}
