#include "panels/effects/StripHelpers.h"

#include "ui/DrawingHelpers.h"

#include <cmath>

float readStripLevel (const std::function<float()>& getLevel)
{
    const float level = getLevel ? getLevel() : 0.0f;
    return std::isfinite (level) ? level : 0.0f;
}

int stripLevelSegments (float level) noexcept
{
    if (! std::isfinite (level))
        return 0;

    return juce::roundToInt (juce::jmin (1.0f, juce::jmax (0.0f, 2.5f * level)) * 12.0f);
}

void drawStripLevelBar (juce::Graphics& g, int width, int height, int litSegments, double nowMs)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (juce::Colour (0xff030403));
    g.fillRoundedRectangle (w - 168.0f, h / 2.0f - 2.5f, 112.0f, 5.0f, 2.0f);

    const auto pulse = (float) (0.7 + 0.3 * std::sin (0.008 * nowMs));

    for (int i = 0; i < 12; ++i)
    {
        const float f = (float) i / 12.0f;
        const auto rgb = f > 0.88f ? juce::Colour (0xd0, 0x60, 0x28)
                       : f > 0.72f ? juce::Colour (0xcc, 0x90, 0x20)
                                   : juce::Colour (0x3c, 0xb4, 0x3c);
        const float alpha = i < litSegments ? pulse : 0.25f;

        g.setColour (rgb.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
        g.fillRoundedRectangle (w - 167.0f + 9.0f * (float) i, h / 2.0f - 1.5f, 7.0f, 3.0f, 0.8f);
    }
}

void drawStripSummary (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setFont (monospacedFont (12.0f));
    g.setColour (juce::Colour (0xd9e8dcc8));
    g.drawText (text, area, juce::Justification::centred, true);
}

void drawStripMeterCaption (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    auto font = monospacedFont (7.5f, juce::Font::bold);
    font.setExtraKerningFactor (0.14f);
    g.setFont (font);
    g.setColour (colour);
    g.drawText ("OUTPUT", area, juce::Justification::centred, false);
}

void drawStripInputFilterCaption (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setFont (monospacedFont (10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xbfaaaaaa));
    g.drawText ("INPUT FILTER", area, juce::Justification::centredRight, true);
}

int summaryNumber (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;

    // Settings are small; the limit only keeps a stray value inside an int.
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
}

juce::String summarySeparator()
{
    return juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\xa2  "));
}

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
