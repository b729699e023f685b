#pragma once

#include <juce_core/juce_core.h>
#include <memory>

class SirenEngine;

/**
    What a SirenPreset file holds and how it reaches the siren engine: the stored engine-two
    settings, `volume`, `decay` and the two send levels (no engine-one voice values, no engine
    choice). Every number read is checked to be finite (a non-finite one counts as missing and
    takes its default) and clamped to its range before it reaches the engine; the integer
    settings the engine only stores (`modDestFlags`, `mode`, `lfoWave`) are kept as read,
    saturated to the int range.
*/
struct SirenPresetFile
{
    /** The send levels a file asks for, 0..1; the panel hands them to its send callbacks. */
    struct Sends
    {
        float delay = 0.0f, reverb = 0.0f;
    };

    /** The file's element: 21 attributes in file order from the engine and the two send levels. */
    static std::unique_ptr<juce::XmlElement> fromEngine (const SirenEngine& siren, float delaySend, float reverbSend);

    /** The menu's quick load: every stored setting of the file into the engine, in file-reading
        order (a missing `mode` keeps the engine's); returns the sends. */
    static Sends applyAll (SirenEngine& siren, const juce::XmlElement& element);

    /** The load dialog's reading: sweep, tone, tremolo, glide, destinations and waveform only;
        decay, volume, mode, sub, sweep shape and vibrato stay as they are. Returns the sends. */
    static Sends applyFromDialog (SirenEngine& siren, const juce::XmlElement& element);
};
