#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The framework's software renderer, drawing the same pixels, but filling a shape under a clip
    made of a list of rectangles without cutting the gaps out of the shape first, and only over
    the part of the clip the shape can reach.

    A window that repaints many small scattered areas at once (the learn pulse outlines every
    control) hands its paint a clip of a hundred or more rectangles. The framework fills a shape
    under such a clip by rasterising it over the bounds of the whole list and then excluding
    every gap between the rectangles from the rasterised table, line by line, one gap at a time,
    so each shape costs in proportion to the gaps it spans. Here the shape is rasterised over
    the part of the clip's bounds it can reach, and each line's runs are cut to the clip's
    rectangles on their way to the pixels.

    The pixels stay exactly the same: excluding keeps a line's levels inside the clip and cuts
    them on whole pixels, so cutting the runs instead gives the same coverage; where excluded
    pixels precede a rectangle on a line, the excluded table starts the run afresh with its
    first pixel blended on its own, and so does this renderer. Rows and columns the shape cannot
    reach hold no edge, and on the right the table's limit stays beyond every edge of the shape
    unless the clip's own limit comes first, so the framework's pinning of edges past that limit
    is kept too.
*/
class ScatteredClipRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    ScatteredClipRenderer (const juce::Image& imageToRenderOnto, juce::Point<int> origin,
                           const juce::RectangleList<int>& initialClip);

    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    using juce::LowLevelGraphicsSoftwareRenderer::fillRect;

    // Every change of the clip passes through one of these: each forgets the clip's index.
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

private:
    // Working lists kept from one shape to the next, so that a frame of many small fills does
    // not allocate them again for every shape.
    juce::Array<juce::Rectangle<int>> candidates, crossing;
    juce::Array<juce::Range<int>> rowSpans;

    // The current clip's rectangles sorted by their tops, made when a long list first has a
    // rectangle filled under it (a background drawn in rows fills hundreds under one clip), so
    // that a fill visits only the rectangles near its rows.
    juce::Array<juce::Rectangle<int>> clipByTop;
    int tallestInClip = 0;
    bool clipIndexed = false;
};
