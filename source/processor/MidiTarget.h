#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/** A control that learned MIDI can drive: values are normalised to 0..1 in both directions. */
struct MidiTarget
{
    juce::String displayName;
    std::function<void (float)> setter;
    std::function<float()> getter;
    bool isToggle = false;     // flips on each press when the mapping's mode is automatic
    bool isMomentary = false;  // follows press and release when the mapping's mode is automatic
};
