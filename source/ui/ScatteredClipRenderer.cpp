#include "ui/ScatteredClipRenderer.h"

#if VELTRANE_SCATTERED_CLIP_RENDERER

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

        void restart()
        {
            crossing.clearQuick();
            nextToStart = 0;
            validFrom = std::numeric_limits<int>::max();
            validUntil = std::numeric_limits<int>::min();
        }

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

                if (! span.isEmpty())
                    spans.add (span);
            }

            std::sort (spans.begin(), spans.end(),
                       [] (const auto& a, const auto& b) { return a.getStart() < b.getStart(); });

            // Rectangles side by side are one stretch of the clip, and rectangles that overlap
            // cover their pixels once: in one pass, each span that starts at or before the end
            // of those before it joins them.
            int joined = 0;

            for (int i = 1; i < spans.size(); ++i)
            {
                auto& last = spans.getReference (joined);
                const auto next = spans.getReference (i);

                if (next.getStart() <= last.getEnd())
                    last = last.withEnd (juce::jmax (last.getEnd(), next.getEnd()));
                else
                    spans.getReference (++joined) = next;
            }

            if (! spans.isEmpty())
                spans.removeRange (joined + 1, spans.size());
        }
    };

    /** Hands a filler only the pixels of a table that lie in the clip, as the framework's table
        would after every rectangle between the clip's rectangles was excluded from it (but for
        the neighbouring runs of equal level that excluding joins: see the class's comment).

        Excluding leaves each line's levels as they were inside the clip and cuts them at the
        clip's edges, which lie on whole pixels: a run that goes on past a span's right end
        simply stops there. After excluded pixels on a span's left, the cut table starts the
        run afresh, and a fresh run begins with its first pixel on its own (blended with the
        run's level as a single pixel, which is not quite how a run blends it), the rest as a
        run. Single pixels are kept or dropped whole. A line's runs arrive from left to right,
        so the spans are searched from where the last run was found. */
    template <typename Filler>
    struct ClippedFiller
    {
        Filler& filler;
        ClipSpans& clip;
        int first = 0;     // no span before this one reaches the runs still to come on the line

        void setEdgeTableYPos (int y)
        {
            filler.setEdgeTableYPos (y);
            clip.moveTo (y);
            first = 0;
        }

        /** Moves past the spans that end at or before x. */
        void skipTo (int x) noexcept
        {
            while (first < clip.spans.size() && clip.spans.getReference (first).getEnd() <= x)
                ++first;
        }

        bool inClip (int x) noexcept
        {
            skipTo (x);
            return first < clip.spans.size() && clip.spans.getReference (first).getStart() <= x;
        }

        void handleEdgeTablePixel (int x, int level) noexcept
        {
            if (inClip (x))
                filler.handleEdgeTablePixel (x, level);
        }

        void handleEdgeTablePixelFull (int x) noexcept
        {
            if (inClip (x))
                filler.handleEdgeTablePixelFull (x);
        }

        // Never asked for a whole line at full level: a table's iteration hands over each run
        // with its level. A run never starts at the table's first column (a table's first
        // pixel on a line is always handed over on its own), so a span starting there is never
        // entered from excluded pixels.
        void handleEdgeTableLine (int x, int width, int level) noexcept
        {
            skipTo (x);
            const auto end = x + width;

            for (int i = first; i < clip.spans.size(); ++i)
            {
                const auto span = clip.spans.getReference (i);

                if (span.getStart() >= end)
                    return;

                auto from = juce::jmax (x, span.getStart());
                const auto to = juce::jmin (end, span.getEnd());

                if (x <= span.getStart())
                {
                    if (level >= 255)
                        filler.handleEdgeTablePixelFull (from++);
                    else
                        filler.handleEdgeTablePixel (from++, level);
                }

                if (from < to)
                    filler.handleEdgeTableLine (from, to - from, level);
            }
        }
    };

    /** What the framework's fills iterate: a table seen through the clip. */
    struct ClippedTable
    {
        const juce::EdgeTable& table;
        ClipSpans& clip;

        template <typename Filler>
        void iterate (Filler& filler) const
        {
            clip.restart();
            ClippedFiller<Filler> clipped { filler, clip };
            table.iterate (clipped);
        }
    };

    /** What the framework's rectangle fills iterate: the parts of the clip's rectangles (sorted
        by their tops, none taller than `tallest`) that lie in an area, each filled whole. Where
        the clip's rectangles overlap, the framework fills their shared pixels once for each,
        and so does this: blending one colour twice gives the same pixel in either order. */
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

    /** Whether a shape's edge table can hold levels more than a quarter of a column to the
        side of the shape. The framework places an edge crossing a row at the x its line reaches
        at the row's rounded height, so a piece rising by r over a run of w (after rounding the
        ends to 256ths of a row) can put its edges up to w / r / 256 columns past its ends: more
        than a quarter of a column only where w > 64 r. */
    bool leavesLevelsFarToItsSide (const juce::Path& path, const juce::AffineTransform& transform)
    {
        juce::PathFlatteningIterator piece (path, transform);

        while (piece.next())
            if (juce::roundToInt (piece.y1 * 256.0f) != juce::roundToInt (piece.y2 * 256.0f)
                && std::abs (piece.x2 - piece.x1) > 64.0f * std::abs (piece.y2 - piece.y1))
                return true;

        return false;
    }

    void sortByTop (juce::Array<juce::Rectangle<int>>& rectangles)
    {
        std::sort (rectangles.begin(), rectangles.end(),
                   [] (const auto& a, const auto& b) { return a.getY() < b.getY(); });
    }

    // Below this many rectangles, a fill simply visits them all, as the framework does.
    constexpr int rectanglesWorthIndexing = 24;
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
    const auto exactBounds = path.getBoundsTransformed (transform);
    const auto shapeBounds = exactBounds.getSmallestIntegerContainer();

    if (! shapeBounds.intersects (clipBounds))
        return;

    // The framework rasterises the shape over the clip's bounds. Rows beyond the shape hold no
    // edge, so the table leaves them out (one spare row above and below). Its columns stay the
    // clip's: a nearly flat edge leaves levels far to the side of the shape, and edges beyond
    // the table's right are pinned inside it, both just as in the framework's table.
    const auto rows = shapeBounds.expanded (0, 1);
    const auto area = clipBounds.getIntersection ({ clipBounds.getX(), rows.getY(), clipBounds.getWidth(), rows.getHeight() });

    // The columns the shape's levels reach unless it leaves some far to its side: its own, a
    // quarter of a column more on each side, and a little for rounding.
    const auto reach = exactBounds.expanded (0.26f, 0.0f).getSmallestIntegerContainer();
    candidates.clearQuick();
    bool nearShape = false;

    for (const auto& r : list->clip)
    {
        if (r.getY() < area.getBottom() && r.getBottom() > area.getY())
        {
            candidates.add (r);
            nearShape = nearShape || r.intersects (reach);
        }
    }

    // A shape whose rows cross the clip only away from it is drawn only if its table holds
    // levels far to its side.
    if (candidates.isEmpty() || (! nearShape && ! leavesLevelsFarToItsSide (path, transform)))
        return;

    TableRegion shape (area, path, transform);

    if (shape.edgeTable.isEmpty())
        return;

    sortByTop (candidates);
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

#endif
