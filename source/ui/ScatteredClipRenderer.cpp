#include "ui/ScatteredClipRenderer.h"

#include <algorithm>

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
    struct Piece
    {
        juce::Rectangle<int> bounds;
        juce::RectangleList<int> area;
    };

    juce::Array<Piece> pieces;

    for (const auto& r : list->clip)
    {
        if (! r.intersects (shapeBounds))
            continue;

        auto* piece = std::find_if (pieces.begin(), pieces.end(),
                                    [&r] (const Piece& p) { return p.bounds.expanded (touchingDistance).intersects (r); });

        if (piece == pieces.end())
        {
            pieces.add ({ r, juce::RectangleList<int> (r) });
        }
        else
        {
            piece->bounds = piece->bounds.getUnion (r);
            piece->area.addWithoutMerging (r);
        }
    }

    const auto wholeClip = state.clip;

    for (const auto& piece : pieces)
    {
        const auto right = juce::jmin (piece.bounds.getRight() + 1, clipBounds.getRight());
        const auto area = piece.bounds.withRight (right);

        state.clip = *new ListRegion (piece.area);
        state.fillShape (*new TableRegion (area, path, transform), false);
    }

    state.clip = wholeClip;
}
