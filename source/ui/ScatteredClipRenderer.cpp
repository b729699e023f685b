#include "ui/ScatteredClipRenderer.h"

namespace
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using ListRegion = State::RectangleListRegionType;
    using TableRegion = State::EdgeTableRegionType;

    constexpr int touchingDistance = 2;
}

ScatteredClipRenderer::ScatteredClipRenderer (const juce::Image& imageToRenderOnto, juce::Point<int> origin,
                                              const juce::RectangleList<int>& initialClip)
    : juce::LowLevelGraphicsSoftwareRenderer (imageToRenderOnto, origin, initialClip)
{
}

void ScatteredClipRenderer::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    auto& state = *stack;
    const auto* list = dynamic_cast<const ListRegion*> (state.clip.get());

    // A single rectangle, or a clip already shaped by a path, is filled as the framework does.
    if (list == nullptr || list->clip.getNumRectangles() < 2)
    {
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
        return;
    }

    const auto transform = state.transform.getTransformWith (t);
    const auto clipBounds = list->clip.getBounds();
    const auto shapeBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

    if (! shapeBounds.intersects (clipBounds))
        return;

    // Rectangles that touch (a control's outline, cut into strips) are filled as one piece over
    // their common bounds, so a shape is rasterised once per neighbourhood rather than per strip.
    pieceBounds.clearQuick();
    candidates.clearQuick();
    pieceOfCandidate.clearQuick();

    for (const auto& r : list->clip)
    {
        if (! r.intersects (shapeBounds))
            continue;

        int index = 0;

        while (index < pieceBounds.size() && ! pieceBounds.getReference (index).expanded (touchingDistance).intersects (r))
            ++index;

        if (index == pieceBounds.size())
            pieceBounds.add (r);
        else
            pieceBounds.setUnchecked (index, pieceBounds.getReference (index).getUnion (r));

        candidates.add (r);
        pieceOfCandidate.add (index);
    }

    for (int index = 0; index < pieceBounds.size(); ++index)
    {
        pieceArea.clear();

        for (int i = 0; i < candidates.size(); ++i)
            if (pieceOfCandidate.getUnchecked (i) == index)
                pieceArea.addWithoutMerging (candidates.getReference (i));

        const auto bounds = pieceBounds.getReference (index);
        fillPiece (path, transform, bounds.withRight (juce::jmin (bounds.getRight() + 1, clipBounds.getRight())), pieceArea);
    }
}

void ScatteredClipRenderer::fillPiece (const juce::Path& path, const juce::AffineTransform& transform, juce::Rectangle<int> area,
                                       const juce::RectangleList<int>& piece)
{
    auto& state = *stack;
    TableRegion shape (area, path, transform);

    // Cut to the piece as the framework's own clip to a list of rectangles does: every part of
    // the table's bounds outside the piece is excluded, in the same order.
    outside.clear();
    outside.add (shape.edgeTable.getMaximumBounds());

    if (outside.subtract (piece))
        for (const auto& r : outside)
            shape.edgeTable.excludeRectangle (r);

    if (shape.edgeTable.isEmpty())
        return;

    // Then filled with the current colour, gradient or image, as the framework fills a shape.
    auto& fill = state.fillType;

    if (fill.isGradient())
    {
        auto gradient = *(fill.gradient);
        gradient.multiplyOpacity (fill.getOpacity());
        auto gradientTransform = state.transform.getTransformWith (fill.transform).translated (-0.5f, -0.5f);
        const bool isIdentity = gradientTransform.isOnlyTranslation();

        if (isIdentity)
        {
            gradient.point1.applyTransform (gradientTransform);
            gradient.point2.applyTransform (gradientTransform);
            gradientTransform = {};
        }

        shape.fillAllWithGradient (state, gradient, gradientTransform, isIdentity);
    }
    else if (fill.isTiledImage())
    {
        state.renderImage (fill.image, fill.transform, &shape);
    }
    else
    {
        shape.fillAllWithColour (state, fill.colour.getPixelARGB(), false);
    }
}
