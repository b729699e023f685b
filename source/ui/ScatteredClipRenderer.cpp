#include "ui/ScatteredClipRenderer.h"

#include <algorithm>
#include <limits>

namespace
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    using ListRegion = State::RectangleListRegionType;
    using TableRegion = State::EdgeTableRegionType;

    /** The clip's spans on each line of a table, for lines visited from the top down. */
    struct ClipSpans
    {
        const juce::Array<juce::Rectangle<int>>& rectangles;   // sorted by their tops
        juce::Array<juce::Rectangle<int>>& crossing;            // those crossing the current line
        juce::Array<juce::Range<int>>& spans;                   // their columns, in order, joined
        juce::Range<int> columns;                               // the table's own columns
        int nextToStart = 0;
        int validFrom = std::numeric_limits<int>::max(), validUntil = std::numeric_limits<int>::min();

        void moveTo (int y)
        {
            if (y >= validFrom && y < validUntil)
                return;

            while (nextToStart < rectangles.size() && rectangles.getReference (nextToStart).getY() <= y)
                crossing.add (rectangles.getReference (nextToStart++));

            for (int i = crossing.size(); --i >= 0;)
                if (crossing.getReference (i).getBottom() <= y)
                    crossing.remove (i);

            validFrom = y;
            validUntil = nextToStart < rectangles.size() ? rectangles.getReference (nextToStart).getY()
                                                         : std::numeric_limits<int>::max();
            spans.clearQuick();

            for (const auto& r : crossing)
            {
                validUntil = juce::jmin (validUntil, r.getBottom());
                const auto span = columns.getIntersectionWith ({ r.getX(), r.getRight() });

                if (span.isEmpty())
                    continue;

                int i = spans.size();
                while (i > 0 && spans.getReference (i - 1).getStart() > span.getStart())
                    --i;

                spans.insert (i, span);
            }

            // Rectangles side by side are one stretch of the clip: nothing is cut between them.
            for (int i = spans.size() - 1; i > 0; --i)
            {
                auto& before = spans.getReference (i - 1);
                if (before.getEnd() >= spans.getReference (i).getStart())
                {
                    before = before.getUnionWith (spans.getReference (i));
                    spans.remove (i);
                }
            }
        }
    };

    /** Hands a filler only the pixels of a table that lie in the clip, exactly as the framework's
        table would after every rectangle between the clip's rectangles was excluded from it.

        Excluding leaves each line's levels as they were inside the clip and cuts them at the
        clip's edges, which lie on whole pixels: a run that goes on past a span's right end
        simply stops there. After excluded pixels on a span's left, the cut table starts the
        run afresh, and a fresh run begins with its first pixel on its own (blended with the
        run's level as a single pixel, which is not quite how a run blends it), the rest as a
        run. Single pixels are kept or dropped whole. */
    template <typename Filler>
    struct ClippedFiller
    {
        Filler& filler;
        ClipSpans& clip;

        void setEdgeTableYPos (int y)
        {
            filler.setEdgeTableYPos (y);
            clip.moveTo (y);
        }

        bool inClip (int x) const noexcept
        {
            for (const auto& span : clip.spans)
            {
                if (x < span.getStart())
                    return false;
                if (x < span.getEnd())
                    return true;
            }

            return false;
        }

        void handleEdgeTablePixel (int x, int level) const noexcept
        {
            if (inClip (x))
                filler.handleEdgeTablePixel (x, level);
        }

        void handleEdgeTablePixelFull (int x) const noexcept
        {
            if (inClip (x))
                filler.handleEdgeTablePixelFull (x);
        }

        template <typename Run, typename FirstPixel>
        void eachPart (int x, int width, Run&& run, FirstPixel&& firstPixel) const
        {
            const auto end = x + width;

            for (const auto& span : clip.spans)
            {
                if (span.getStart() >= end)
                    return;

                if (span.getEnd() <= x)
                    continue;

                auto from = juce::jmax (x, span.getStart());
                const auto to = juce::jmin (end, span.getEnd());

                if (x <= span.getStart() && span.getStart() > clip.columns.getStart())
                    firstPixel (from++);

                if (from < to)
                    run (from, to - from);
            }
        }

        void handleEdgeTableLine (int x, int width, int level) const noexcept
        {
            eachPart (x, width,
                      [&] (int from, int n) { filler.handleEdgeTableLine (from, n, level); },
                      [&] (int pixel)
                      {
                          if (level >= 255)
                              filler.handleEdgeTablePixelFull (pixel);
                          else
                              filler.handleEdgeTablePixel (pixel, level);
                      });
        }

        void handleEdgeTableLineFull (int x, int width) const noexcept
        {
            eachPart (x, width,
                      [&] (int from, int n) { filler.handleEdgeTableLineFull (from, n); },
                      [&] (int pixel) { filler.handleEdgeTablePixelFull (pixel); });
        }
    };

    /** What the framework's rectangle fills iterate: the parts of the clip's rectangles (sorted
        by their tops, none taller than `tallest`) that lie in an area, each filled whole. The
        rectangles of a clip never overlap, so the order they are filled in changes no pixel. */
    struct RectanglesInArea
    {
        const juce::Array<juce::Rectangle<int>>& byTop;
        int tallest;
        juce::Rectangle<int> area;

        template <typename Filler>
        void iterate (Filler& filler) const noexcept
        {
            // The first rectangle whose top lies low enough to reach the area's first row.
            const auto firstTop = area.getY() - tallest + 1;
            int lo = 0, hi = byTop.size();

            while (lo < hi)
            {
                const auto mid = (lo + hi) / 2;
                if (byTop.getReference (mid).getY() < firstTop)
                    lo = mid + 1;
                else
                    hi = mid;
            }

            for (int i = lo; i < byTop.size(); ++i)
            {
                const auto& r = byTop.getReference (i);

                if (r.getY() >= area.getBottom())
                    break;

                const auto part = r.getIntersection (area);

                if (! part.isEmpty())
                    filler.handleEdgeTableRectangleFull (part.getX(), part.getY(), part.getWidth(), part.getHeight());
            }
        }
    };

    void sortByTop (juce::Array<juce::Rectangle<int>>& rectangles)
    {
        std::sort (rectangles.begin(), rectangles.end(),
                   [] (const auto& a, const auto& b) { return a.getY() < b.getY(); });
    }

    // Below this many rectangles, a fill simply visits them all, as the framework does.
    constexpr int rectanglesWorthIndexing = 24;

    /** What the framework's fills iterate: a table seen through the clip. */
    struct ClippedTable
    {
        const juce::EdgeTable& table;
        ClipSpans& clip;

        template <typename Filler>
        void iterate (Filler& filler) const
        {
            ClippedFiller<Filler> clipped { filler, clip };
            table.iterate (clipped);
        }
    };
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

    // A clip already shaped by a path, or an image fill: as the framework does.
    if (list == nullptr || list->clip.isEmpty() || state.fillType.isTiledImage())
    {
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
        return;
    }

    const auto transform = state.transform.getTransformWith (t);
    const auto clipBounds = list->clip.getBounds();
    const auto shapeBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

    if (! shapeBounds.intersects (clipBounds))
        return;

    candidates.clearQuick();

    for (const auto& r : list->clip)
        if (r.intersects (shapeBounds))
            candidates.add (r);

    if (candidates.isEmpty())
        return;

    sortByTop (candidates);

    // The framework rasterises the shape over the clip's bounds. Rows and columns beyond the
    // shape hold no edge, so the table leaves them out (one spare row and column on each side)
    // and changes no pixel: on the right, where edges beyond the table are pinned inside it, the
    // limit stays beyond every edge unless the clip's own limit comes first.
    TableRegion shape (clipBounds.getIntersection (shapeBounds.expanded (1)), path, transform);

    if (shape.edgeTable.isEmpty())
        return;

    crossing.clearQuick();
    const auto bounds = shape.edgeTable.getMaximumBounds();
    ClipSpans clip { candidates, crossing, rowSpans, { bounds.getX(), bounds.getRight() } };
    const ClippedTable table { shape.edgeTable, clip };

    // Filled with the current colour or gradient, as the framework fills a shape.
    const auto& fill = state.fillType;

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

        state.fillWithGradient (table, gradient, gradientTransform, isIdentity);
    }
    else
    {
        state.fillWithSolidColour (table, fill.colour.getPixelARGB(), false);
    }
}

void ScatteredClipRenderer::fillRect (const juce::Rectangle<int>& r, bool replaceExistingContents)
{
    auto& state = *stack;
    const auto* list = dynamic_cast<const ListRegion*> (state.clip.get());

    // Only a plain colour under a long list, moved at most by a translation, takes the index; all
    // else is filled as the framework does.
    if (list == nullptr || list->clip.getNumRectangles() < rectanglesWorthIndexing
        || ! state.transform.isOnlyTranslated || ! state.fillType.isColour())
    {
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replaceExistingContents);
        return;
    }

    if (! clipIndexed)
    {
        clipByTop.clearQuick();
        tallestInClip = 0;

        for (const auto& c : list->clip)
        {
            clipByTop.add (c);
            tallestInClip = juce::jmax (tallestInClip, c.getHeight());
        }

        sortByTop (clipByTop);
        clipIndexed = true;
    }

    const RectanglesInArea parts { clipByTop, tallestInClip, state.transform.translated (r) };
    state.fillWithSolidColour (parts, state.fillType.colour.getPixelARGB(), replaceExistingContents);
}

bool ScatteredClipRenderer::clipToRectangle (const juce::Rectangle<int>& r)
{
    clipIndexed = false;
    return juce::LowLevelGraphicsSoftwareRenderer::clipToRectangle (r);
}

bool ScatteredClipRenderer::clipToRectangleList (const juce::RectangleList<int>& list)
{
    clipIndexed = false;
    return juce::LowLevelGraphicsSoftwareRenderer::clipToRectangleList (list);
}

void ScatteredClipRenderer::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    clipIndexed = false;
    juce::LowLevelGraphicsSoftwareRenderer::excludeClipRectangle (r);
}

void ScatteredClipRenderer::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    clipIndexed = false;
    juce::LowLevelGraphicsSoftwareRenderer::clipToPath (path, t);
}

void ScatteredClipRenderer::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    clipIndexed = false;
    juce::LowLevelGraphicsSoftwareRenderer::clipToImageAlpha (image, t);
}

void ScatteredClipRenderer::restoreState()
{
    clipIndexed = false;
    juce::LowLevelGraphicsSoftwareRenderer::restoreState();
}

void ScatteredClipRenderer::beginTransparencyLayer (float opacity)
{
    clipIndexed = false;
    juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
}

void ScatteredClipRenderer::endTransparencyLayer()
{
    clipIndexed = false;
    juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
}
