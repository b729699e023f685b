// The window's renderer fills shapes piece by piece under a clip of many rectangles; every pixel
// must be the framework's own renderer's, for any shape, fill, clip, origin and scale, but for the
// one-unit rounding it leaves where the framework joins runs on the lines a list clip cuts.
#include "editor/EditorRig.h"
#include "support/ClippedPaint.h"
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"
#include "ui/ScatteredClipRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#if VELTRANE_SCATTERED_CLIP_RENDERER

namespace
{
    using Painter = std::function<void (juce::Graphics&)>;

    const juce::Colour untouched (0xff13ff57);

    template <typename Renderer>
    void paintWith (juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip, const Painter& painter)
    {
        image.clear (image.getBounds(), untouched);
        Renderer context (image, origin, clip);
        juce::Graphics g (context);
        painter (g);
    }

    /** How many pixels differ, and by how much at most in any channel; pixels marked as joins
        (see JoinNotingRenderer) are counted apart. */
    struct Difference
    {
        int pixels = 0, largest = 0;
        int atJoins = 0, largestAtJoins = 0;
        std::set<int> columns;

        /** Whether every differing pixel lies in a column holding one of these device x's (or
            next to it, where the x lies within a 128th of the column's edge). */
        bool onlyInColumnsOf (const std::vector<float>& xs) const
        {
            const auto holds = [] (int column, float x)
            {
                return (int) std::floor (x - 1.0f / 128.0f) == column || (int) std::floor (x + 1.0f / 128.0f) == column;
            };

            for (auto c : columns)
                if (std::none_of (xs.begin(), xs.end(), [&] (float x) { return holds (c, x); }))
                    return false;

            return true;
        }
    };

    Difference compare (const juce::Image& a, const juce::Image& b, const std::vector<bool>* joins = nullptr)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        Difference d;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            const auto* pa = reinterpret_cast<const juce::uint32*> (da.getLinePointer (y));
            const auto* pb = reinterpret_cast<const juce::uint32*> (db.getLinePointer (y));

            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (pa[x] == pb[x])
                    continue;

                int largest = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    largest = juce::jmax (largest, std::abs ((int) ((pa[x] >> shift) & 0xff) - (int) ((pb[x] >> shift) & 0xff)));

                if (joins != nullptr && (*joins)[(size_t) (y * a.getWidth() + x)])
                {
                    ++d.atJoins;
                    d.largestAtJoins = juce::jmax (d.largestAtJoins, largest);
                    continue;
                }

                ++d.pixels;
                d.columns.insert (x);
                d.largest = juce::jmax (d.largest, largest);
            }
        }

        return d;
    }

    /** What a table hands to a filler at each pixel of its lines: the level, and whether on its
        own or as part of a run. */
    struct Handover
    {
        std::vector<int>& codes;
        int width, row = 0;

        void setEdgeTableYPos (int y) noexcept                  { row = y * width; }
        void handleEdgeTablePixel (int x, int level) noexcept   { codes[(size_t) (row + x)] = level * 2 + 1; }
        void handleEdgeTablePixelFull (int x) noexcept          { handleEdgeTablePixel (x, 255); }

        void handleEdgeTableLine (int x, int n, int level) noexcept
        {
            for (int i = x; i < x + n; ++i)
                codes[(size_t) (row + i)] = level * 2;
        }
    };

    /** The framework's renderer, marking the pixels where its exclusion of a list clip's gaps
        from a shape's table joins neighbouring runs of equal level: the pixels this renderer
        blends on its own where the framework blends them as part of a run.

        It rasterises each shape as the framework does and clips a copy of the table to two
        rectangles side by side that cover it (one rectangle would be clipped without rebuilding
        a line): that cuts nothing, but rebuilds every line as excluding a gap does. A pixel the
        two tables hand over differently, on a line a gap of the clip crosses, is a join. */
    class JoinNotingRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        JoinNotingRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip,
                            std::vector<bool>& joinsToMark, std::vector<int>& scratchA, std::vector<int>& scratchB)
            : juce::LowLevelGraphicsSoftwareRenderer (image, origin, clip),
              width (image.getWidth()), joins (joinsToMark), asBuilt (scratchA), asRebuilt (scratchB) {}

        void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
        {
            markJoins (path, t);
            juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
        }

    private:
        int width;
        std::vector<bool>& joins;
        std::vector<int> &asBuilt, &asRebuilt;

        void markJoins (const juce::Path& path, const juce::AffineTransform& t)
        {
            auto& state = *stack;
            using ListRegion = juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType;
            const auto* list = dynamic_cast<const ListRegion*> (state.clip.get());

            if (list == nullptr || list->clip.isEmpty() || state.fillType.isTiledImage())
                return;

            const auto transform = state.transform.getTransformWith (t);
            const auto clipBounds = list->clip.getBounds();
            const auto shapeBounds = path.getBoundsTransformed (transform).getSmallestIntegerContainer();

            if (! shapeBounds.intersects (clipBounds))
                return;

            const juce::EdgeTable shape (clipBounds, path, transform);
            const auto bounds = shape.getMaximumBounds();

            // The framework excludes these from the shape's table, rebuilding every line they cross.
            juce::RectangleList<int> gaps (bounds);

            if (! gaps.subtract (list->clip))
                return;

            juce::RectangleList<int> cover;
            cover.addWithoutMerging (bounds.withWidth (1));
            cover.addWithoutMerging (bounds.withTrimmedLeft (1));
            auto rebuilt = shape;
            rebuilt.clipToEdgeTable (juce::EdgeTable (cover));

            // Only the lines a gap crosses within the shape's rows (and one either side) can hold a
            // join; the table holds no edge on any other row.
            std::vector<int> cut;
            const auto firstRow = juce::jmax (bounds.getY(), shapeBounds.getY() - 1);
            const auto endRow = juce::jmin (bounds.getBottom(), shapeBounds.getBottom() + 1);

            for (int y = firstRow; y < endRow; ++y)
                if (std::any_of (gaps.begin(), gaps.end(), [y] (const auto& gap) { return gap.getY() <= y && y < gap.getBottom(); }))
                    cut.push_back (y);

            const auto lineOf = [&] (std::vector<int>& codes, int y)
            {
                return codes.begin() + (std::ptrdiff_t) (y * width);
            };

            for (auto y : cut)
            {
                std::fill (lineOf (asBuilt, y) + bounds.getX(), lineOf (asBuilt, y) + bounds.getRight(), 0);
                std::fill (lineOf (asRebuilt, y) + bounds.getX(), lineOf (asRebuilt, y) + bounds.getRight(), 0);
            }

            Handover built { asBuilt, width }, afterRebuilding { asRebuilt, width };
            shape.iterate (built);
            rebuilt.iterate (afterRebuilding);

            for (auto y : cut)
                for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                    if (lineOf (asBuilt, y)[x] != lineOf (asRebuilt, y)[x])
                        joins[(size_t) (y * width + x)] = true;
        }
    };

    /** Paints with both renderers into two images kept from one comparison to the next. */
    struct Comparison
    {
        juce::Image framework, ours;

        Comparison (int w, int h)
            : framework (juce::Image::ARGB, w, h, true), ours (juce::Image::ARGB, w, h, true) {}

        Difference differences (juce::Point<int> origin, const juce::RectangleList<int>& clip, const Painter& painter)
        {
            paintWith<juce::LowLevelGraphicsSoftwareRenderer> (framework, origin, clip, painter);
            paintWith<ScatteredClipRenderer> (ours, origin, clip, painter);
            return compare (framework, ours);
        }

        /** As `differences`, with the pixels where the framework joined runs counted apart. */
        Difference differencesBesideJoins (juce::Point<int> origin, const juce::RectangleList<int>& clip, const Painter& painter)
        {
            const auto size = (size_t) (framework.getWidth() * framework.getHeight());
            joins.assign (size, false);
            asBuilt.resize (size);
            asRebuilt.resize (size);

            framework.clear (framework.getBounds(), untouched);
            {
                JoinNotingRenderer context (framework, origin, clip, joins, asBuilt, asRebuilt);
                juce::Graphics g (context);
                painter (g);
            }

            paintWith<ScatteredClipRenderer> (ours, origin, clip, painter);
            return compare (framework, ours, &joins);
        }

    private:
        std::vector<bool> joins;
        std::vector<int> asBuilt, asRebuilt;
    };

    /** A clip given to the renderer as it is made, or (`reduced`) reached from the whole image
        through `reduceClipRegion`, which keeps a list's overlaps. */
    struct Clip
    {
        const char* name;
        juce::RectangleList<int> list;
        bool reduced = false;

        juce::RectangleList<int> initial (int w, int h) const { return reduced ? juce::RectangleList<int> ({ w, h }) : list; }
        void apply (juce::Graphics& g) const { if (reduced) g.reduceClipRegion (list); }

        /** Whether the framework excludes gaps from a shape's lines under this clip: under one
            rectangle it excludes nothing. */
        bool cutsLines() const { return list.getNumRectangles() > 1; }
    };

    /** The clips every shape is filled under: one rectangle and lists of many, with rectangles
        that touch side by side, that overlap, that reach the right edge, that leave one column
        between them and that cross a shape's rows only beside it. */
    std::vector<Clip> clipsOver (int w, int h)
    {
        juce::RectangleList<int> frames;
        ClippedPaint::addFrame (frames, { 10, 12, 72, 72 }, 0.66f);
        ClippedPaint::addFrame (frames, { 82, 12, 72, 72 }, 0.66f);     // touches the first frame
        ClippedPaint::addFrame (frames, { 170, 90, 66, 40 }, 0.7f);

        juce::RectangleList<int> toTheRightEdge;
        toTheRightEdge.addWithoutMerging ({ 0, 0, 60, 20 });
        toTheRightEdge.addWithoutMerging ({ w - 40, 30, 40, 9 });
        toTheRightEdge.addWithoutMerging ({ 61, 60, w - 101, 3 });       // one column short of the next
        toTheRightEdge.addWithoutMerging ({ w - 39, 60, 10, 3 });

        juce::RectangleList<int> manyFrames;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                ClippedPaint::addFrame (manyFrames, { 4 + 59 * column, 3 + 52 * row, 54, 50 }, 0.66f);

        juce::RectangleList<int> sideBySide;
        sideBySide.addWithoutMerging ({ 10, 10, 30, 50 });
        sideBySide.addWithoutMerging ({ 40, 20, 25, 60 });
        sideBySide.addWithoutMerging ({ 65, 5, 1, 120 });
        sideBySide.addWithoutMerging ({ 66, 30, 44, 40 });
        sideBySide.addWithoutMerging ({ 130, 90, 20, 30 });
        sideBySide.addWithoutMerging ({ 150, 70, 30, 50 });

        juce::RectangleList<int> overlapping;
        overlapping.addWithoutMerging ({ 0, 5, 20, 130 });
        overlapping.addWithoutMerging ({ 3, 15, 2, 100 });
        overlapping.addWithoutMerging ({ 8, 10, 10, 110 });
        overlapping.addWithoutMerging ({ 60, 20, 100, 60 });
        overlapping.addWithoutMerging ({ 90, 40, 100, 90 });
        overlapping.addWithoutMerging ({ 100, 0, 20, h });
        overlapping.addWithoutMerging ({ 30, 50, 40, 40 });

        // A strip crossing the rows of a shape only to its right, and a speck in a corner: a
        // shape rasterised over the strip's rows leaves levels in it only from a nearly flat edge.
        juce::RectangleList<int> besideTheShapes;
        besideTheShapes.addWithoutMerging ({ 120, 75, 40, 10 });
        besideTheShapes.addWithoutMerging ({ 0, 0, 3, 3 });

        std::vector<Clip> clips {
            { "whole image", juce::RectangleList<int> ({ w, h }) },
            { "one rectangle inside the image", juce::RectangleList<int> ({ 13, 9, w - 50, h - 40 }) },
            { "frames around dials", frames },
            { "a window's worth of frames", manyFrames },
            { "rectangles at and near the right edge", toTheRightEdge },
            { "rectangles side by side", sideBySide },
            { "overlapping rectangles", overlapping, true },
            { "a strip beside the shapes and a speck", besideTheShapes },
        };

       #if ! defined (__SANITIZE_ADDRESS__)
        // The framework's renderer, the reference here, copies overlapping memory when it cuts a
        // shape to this many rectangles a row, which the address sanitizer stops on.
        clips.push_back ({ "scattered specks", ClippedPaint::lattice ({ w, h }, 17, 11, 4, 3) });
       #endif

        // A window hands its renderer a clip within the image.
        for (auto& clip : clips)
            clip.list.clipTo (juce::Rectangle<int> (w, h));

        return clips;
    }

    juce::Path star (juce::Point<float> centre, float outer, float inner)
    {
        juce::Path p;
        p.addStar (centre, 7, inner, outer, 0.3f);
        return p;
    }

    /** A background drawn in one-pixel rows, as the window's scanlines are. */
    void rows (juce::Graphics& g, int first, juce::uint8 alpha)
    {
        for (int y = first; y < 160; y += 2)
        {
            g.setColour ((y % 3 == 0 ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
            g.fillRect (0, y, 240, 1);
        }
    }
}

TEST (ScatteredClipRenderer, FillsEveryShapeAsTheFrameworkDoes)
{
    constexpr int w = 240, h = 160;

    // Where pieces of one path meet (at these x's), the framework's cut lines blend the pixel
    // there as part of a run, and this renderer on its own.
    struct Shape { const char* name; Painter paint; std::vector<float> piecesMeetAt {}; };
    const Shape shapes[] {
        { "panel wider than the clip, linear gradient", [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121212), 0.0f, 0.0f, juce::Colour (0xff5a4030), 0.0f, 300.0f, false));
              g.fillRoundedRectangle (-20.0f, 3.5f, 400.0f, 150.0f, 5.0f);
          } },
        { "outline stroke", [] (juce::Graphics& g)
          {
              g.setColour (juce::Colour (0xc03a3028));
              g.drawRoundedRectangle (0.5f, 0.5f, 239.0f, 159.0f, 5.0f, 1.3f);
          } },
        { "outline with a corner near 0", [] (juce::Graphics& g)
          {
              g.setColour (juce::Colour (0xb0d8c8a0));
              g.drawRoundedRectangle (12.31f, 20.77f, 131.6f, 93.45f, 0.016f, 1.2f);
          } },
        { "nearly flat top edge, whose levels reach far past the shape", [] (juce::Graphics& g)
          {
              juce::Path p;
              p.startNewSubPath (28.97f, 79.948f);
              p.lineTo (90.97f, 79.946f);
              p.lineTo (90.97f, 110.2f);
              p.lineTo (28.97f, 110.2f);
              p.closeSubPath();
              g.setColour (juce::Colour (0xff181410));
              g.fillPath (p);
          } },
        { "radial ellipse", [] (juce::Graphics& g)
          {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xf0000000), 100.0f, 80.0f, juce::Colour (0x00000000), 100.0f, 20.0f, true));
              g.fillEllipse (38.3f, 21.7f, 123.4f, 117.2f);
          } },
        { "thick diagonal line", [] (juce::Graphics& g)
          {
              g.setColour (juce::Colour (0x9ebeeba5));
              g.drawLine ({ 10.2f, 150.7f, 233.9f, 4.1f }, 6.3f);
          } },
        { "self-crossing star, non-zero and even-odd", [] (juce::Graphics& g)
          {
              auto p = star ({ 120.0f, 80.0f }, 90.0f, 30.0f);
              g.setColour (juce::Colour (0x8000aaff));
              g.fillPath (p);
              p.setUsingNonZeroWinding (false);
              p.addEllipse (90.0f, 50.0f, 60.0f, 60.0f);
              g.setColour (juce::Colour (0xa0ff9800));
              g.fillPath (p);
          } },
        { "two rectangles of one path sharing an edge", [] (juce::Graphics& g)
          {
              juce::Path p;
              p.addRectangle (10.3f, 20.3f, 30.2f, 95.4f);
              p.addRectangle (40.5f, 20.3f, 120.0f, 95.4f);
              g.setColour (juce::Colour (0x9c4080e0));
              g.fillPath (p);
          }, { 40.5f } },
        { "two strokes meeting end to end", [] (juce::Graphics& g)
          {
              juce::Path p;
              p.addLineSegment ({ 12.2f, 31.4f, 40.5f, 31.4f }, 2.3f);
              p.addLineSegment ({ 40.5f, 31.4f, 183.7f, 31.4f }, 2.3f);
              p.addLineSegment ({ 8.0f, 95.6f, 66.0f, 95.6f }, 1.6f);
              p.addLineSegment ({ 66.0f, 95.6f, 152.3f, 95.6f }, 1.6f);
              g.setColour (juce::Colour (0xa0e8d070));
              g.fillPath (p);
          }, { 40.5f, 66.0f } },
        { "bands from the frames' edges whose part-covered rows run across the dials' holes", [] (juce::Graphics& g)
          {
              juce::Path band;
              band.addRectangle (4.0f, 5.0f, 232.0f, 35.3f);
              g.setColour (juce::Colour (0xffd0903a));
              g.fillPath (band);

              juce::Path another;
              another.addRectangle (4.0f, 60.6f, 232.0f, 38.0f);
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2050c0), 4.0f, 0.0f, juce::Colour (0xc0f0e0a0), 236.0f, 0.0f, false));
              g.fillPath (another);
          } },
        { "a background drawn in rows, with the clip narrowed, restored and cut between them", [] (juce::Graphics& g)
          {
              g.fillAll (juce::Colour (0xff111111));
              rows (g, 0, 5);
              g.saveState();
              g.reduceClipRegion (30, 20, 150, 90);
              rows (g, 1, 60);
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2050c0), 0.0f, 0.0f, juce::Colour (0x80f0e0a0), 0.0f, 160.0f, false));
              g.fillRect (10, 10, 200, 120);
              g.restoreState();
              rows (g, 1, 9);
              juce::RectangleList<int> overlapping ({ 0, 0, 120, 160 });
              overlapping.addWithoutMerging ({ 100, 20, 140, 100 });
              g.reduceClipRegion (overlapping);
              rows (g, 0, 25);
              g.excludeClipRegion ({ 100, 0, 40, 160 });
              g.setColour (juce::Colour (0x80ff0000));
              g.fillRect (0, 50, 240, 30);
              g.getInternalContext().fillRect (juce::Rectangle<int> (5, 3, 230, 150), true);
          } },
        { "rows and shapes in a transparency layer, and after it", [] (juce::Graphics& g)
          {
              rows (g, 0, 70);
              g.beginTransparencyLayer (0.62f);
              rows (g, 1, 200);
              g.setColour (juce::Colour (0xc0ff6020));
              g.fillEllipse (20.5f, 30.2f, 150.3f, 90.7f);
              g.saveState();
              g.reduceClipRegion (40, 25, 120, 60);
              rows (g, 0, 90);
              g.restoreState();
              rows (g, 0, 30);
              g.endTransparencyLayer();
              rows (g, 1, 40);
              g.setColour (juce::Colour (0x6020c0ff));
              g.fillRoundedRectangle (60.2f, 10.7f, 100.0f, 130.4f, 6.0f);
          } },
        { "rows and shapes clipped to a path, and after it", [] (juce::Graphics& g)
          {
              rows (g, 0, 50);
              g.saveState();
              g.reduceClipRegion (star ({ 110.0f, 78.0f }, 80.0f, 40.0f));
              rows (g, 1, 180);
              g.setColour (juce::Colour (0xa0208040));
              g.fillRoundedRectangle (30.4f, 20.2f, 160.0f, 110.6f, 9.0f);
              g.restoreState();
              rows (g, 1, 30);
              g.setColour (juce::Colour (0x90f0f0f0));
              g.drawEllipse (50.0f, 20.0f, 120.0f, 120.0f, 3.2f);
          } },
        { "rows and shapes clipped to an image's alpha, and after it", [] (juce::Graphics& g)
          {
              juce::Image mask (juce::Image::SingleChannel, 150, 100, true);
              {
                  juce::Graphics m (mask);
                  m.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.0f, 0.0f, juce::Colours::transparentWhite, 150.0f, 100.0f, false));
                  m.fillEllipse (0.0f, 0.0f, 150.0f, 100.0f);
              }

              rows (g, 0, 50);
              g.saveState();
              g.reduceClipRegion (mask, juce::AffineTransform::translation (30.0f, 25.0f));
              rows (g, 1, 220);
              g.setColour (juce::Colour (0xc0ffd040));
              g.fillRect (juce::Rectangle<float> (20.3f, 15.6f, 170.2f, 120.5f));
              g.restoreState();
              rows (g, 1, 30);
              g.setColour (juce::Colour (0x80ffffff));
              g.fillEllipse (70.3f, 40.1f, 90.0f, 80.0f);
          } },
        { "learn rings past the right edge", [] (juce::Graphics& g)
          {
              g.setColour (juce::Colour (0xff00aaff).withAlpha (0.44f));
              g.drawEllipse (150.0f, 40.0f, 130.0f, 130.0f, 2.5f);
          } },
    };

    struct Placement { const char* name; juce::Point<int> origin; float scale; };
    const Placement placements[] {
        { "as painted", {}, 1.0f },
        { "offset like a window's repaint", { -7, -3 }, 1.0f },
        { "75 %", {}, 0.75f },
        { "150 %", { -2, 0 }, 1.5f },
    };

    Comparison comparison (w, h);

    for (const auto& shape : shapes)
        for (const auto& clip : clipsOver (w, h))
            for (const auto& placement : placements)
            {
                const auto painter = [&] (juce::Graphics& g)
                {
                    clip.apply (g);
                    g.addTransform (juce::AffineTransform::scale (placement.scale));
                    shape.paint (g);
                };

                const auto d = comparison.differences (placement.origin, clip.initial (w, h), painter);
                const auto what = std::string (shape.name) + ", " + clip.name + ", " + placement.name;

                if (! shape.piecesMeetAt.empty() && clip.cutsLines())
                {
                    std::vector<float> columns;
                    for (auto x : shape.piecesMeetAt)
                        columns.push_back (x * placement.scale + (float) placement.origin.x);

                    EXPECT_LE (d.largest, 1) << what;
                    EXPECT_TRUE (d.onlyInColumnsOf (columns)) << what;
                }
                else
                {
                    EXPECT_EQ (d.pixels, 0) << what;
                }
            }
}

namespace
{
    struct RandomShape
    {
        juce::String description;
        Painter paint;
    };

    juce::String text (float v) { return juce::String (v, 4); }

    juce::String text (juce::Rectangle<float> r)
    {
        return "(" + text (r.getX()) + ", " + text (r.getY()) + ", " + text (r.getWidth()) + ", " + text (r.getHeight()) + ")";
    }

    juce::Colour randomColour (juce::Random& random)
    {
        const auto alpha = random.nextInt (3) == 0 ? 255 : 12 + random.nextInt (240);
        return juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                             (juce::uint8) random.nextInt (256), (juce::uint8) alpha);
    }

    /** A fill as the window's controls use them: a colour, often translucent, or a gradient. */
    std::function<void (juce::Graphics&)> randomFill (juce::Random& random, juce::String& description)
    {
        const auto first = randomColour (random), second = randomColour (random);
        const auto kind = random.nextInt (4);

        if (kind < 2)
        {
            description << ", colour " << first.toDisplayString (true);
            return [first] (juce::Graphics& g) { g.setColour (first); };
        }

        const juce::Point<float> from (random.nextFloat() * 200.0f, random.nextFloat() * 140.0f);
        const juce::Point<float> to (random.nextFloat() * 200.0f, random.nextFloat() * 140.0f);
        const bool radial = kind == 3;
        description << (radial ? ", radial " : ", linear ") << "gradient " << first.toDisplayString (true)
                    << " to " << second.toDisplayString (true);
        return [=] (juce::Graphics& g) { g.setGradientFill (juce::ColourGradient (first, from, second, to, radial)); };
    }

    juce::Rectangle<float> randomArea (juce::Random& random)
    {
        return { -20.0f + random.nextFloat() * 210.0f, -10.0f + random.nextFloat() * 140.0f,
                 1.0f + random.nextFloat() * 120.0f, 1.0f + random.nextFloat() * 80.0f };
    }

    /** A shape like the window's: rounded rectangles (filled and outlined, corners from nearly 0
        up), ellipses, lines, strokes, shapes with nearly flat edges and paths whose pieces meet,
        at 75, 100 or 150 % and at an offset origin. */
    RandomShape uiLikeShape (juce::Random& random)
    {
        RandomShape shape;
        auto& d = shape.description;
        const auto area = randomArea (random);
        const auto corner = random.nextBool() ? random.nextFloat() * 0.05f : random.nextFloat() * 10.0f;
        const auto thickness = 0.4f + random.nextFloat() * 3.5f;
        std::function<void (juce::Graphics&)> draw;

        switch (random.nextInt (8))
        {
            case 0:
                d << "fillRoundedRectangle " << text (area) << ", corner " << text (corner);
                draw = [=] (juce::Graphics& g) { g.fillRoundedRectangle (area, corner); };
                break;

            case 1:
                d << "drawRoundedRectangle " << text (area) << ", corner " << text (corner) << ", thickness " << text (thickness);
                draw = [=] (juce::Graphics& g) { g.drawRoundedRectangle (area, corner, thickness); };
                break;

            case 2:
                d << "fillEllipse " << text (area);
                draw = [=] (juce::Graphics& g) { g.fillEllipse (area); };
                break;

            case 3:
                d << "drawEllipse " << text (area) << ", thickness " << text (thickness);
                draw = [=] (juce::Graphics& g) { g.drawEllipse (area, thickness); };
                break;

            case 4:
            {
                // A quadrilateral whose top and bottom edges fall or rise by a few thousandths.
                const auto top = (random.nextFloat() - 0.5f) * 0.008f, bottom = (random.nextFloat() - 0.5f) * 0.008f;
                d << "nearly flat edges " << text (area) << ", rising " << text (top) << " and " << text (bottom);
                draw = [=] (juce::Graphics& g)
                {
                    juce::Path p;
                    p.startNewSubPath (area.getX(), area.getY());
                    p.lineTo (area.getRight(), area.getY() + top);
                    p.lineTo (area.getRight(), area.getBottom() + bottom);
                    p.lineTo (area.getX(), area.getBottom());
                    p.closeSubPath();
                    g.fillPath (p);
                };
                break;
            }

            case 5:
            {
                const auto split = area.getX() + std::round (random.nextFloat() * area.getWidth() * 2.0f) / 2.0f;
                d << "two rectangles of one path meeting at x " << text (split) << " in " << text (area);
                draw = [=] (juce::Graphics& g)
                {
                    juce::Path p;
                    p.addRectangle (area.withRight (split));
                    p.addRectangle (area.withLeft (split));
                    g.fillPath (p);
                };
                break;
            }

            case 6:
            {
                const auto y = area.getCentreY(), middle = area.getCentreX();
                d << "two strokes meeting end to end across " << text (area) << ", thickness " << text (thickness);
                draw = [=] (juce::Graphics& g)
                {
                    juce::Path p;
                    p.addLineSegment ({ area.getX(), y, middle, y }, thickness);
                    p.addLineSegment ({ middle, y, area.getRight(), y }, thickness);
                    g.fillPath (p);
                };
                break;
            }

            default:
            {
                const auto curved = random.nextBool();
                d << (curved ? "curved" : "mitred") << " stroke through " << text (area) << ", thickness " << text (thickness);
                draw = [=] (juce::Graphics& g)
                {
                    juce::Path p;
                    p.startNewSubPath (area.getTopLeft());
                    p.quadraticTo (area.getBottomLeft(), area.getBottomRight());
                    p.lineTo (area.getRight(), area.getY() + 0.3f);
                    g.strokePath (p, juce::PathStrokeType (thickness, curved ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                                           curved ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt));
                };
                break;
            }
        }

        const auto fill = randomFill (random, d);
        const float scales[] { 1.0f, 1.0f, 0.75f, 1.5f };
        const auto scale = scales[random.nextInt (4)];
        d << ", at " << juce::String (scale * 100.0f) << " %";

        shape.paint = [fill, draw, scale] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            fill (g);
            draw (g);
        };

        return shape;
    }
}

// Shapes drawn at random the way the window draws its controls, each alone, give the framework's
// pixels. Under lists of many, the pixels where the framework joins neighbouring runs of equal
// level on the lines it cuts (where pieces of a path or of a stroke's outline meet), found from
// its own tables, may differ by one unit of a channel, never more; every other pixel is equal.
// The cases are seeded, so a failure names a shape that can be drawn again.
TEST (ScatteredClipRenderer, FillsUiLikeShapesAsTheFrameworkDoes)
{
    constexpr int w = 200, h = 140, shapesPerClip = 500;
    Comparison comparison (w, h);

    for (const auto& clip : clipsOver (w, h))
    {
        juce::Random random (0x5ca77e4ed);
        int failing = 0, pixels = 0;
        juce::String firstFailures;

        for (int i = 0; i < shapesPerClip; ++i)
        {
            const auto shape = uiLikeShape (random);
            const juce::Point<int> origin (-random.nextInt (8), -random.nextInt (5));
            const auto painter = [&] (juce::Graphics& g)
            {
                clip.apply (g);
                shape.paint (g);
            };

            const auto d = comparison.differencesBesideJoins (origin, clip.initial (w, h), painter);

            if (d.pixels > 0 || d.largestAtJoins > 1)
            {
                if (++failing <= 5)
                    firstFailures << "\n  " << d.pixels << " pixels beside joins, by up to " << d.largest << "; "
                                  << d.atJoins << " at joins, by up to " << d.largestAtJoins << ": "
                                  << shape.description << ", origin " << origin.toString();

                pixels += d.pixels;
            }
        }

        EXPECT_EQ (failing, 0) << clip.name << ": " << pixels << " pixels beside joins in all" << firstFailures;
    }
}

namespace
{
    struct ScatteredClipWindow : ::testing::TestWithParam<float>
    {
        void SetUp() override { learnPulseClock = [] { return 43210.0; }; }
        void TearDown() override { learnPulseClock = nullptr; }
    };
}

TEST_P (ScatteredClipWindow, PaintsTheWindowAsTheFrameworkDoes)
{
    EditorRig rig;
    rig.processor.uiScale = GetParam();
    auto& editor = rig.open();
    rig.tick (3);

    // The look-and-feel hands this renderer to every window it paints.
    juce::Image probe (juce::Image::ARGB, 4, 4, true);
    EXPECT_NE (dynamic_cast<ScatteredClipRenderer*> (editor.getLookAndFeel().createGraphicsContext (probe, {}, { { 4, 4 } }).get()),
               nullptr);

    editor.learnButton->setToggleState (true, juce::dontSendNotification);
    editor.toggleMidiLearn();
    rig.tick();

    const int w = editor.getWidth(), h = editor.getHeight();
    juce::RectangleList<int> frames;
    ClippedPaint::addControlFrames (frames, editor, editor);
    ASSERT_GT (frames.getNumRectangles(), 40);

    const auto painter = [&] (juce::Graphics& g) { editor.paintEntireComponent (g, true); };

    std::vector<juce::RectangleList<int>> clips { frames };

   #if ! defined (__SANITIZE_ADDRESS__)
    // Scattered specks: the framework's renderer trips the address sanitizer on them (see above).
    clips.push_back (ClippedPaint::lattice ({ w, h }, 41, 29, 5, 3));
   #endif

    Comparison comparison (w, h);

    for (const auto& clip : clips)
        EXPECT_EQ (comparison.differences ({}, clip, painter).pixels, 0)
            << "at " << GetParam() << ", clip of " << clip.getNumRectangles() << " rectangles";

    editor.learnButton->setToggleState (false, juce::dontSendNotification);
    editor.toggleMidiLearn();
}

INSTANTIATE_TEST_SUITE_P (Scales, ScatteredClipWindow, ::testing::Values (0.75f, 1.0f, 1.5f),
                          [] (const auto& scale) { return "percent" + std::to_string ((int) (scale.param * 100.0f)); });

#endif
