/*
 * Answers the editor's questions about the desktop, the keys, focus and the MIDI inputs, first
 * from an override function held in file-scope state and otherwise from the framework.
 * ScopedOverride saves the four override functions when it is made, installs only the non-empty
 * ones it is given, and puts the saved ones back when it ends, so overrides nest when they end in
 * reverse order. ScopedMidiInputs points the MIDI queries at itself and clears the once-per-run
 * flag, and restores both when it ends. None of this state is locked.
 */
#include "editor/EditorEnvironment.h"

#include <utility>

namespace
{
    // Message thread only, like everything that asks.
    EditorEnvironment::UserAreaSource userAreaOverride;
    EditorEnvironment::KeySource keyOverride;
    EditorEnvironment::FocusSource focusOverride;
    EditorEnvironment::ModifierSource modifierOverride;
    // Points at the innermost live ScopedMidiInputs; nullptr lets the real MIDI system answer.
    EditorEnvironment::ScopedMidiInputs* midiOverride = nullptr;
    // Set by the first claimFirstOpeningOfRun and cleared again only by a ScopedMidiInputs, on
    // construction or restart.
    bool windowOpenedThisRun = false;
}

std::optional<juce::Rectangle<int>> EditorEnvironment::mainDisplayUserArea()
{
    if (userAreaOverride)
        return userAreaOverride();

    // Without an X display there is no primary display at all.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return std::nullopt;
}

bool EditorEnvironment::isKeyDown (int keyCode)
{
    if (keyOverride)
        return keyOverride (keyCode);

    return juce::KeyPress::isKeyCurrentlyDown (keyCode);
}

juce::ModifierKeys EditorEnvironment::currentModifiers()
{
    if (modifierOverride)
        return modifierOverride();

    return juce::ModifierKeys::currentModifiers;
}

bool EditorEnvironment::windowHasFocus (const juce::Component& editor)
{
    if (focusOverride)
        return focusOverride (editor);

    // Asked on every tick: the framework's own focus is known here, while asking the display
    // server about the window is a round trip to it.
    if (auto* peer = editor.getPeer())
        return editor.hasKeyboardFocus (true) || peer->isFocused();

    return false;
}

juce::Array<juce::MidiDeviceInfo> EditorEnvironment::midiInputs()
{
    if (midiOverride != nullptr)
        return midiOverride->devices;

    return juce::MidiInput::getAvailableDevices();
}

void EditorEnvironment::enableMidiInput (juce::AudioDeviceManager& deviceManager, const juce::String& identifier)
{
    if (midiOverride != nullptr)
    {
        midiOverride->enabled.add (identifier);
        return;
    }

    deviceManager.setMidiInputDeviceEnabled (identifier, true);
}

bool EditorEnvironment::claimFirstOpeningOfRun()
{
    // std::exchange sets the flag and returns its old value, so the first call gives true and
    // every later call gives false until a ScopedMidiInputs clears it.
    return ! std::exchange (windowOpenedThisRun, true);
}

EditorEnvironment::ScopedOverride::ScopedOverride (UserAreaSource userArea, KeySource keys, FocusSource focus,
                                                   ModifierSource modifiers)
    : previousUserArea (userAreaOverride), previousKeys (keyOverride), previousFocus (focusOverride),
      previousModifiers (modifierOverride)
{
    // An empty function leaves the current answer in place, which may itself be an outer override.
    if (userArea)  userAreaOverride = std::move (userArea);
    if (keys)      keyOverride = std::move (keys);
    if (focus)     focusOverride = std::move (focus);
    if (modifiers) modifierOverride = std::move (modifiers);
}

EditorEnvironment::ScopedOverride::~ScopedOverride()
{
    // Moving the saved functions back restores whatever was installed before this override, an
    // outer override included.
    userAreaOverride = std::move (previousUserArea);
    keyOverride = std::move (previousKeys);
    focusOverride = std::move (previousFocus);
    modifierOverride = std::move (previousModifiers);
}

EditorEnvironment::ScopedMidiInputs::ScopedMidiInputs (juce::Array<juce::MidiDeviceInfo> devicesToList)
    : devices (std::move (devicesToList)), previousOverride (midiOverride), previousRunOpened (windowOpenedThisRun)
{
    // From here on midiInputs lists `devices`, and enableMidiInput appends to `enabled` instead of
    // touching a device manager.
    midiOverride = this;
    windowOpenedThisRun = false;
}

EditorEnvironment::ScopedMidiInputs::~ScopedMidiInputs()
{
    midiOverride = previousOverride;
    // The flag goes back to its value from before this object, so a test run cannot mark the real
    // run as opened.
    windowOpenedThisRun = previousRunOpened;
}

void EditorEnvironment::ScopedMidiInputs::restart()
{
    // The next claimFirstOpeningOfRun answers true again, as for a freshly started program.
    windowOpenedThisRun = false;
}
