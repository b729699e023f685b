/*
 * Reads numbers from XML attributes and falls back or clamps instead of failing. Floats are parsed
 * as doubles and rejected when they are non-finite or beyond the float range. Loose integers are
 * parsed digit by digit with saturation, and strict integers accept only short, unsigned decimal
 * text. `readClamped` and `sanitise` add a lo..hi clamp on top of these rules.
 */
#include "processor/StateAttributes.h"

#include <cmath>
#include <limits>

float StateAttributes::readFloat (const juce::XmlElement& element, const char* name, float fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    // Example: "1e400" parses to infinity and "3.5e38" is finite as a double but above the float
    // maximum, so both return `fallback`.
    const double value = element.getStringAttribute (name).getDoubleValue();

    // The text parser accepts "nan", "inf" and "1e400"; a double beyond the float range would
    // also turn into infinity on conversion.
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return fallback;

    return (float) value;
}

float StateAttributes::readClamped (const juce::XmlElement& element, const char* name, float fallback, float lo, float hi)
{
    // The clamp applies after `readFloat`, so a missing attribute gives `fallback` clamped to
    // lo..hi.
    return juce::jlimit (lo, hi, readFloat (element, name, fallback));
}

int StateAttributes::readInt (const juce::XmlElement& element, const char* name, int fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    // Leading whitespace is skipped before the optional sign.
    auto p = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();

    bool negative = false;
    // Only one sign character is consumed; a second sign stops the digit loop at once, giving 0.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // The limit is INT_MAX + 1, so "-2147483648" negates exactly to INT_MIN, and because the
    // magnitude is capped at the limit, `magnitude * 10` stays far inside int64.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    // The loop stops at the first non-digit: "12abc" gives 12, and "abc" gives 0.
    while (p.isDigit())
    {
        magnitude = juce::jmin (limit, magnitude * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    }

    const auto value = negative ? -magnitude : magnitude;
    // Example: "99999999999" stops at a magnitude of 2147483648, which is clamped to 2147483647;
    // with a minus sign it gives INT_MIN.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

bool StateAttributes::readBool (const juce::XmlElement& element, const char* name, bool fallback)
{
    return element.getBoolAttribute (name, fallback);
}

bool StateAttributes::readStrictInt (const juce::XmlElement& element, const char* name, int& result)
{
    if (! element.hasAttribute (name))
        return false;

    const auto text = element.getStringAttribute (name).trim();

    // At most nine digits keeps the value below 10^9, so `getIntValue` cannot overflow; signs,
    // inner spaces and decimal points are rejected.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return false;

    result = text.getIntValue();
    return true;
}

float StateAttributes::sanitise (float value, float fallback, float lo, float hi) noexcept
{
    // A non-finite value is replaced by `fallback` before the clamp, so a fallback outside lo..hi
    // is clamped as well.
    return juce::jlimit (lo, hi, std::isfinite (value) ? value : fallback);
}
