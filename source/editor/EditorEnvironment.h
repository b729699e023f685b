#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <optional>

/**
    What the editor asks of the desktop and the MIDI system: the main display's user area, the state
    of a key and of the modifier keys, whether its window has keyboard focus, and the MIDI inputs
    present. Tests replace the answers with a ScopedOverride or ScopedMidiInputs, so fitting, keys,
    focus and input enabling can be checked without a screen, a keyboard or MIDI hardware.
*/
class EditorEnvironment
{
public:
    using UserAreaSource = std::function<std::optional<juce::Rectangle<int>>()>;
    using KeySource = std::function<bool (int keyCode)>;
    using FocusSource = std::function<bool (const juce::Component& editor)>;
    using ModifierSource = std::function<juce::ModifierKeys()>;

    /** The main display's user area; none without a display. */
    static std::optional<juce::Rectangle<int>> mainDisplayUserArea();

    /** True while the key is held (only keys sent to this process's own windows are seen). */
    static bool isKeyDown (int keyCode);

    /** The modifier keys as last reported to this process's windows. */
    static juce::ModifierKeys currentModifiers();

    /** True while the editor's window is the active one with the keyboard. */
    static bool windowHasFocus (const juce::Component& editor);

    /** The MIDI input devices present now. */
    static juce::Array<juce::MidiDeviceInfo> midiInputs();

    /** Switches a MIDI input on in a device manager. */
    static void enableMidiInput (juce::AudioDeviceManager&, const juce::String& identifier);

    /** True for the first call of this run of the program, false ever after: the first window
        opening of a run is the one that may set the program up for the player. */
    static bool claimFirstOpeningOfRun();

    /** Replaces the answers for its lifetime; an empty function keeps the real one. */
    class ScopedOverride
    {
    public:
        ScopedOverride (UserAreaSource userArea, KeySource keys = {}, FocusSource focus = {},
                        ModifierSource modifiers = {});
        ~ScopedOverride();

    private:
        UserAreaSource previousUserArea;
        KeySource previousKeys;
        FocusSource previousFocus;
        ModifierSource previousModifiers;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

    /** A MIDI system with the given inputs, for a new run of the program (no window opened yet),
        recording the inputs enabled instead of opening devices. */
    class ScopedMidiInputs
    {
    public:
        explicit ScopedMidiInputs (juce::Array<juce::MidiDeviceInfo> devices);
        ~ScopedMidiInputs();

        /** Starts another run, as a restart of the program does. */
        void restart();

        /** Identifiers of the inputs enabled, in order. */
        juce::StringArray enabled;

    private:
        friend class EditorEnvironment;
        juce::Array<juce::MidiDeviceInfo> devices;
        ScopedMidiInputs* previousOverride;
        bool previousRunOpened;

        JUCE_DECLARE_NON_COPYABLE (ScopedMidiInputs)
    };
};
