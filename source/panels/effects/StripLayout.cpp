/*
 * Computes the shared strip geometry once per size. The constructor spends the height row by row
 * and the top row's width item by item, and caps each item by what is left, so on a small strip
 * later items shrink towards zero instead of overlapping. The accessors and the expand-zone test
 * read the stored fields.
 */
#include "panels/effects/StripLayout.h"

StripLayout::StripLayout (int w, int h, int maxOnWidth, int areaReserve) noexcept
{
    int left = h - 12;
    rowH = juce::jmin (26, left);
    left -= rowH;

    // The 28 pixels at the right edge stay free for the expand zone.
    const int avail = w - 12;
    // free is the width the top row may still use. At width 300 it starts at 260; ON takes at most
    // maxOnWidth (say 40), the preset screen then starts at x 56 and the arrows at x 182 and 200.
    int free = avail - juce::jmin (28, avail);
    const int onW = juce::jmin (maxOnWidth, free);
    on = box (6, 7, onW, rowH - 2);
    free -= onW;
    const int g1 = juce::jmin (4, free);
    free -= g1;

    const int g2 = juce::jmin (6, free);
    int x = 6 + onW + g1 + g2;
    free -= g2;
    const int pw = juce::jmin (120, free);
    presetScreen = box (x, 7, pw, rowH - 2);
    free -= pw;
    const int g3 = juce::jmin (6, free);
    x += pw + g3;
    free -= g3;
    const int bw = juce::jmin (18, free);
    previous = box (x, 7, bw, rowH - 2);
    free -= bw;
    next = box (x + bw, 7, juce::jmin (18, free), rowH - 2);

    const int g4 = juce::jmin (2, left);
    y2 = rowH + 6 + g4;
    left -= g4;
    r2 = juce::jmin (22, left);
    left -= r2;

    const int a = juce::jmin (14, w - 12);
    const int m = juce::jmin (52, w - 12 - a);
    // The meter column ends 14 pixels inside the right margin. At width 300, meterX is 228 and
    // area is 222 before the reserve is taken.
    meterX = w - 12 - a - m + 6;
    area = w - 12 - a - m;
    area -= juce::jmin (areaReserve, area);

    const int g5 = juce::jmin (4, left);
    rest = left - g5;
    top = y2 + r2 + g5 + 4;
}

juce::Rectangle<int> StripLayout::outputCaption() const noexcept
{
    return box (meterX, top, 52, 14);
}

juce::Rectangle<int> StripLayout::meter (int knobHeight) const noexcept
{
    return box (meterX, top + 14, 52, knobHeight - 14);
}

int StripLayout::knobWidth (int columnWidth) const noexcept
{
    // Never below 20, even when rest is small: with rest 14, rest - 32 is negative and 20 wins.
    return juce::jmax (20, juce::jmin (66, juce::jmin (rest - 32, columnWidth - 12)));
}

bool StripLayout::isInExpandZone (juce::Point<int> p, int w, int h, bool expanded) noexcept
{
    // Expanded, the toggle sits near the top. Collapsed, it is centred vertically: at height 60 it
    // covers y 17 to 42.
    const int zoneTop = expanded ? 6 : (h - 26) / 2;
    return p.x >= w - 30 && p.x < w - 6 && p.y >= zoneTop && p.y < zoneTop + 26;
}

juce::Rectangle<int> StripLayout::box (int x, int y, int w, int h) noexcept
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}
