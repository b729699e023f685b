/*
 * Holds the fixed table of note divisions the delay can lock to, turns division ids 1..19 into
 * table rows, matches typed text to an id, and converts a division to milliseconds at a tempo. Ids
 * are one-based, so each lookup subtracts one before indexing.
 */
#include "panels/effects/DelayDivision.h"

const std::array<DelayDivision, DelayDivision::numDivisions>& DelayDivision::table() noexcept
{
    // D rows are dotted (half as long again), T rows triplets (two thirds).
    static const std::array<DelayDivision, numDivisions> rows { {
        { "1/1", 1.0f },         { "1/1 D", 3.0f / 2.0f },   { "1/1 T", 2.0f / 3.0f },
        { "3/4", 3.0f / 4.0f },
        { "1/2", 1.0f / 2.0f },  { "1/2 D", 3.0f / 4.0f },   { "1/2 T", 1.0f / 3.0f },
        { "1/4", 1.0f / 4.0f },  { "1/4 D", 3.0f / 8.0f },   { "1/4 T", 1.0f / 6.0f },
        { "1/8", 1.0f / 8.0f },  { "1/8 D", 3.0f / 16.0f },  { "1/8 T", 1.0f / 12.0f },
        { "1/16", 1.0f / 16.0f }, { "1/16 D", 3.0f / 32.0f }, { "1/16 T", 1.0f / 24.0f },
        { "1/32", 1.0f / 32.0f }, { "1/32 D", 3.0f / 64.0f }, { "1/32 T", 1.0f / 48.0f },
    } };

    return rows;
}

const DelayDivision& DelayDivision::forId (int id) noexcept
{
    // Out-of-range ids are clamped rather than refused: id 0 or below gives row 0 ("1/1"), and id
    // 25 gives row 18 ("1/32 T").
    return table()[(size_t) juce::jlimit (0, numDivisions - 1, id - 1)];
}

namespace
{
    juce::String compact (const juce::String& text)
    {
        // Whitespace is dropped and case folded, so "1/8 d", "1/8D" and "1/8 D" all compare equal.
        return text.removeCharacters (" \t\r\n").toUpperCase();
    }
}

std::optional<int> DelayDivision::idForText (const juce::String& text)
{
    const auto wanted = compact (text);

    for (int id = 1; id <= numDivisions; ++id)
        if (compact (forId (id).text) == wanted)
            return id;

    return std::nullopt;
}

double DelayDivision::millisecondsAt (double bpm) const noexcept
{
    // A whole note is four beats of 60000 / bpm ms. At 120 BPM, 1/8 D (3/16) gives 500 * 4 *
    // 0.1875 = 375 ms.
    return 60000.0 / bpm * 4.0 * (double) fraction;
}
