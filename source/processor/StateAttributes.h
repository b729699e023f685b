#pragma once

#include <juce_core/juce_core.h>

/**
    Reads numbers from session and mapping attributes defensively: every value from a stored
    state may be damaged or hostile, so nothing here overflows, and non-finite floats never get
    through.
*/
struct StateAttributes
{
    /** The attribute as a float; a missing, non-finite or out-of-float-range value gives `fallback`. */
    static float readFloat (const juce::XmlElement& element, const char* name, float fallback);

    /** Like `readFloat`, then clamped to lo..hi. */
    static float readClamped (const juce::XmlElement& element, const char* name, float fallback, float lo, float hi);

    /**
        The attribute as an integer, parsed like the framework does (leading digits, text reads as 0)
        but saturating at the int range instead of overflowing; `fallback` when missing.
    */
    static int readInt (const juce::XmlElement& element, const char* name, int fallback);

    /** The attribute as a bool (framework rules: "1", "true", "yes" ...); `fallback` when missing. */
    static bool readBool (const juce::XmlElement& element, const char* name, bool fallback);

    /** The attribute as a plain decimal integer; false when it is missing or anything else. */
    static bool readStrictInt (const juce::XmlElement& element, const char* name, int& result);

    /** A float clamped to lo..hi, with `fallback` for a non-finite value. */
    static float sanitise (float value, float fallback, float lo, float hi) noexcept;
};
