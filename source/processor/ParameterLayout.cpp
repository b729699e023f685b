/*
 * Declares the processor's seventeen host parameters: eleven continuous floats, some on skewed
 * ranges, followed by six boolean triggers that start off. Small helpers build each one and stamp
 * the same parameter version onto every ID.
 */
#include "processor/ParameterLayout.h"

namespace
{
    // No parameter has changed meaning since the first release.
    constexpr int parameterVersion = 1;

    /** A continuous range whose `centre` sits at the middle of the normalised range. */
    juce::NormalisableRange<float> rangeCentredOn (float minimum, float maximum, float centre)
    {
        // setSkewForCentre bends the mapping so a normalised 0.5 lands on `centre`. Example: echo
        // time over 10..2000 with centre 375 puts 375 at the middle of the host's slider.
        juce::NormalisableRange<float> range (minimum, maximum);
        range.setSkewForCentre (centre);
        return range;
    }

    std::unique_ptr<juce::RangedAudioParameter> floatParameter (const char* id, const char* name,
                                                                juce::NormalisableRange<float> range,
                                                                float defaultValue)
    {
        // Every parameter carries the same version from parameterVersion in its ID.
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion },
                                                            name, range, defaultValue);
    }

    std::unique_ptr<juce::RangedAudioParameter> linearParameter (const char* id, const char* name,
                                                                 float minimum, float maximum, float defaultValue)
    {
        // A plain linear range with no skew and no step.
        return floatParameter (id, name, { minimum, maximum }, defaultValue);
    }

    std::unique_ptr<juce::RangedAudioParameter> triggerParameter (const char* id, const char* name)
    {
        // Triggers are booleans starting at false, with no range of their own.
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersion }, name, false);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The first eleven IDs here appear in the same order in buildParameterBindings, whose bindings
    // are described as being in host order.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Host order matters: automation lanes and saved host projects refer to these positions.
    layout.add (linearParameter ("dlySend", "Siren Delay Send", 0.0f, 1.0f, 1.0f),
                linearParameter ("rvbSend", "Siren Reverb Send", 0.0f, 1.0f, 0.75f),
                linearParameter ("sirenVol", "Siren Volume", 0.0f, 1.0f, 0.7f),
                floatParameter ("dr1Pitch", "Siren Frequency", rangeCentredOn (40.0f, 2200.0f, 400.0f), 250.0f),
                floatParameter ("dr1Speed", "Siren Speed", rangeCentredOn (0.03f, 30.0f, 2.0f), 1.23f),
                linearParameter ("dr1Depth", "Siren Depth", 0.0f, 44.0f, 17.5f),
                floatParameter ("echoTime", "Echo Time", rangeCentredOn (10.0f, 2000.0f, 375.0f), 375.0f),
                linearParameter ("echoFb", "Echo Feedback", 0.0f, 1.15f, 0.31f),
                linearParameter ("echoWet", "Echo Wet", 0.0f, 1.0f, 1.0f),
                linearParameter ("spDecay", "Spring Decay", 0.0f, 1.0f, 0.5f),
                linearParameter ("spMix", "Spring Mix", 0.0f, 1.0f, 0.33f),
                triggerParameter ("gate", "Trigger"),
                triggerParameter ("wailFast", "Wail Fast"),
                triggerParameter ("wailSlow", "Wail Slow"),
                triggerParameter ("riseHold", "Rise"),
                triggerParameter ("diveHold", "Dive"),
                triggerParameter ("crash", "Crash"));

    return layout;
}
