#pragma once

#include <juce_core/juce_core.h>
#include <memory>

class SpringReverb;

/**
    What a ReverbPreset file holds and how it reaches the spring. Every number read is checked to
    be finite (a non-finite one counts as missing and takes its default) and clamped to its range
    before it reaches the engine.
*/
struct ReverbPresetFile
{
    /** The six tank settings as the file stores them (TONE is 1 - damp), clamped. */
    struct TankSettings
    {
        float room = 0.75f, damp = 0.3f, wet = 0.45f, width = 0.9f, dispersion = 0.62f, dwell = 0.35f;
    };

    /** The file's element: 14 attributes in file order from the engine. */
    static std::unique_ptr<juce::XmlElement> fromEngine (const SpringReverb& reverb);

    /** The six tank settings (both the menu and the dialog read them with the same defaults). */
    static TankSettings readTank (const juce::XmlElement& element);

    /** The tank settings into the engine. */
    static void applyTank (SpringReverb& reverb, const TankSettings& settings);

    /** The load dialog's reading: the tank, the bands, ON and the output filter into the engine;
        returns the tank settings as applied. */
    static TankSettings applyAll (SpringReverb& reverb, const juce::XmlElement& element);
};
