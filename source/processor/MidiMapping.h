#pragma once

#include <juce_core/juce_core.h>

/** One learned binding of a MIDI controller or note to a target. */
struct MidiMapping
{
    /** How a mapping acts; any value outside these acts as continuous. */
    enum Mode
    {
        automatic = -1,  // chosen from the target's toggle and momentary flags
        toggle = 0,
        momentary = 1,
        continuous = 2,
        trigger = 3
    };

    int channel = -1;        // 0..15, or -1 for any channel
    int number = -1;         // controller 0..127, or 128 + note number
    juce::String targetKey;
    int mode = automatic;
    bool seen = false;       // an event has reached the mapping since it was created or loaded
    bool lastOn = false;     // the last event was "on"

    /** Key of the mapping for a channel (-1..15) and number (0..255) in the registry's map. */
    static int keyFor (int channel, int number) noexcept { return (channel + 1) * 256 + number; }

    /** "CC7" for controller 7, "N60" for note 60. */
    static juce::String labelFor (int number);

    /** True when the channel and number can be stored without colliding with another key. */
    static bool isStorable (int channel, int number) noexcept;
};
