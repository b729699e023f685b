#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <optional>

/** One note division the delay's echo time can be locked to, as a fraction of a whole note (four beats). */
struct DelayDivision
{
    const char* text;
    float fraction;

    static constexpr int numDivisions = 19;

    /** The divisions in menu order: id n (1..19) is row n - 1. */
    static const std::array<DelayDivision, numDivisions>& table() noexcept;

    /** The row for a division id, clamped into the table. */
    static const DelayDivision& forId (int id) noexcept;

    /** The id of the division a text names, as "1/4", "1/8 D" or "1/16 T" with any case and
        spacing; nothing for any other text, numbers included. */
    static std::optional<int> idForText (const juce::String& text);

    /** Echo time in milliseconds of this division at a tempo. */
    double millisecondsAt (double bpm) const noexcept;
};
