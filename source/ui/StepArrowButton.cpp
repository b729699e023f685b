/*
 * A button with no text that paints the look-and-feel background and then a triangle. The triangle
 * points down when direction is 1 and up for any other value.
 */
#include "ui/StepArrowButton.h"

namespace vlx
{
    StepArrowButton::StepArrowButton (int directionToUse)
        : juce::TextButton (juce::String()), direction (directionToUse)
    {
    }

    juce::Path StepArrowButton::arrowPath (int dir, float w, float h)
    {
        // The triangle covers the middle 40 % of the width and 26 % of the height; for a 20 by 20
        // button it spans x 6 to 14 and y 7.4 to 12.6.
        const auto left = 0.3f * w, right = left + juce::jmax (0.0f, 0.4f * w), middle = 0.5f * w;
        const auto top = 0.37f * h, bottom = top + juce::jmax (0.0f, 0.26f * h);

        juce::Path arrow;

        if (dir == 1)
            arrow.addTriangle (left, top, right, top, middle, bottom);
        else
            arrow.addTriangle (left, bottom, right, bottom, middle, top);

        return arrow;
    }

    void StepArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

        // A button whose ID is "preset_screen" gets a grey arrow and every other button a green
        // one, drawn at alpha 191 unless highlighted.
        const auto base = juce::Colour (getComponentID() == "preset_screen" ? 0xffaaaaaa : 0xff33dd77);
        g.setColour (base.withAlpha ((juce::uint8) (highlighted ? 255 : 191)));
        g.fillPath (arrowPath (direction, (float) getWidth(), (float) getHeight()));
    }
}
