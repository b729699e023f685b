#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The geometry the delay and reverb strips share: the top row (ON, preset screen, step arrows),
    the second row, the top of the knob row and the output meter column at the right. Integer
    pixels; divisions truncate and no size goes below zero.
*/
struct StripLayout
{
    /** `maxOnWidth`: the ON button's widest size; `areaReserve`: pixels the knob area gives up
        beside the meter. Meaningful for strips of at least 20 x 20. */
    StripLayout (int width, int height, int maxOnWidth, int areaReserve) noexcept;

    juce::Rectangle<int> on, presetScreen, previous, next;

    int rowH = 0;         // top row height
    int y2 = 0, r2 = 0;   // second row top and height
    int top = 0;          // knob row top
    int rest = 0;         // height left below the knob row's top
    int meterX = 0;       // left edge of the meter column
    int area = 0;         // width left for the knobs

    /** Where "OUTPUT" is written above the meter. */
    juce::Rectangle<int> outputCaption() const noexcept;

    /** The meter below its caption, as tall as the knobs. */
    juce::Rectangle<int> meter (int knobHeight) const noexcept;

    /** A knob's size: its column width less a margin, at most 66 and at least 20. */
    int knobWidth (int columnWidth) const noexcept;

    /** A rectangle whose negative sizes become 0. */
    static juce::Rectangle<int> box (int x, int y, int w, int h) noexcept;

    /** Whether a press lands on the 24 x 26 expand toggle at the right edge. */
    static bool isInExpandZone (juce::Point<int> p, int width, int height, bool expanded) noexcept;
};
