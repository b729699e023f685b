#pragma once

#include "ui/PresetFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <string>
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

    /** A file in the presets folder (created when missing) holding `text`. */
    juce::File presetFile (const juce::String& fileName, const juce::String& text);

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

    /** True when the X server the test command provides is there (windows need it). */
    bool screenAvailable();
}
