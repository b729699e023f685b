/*
 * Draws a preset strip's dark rounded background with its outline and, when asked, a status bar in
 * a colour from presetStatusBarColour, plus the "-" or "+" collapse glyph. Both draw calls read
 * one PresetScreenInfo and work in the panel's own coordinates.
 */
#include "ui/PresetScreen.h"

namespace
{
    juce::uint8 towardsWhite (juce::uint8 c)
    {
        // Moves a channel a fifth of the way to 255, truncating: 0 becomes 51 and 200 becomes 211
        // (255 - 55 * 0.8 = 211).
        return (juce::uint8) (int) (255.0f - (255.0f - (float) c) * 0.8f);
    }
}

juce::Colour presetStatusBarColour (juce::Colour colour, bool active)
{
    if (active)
        return juce::Colour (towardsWhite (colour.getRed()), towardsWhite (colour.getGreen()),
                             towardsWhite (colour.getBlue()), colour.getAlpha());

    return colour.withAlpha ((juce::uint8) 153);
}

void drawPresetScreen (juce::Graphics& g, juce::Component& panel, const PresetScreenInfo& info)
{
    const auto w = (float) panel.getWidth(), h = (float) panel.getHeight();

    // Panels under 4 px in either direction get nothing, since the 6 px corners would not fit.
    if (w < 4.0f || h < 4.0f)
        return;

    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (juce::Colour (0xff3a3028));
    // The half-pixel inset puts the 1 px outline on pixel centres, so it fills exactly one row or
    // column of pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);

    if (info.showBar && h > 16.0f)
    {
        g.setColour (presetStatusBarColour (info.colour, info.active));
        // The bar is inset 4 px top and bottom, so the h > 16 check keeps it more than 8 px tall.
        g.fillRoundedRectangle (1.0f, 4.0f, 3.0f, juce::jmax (h - 8.0f, 1.0f), 1.5f);
    }
}

void drawCollapseToggle (juce::Graphics& g, juce::Component& panel, const PresetScreenInfo& info)
{
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xffaaaaaa));

    // Expanded, the glyph sits near the top; collapsed, it is centred, so a 40 px panel gives y =
    // 10.
    const int y = info.expanded ? 6 : (panel.getHeight() - 20) / 2;
    g.drawText (info.expanded ? "-" : "+", panel.getWidth() - 28, y, 20, 20, juce::Justification::centred, true);
}
