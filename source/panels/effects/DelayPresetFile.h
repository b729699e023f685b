#pragma once

#include <juce_core/juce_core.h>
#include <memory>

class TapeDelay;

/**
    What a DelayPreset file holds and how it reaches the echo. Every number read is checked to be
    finite (a non-finite one counts as missing and takes its default) and clamped to its range
    before it reaches the engine.
*/
struct DelayPresetFile
{
    /** The strip's five knob settings and the note division, clamped. */
    struct MainSettings
    {
        float delayMs = 375.0f, feedback = 0.31f, mix = 1.0f, damp = 0.0f, output = 1.0f;
        int division = 12;
    };

    /** The file's element: 23 attributes in file order from the engine and the selected division. */
    static std::unique_ptr<juce::XmlElement> fromEngine (const TapeDelay& delay, int division);

    /** The load dialog's reading: every setting of the file into the engine, in file order, with
        the dialog's defaults; returns the main settings as applied. */
    static MainSettings applyAll (TapeDelay& delay, const juce::XmlElement& element);

    /** The menu's quick load reads only the main settings, with defaults of its own. */
    static MainSettings readMain (const juce::XmlElement& element);

    /** Time, feedback, wet, tone and output into the engine (the division is the strip's). */
    static void applyMain (TapeDelay& delay, const MainSettings& settings);
};
