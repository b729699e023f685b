#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The framework's software renderer, drawing the same pixels, but filling each shape one
    group of touching rectangles of the clip at a time when the clip is a list of rectangles.

    A window that repaints many small scattered areas at once (the learn pulse outlines every
    control) hands its paint a clip of a hundred or more rectangles. The framework fills a shape
    under such a clip by rasterising it over the bounds of the whole list and then cutting away
    every gap between the rectangles, line by line, so a large panel background costs as much as
    repainting most of the window. Rasterising the shape over each group of touching rectangles
    alone costs only that group's area.

    The pixels stay exactly the same: the rasteriser works line by line, so a rectangle's lines
    come out as they would from the whole table; on the left, edges before the rectangle land on
    its first column with the coverage they already had there; on the right, where the framework
    pins edges beyond the clip's bounds one step inside its last column, each piece keeps one
    spare column beyond its rectangle, so only that unpainted column is pinned, and a rectangle
    that reaches the clip's right edge keeps the clip's own limit.
*/
class ScatteredClipRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    ScatteredClipRenderer (const juce::Image& imageToRenderOnto, juce::Point<int> origin,
                           const juce::RectangleList<int>& initialClip);

    void fillPath (const juce::Path&, const juce::AffineTransform&) override;

private:
    // Working lists kept from one shape to the next, so that a frame of many small fills does
    // not allocate them again for every shape.
    juce::Array<juce::Rectangle<int>> pieceBounds, candidates;
    juce::Array<int> pieceOfCandidate;
    juce::RectangleList<int> pieceArea, outside;

    void fillPiece (const juce::Path&, const juce::AffineTransform&, juce::Rectangle<int> area,
                    const juce::RectangleList<int>& piece);
};
