#pragma once

#include <juce_graphics/juce_graphics.h>

// The window paints through this renderer unless the build is configured with
// -DVELTRANE_SCATTERED_CLIP_RENDERER=OFF, which hands painting back to the framework's own renderer.
#ifndef VELTRANE_SCATTERED_CLIP_RENDERER
 #define VELTRANE_SCATTERED_CLIP_RENDERER 1
#endif

#if VELTRANE_SCATTERED_CLIP_RENDERER

// The renderer builds on the framework's internal edge tables and fillers, whose rounding and
// edge pinning it must reproduce; they were checked against this version only (8.0 changed both).
#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
 #error "ScatteredClipRenderer was checked against JUCE 7.0.5 only. With another version, change this check to that version, run VeltraneTests --gtest_filter='*ScatteredClip*' under scripts/with-display.sh (the tests that compare this renderer's pixels with the framework's renderer's) and keep the change only if every one passes; otherwise configure with -DVELTRANE_SCATTERED_CLIP_RENDERER=OFF to paint through the framework's renderer."
#endif

/**
    The framework's software renderer, filling a shape under a clip made of a list of rectangles
    without cutting the gaps out of the shape first, and only over the rows the shape reaches.

    A window that repaints many small scattered areas at once (the learn pulse outlines every
    control) hands its paint a clip of a hundred or more rectangles. The framework fills a shape
    under such a clip by rasterising it over the bounds of the whole list and then excluding
    every gap between the rectangles from the rasterised table, line by line, one gap at a time,
    so each shape costs in proportion to the gaps it spans. Here the shape is rasterised over
    the clip's columns and the shape's own rows, and each line's runs are cut to the clip's
    rectangles on their way to the pixels.

    Excluding keeps a line's levels inside the clip and cuts them on whole pixels, so cutting
    the runs gives the same coverage; where excluded pixels precede a rectangle on a line, the
    excluded table starts the run afresh with its first pixel blended on its own, and so does
    this renderer. The table keeps the clip's columns, so the levels a nearly flat edge leaves
    far to the side of a shape, and the pinning of edges past the clip's right, are the
    framework's too. Overlapping clip rectangles cover their pixels once, as the framework's
    exclusion does.

    One difference remains. Excluding also rebuilds each line it cuts, which joins neighbouring
    runs of equal level; this renderer leaves them apart. Where a line has such neighbours (where
    pieces of one path meet, such as two rectangles sharing a side or two strokes end to end, and
    where the pieces of a stroke's outline meet) and covers the pixel between them only in part,
    that pixel is blended on its own instead of as part of a run, and the two blends can round
    differently, by at most one unit in each 0-255 channel. That happens only under a clip of
    more than one rectangle and only at such joining pixels, one for each join on each line the
    clip cuts. No one can see a step of 1/255 in a pixel at an edge. Joining the runs as the
    framework does (excluding one left-out column from each line the clip cuts) cost about 15 %
    more instructions per learn frame.

    The tests compare both renderers pixel by pixel: a seeded table of shapes like the window's
    (rounded rectangles with corners down to nearly 0, outlines, ellipses, strokes, nearly flat
    edges, pieces of one path meeting, gradients and translucent colours, at 75, 100 and 150 %)
    and a set of drawn cases (also through transparency layers and clips to paths and to image
    alpha) under one rectangle and under lists of many (touching, overlapping, near the right
    edge, scattered, crossing a shape's rows only beside it), and the whole window in learn
    mode. Under one rectangle they hold every pixel equal. Under lists, the table finds the
    pixels where the framework joins runs from the framework's own edge tables and holds those
    within one unit and every other pixel equal; the drawn cases hold every pixel equal but in
    the columns where pieces of one path meet, which are within one unit; the window is equal.
*/
class ScatteredClipRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    ScatteredClipRenderer (const juce::Image& imageToRenderOnto, juce::Point<int> origin,
                           const juce::RectangleList<int>& initialClip);

    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    using juce::LowLevelGraphicsSoftwareRenderer::fillRect;

    // Every change of a list clip passes through one of these: each forgets the clip's index. A
    // clip to a path or an image's alpha makes the clip a table, which fills never index, and
    // only a restore or the end of a transparency layer brings a list back.
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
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

#endif
