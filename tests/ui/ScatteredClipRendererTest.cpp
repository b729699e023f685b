// The window's renderer fills shapes piece by piece under a clip of many rectangles; every pixel
// must be the framework's own renderer's, for any shape, fill, clip, origin and scale.
#include "editor/EditorRig.h"
#include "support/ClippedPaint.h"
#include "support/ImageProbe.h"
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"
#include "ui/ScatteredClipRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    using Painter = std::function<void (juce::Graphics&)>;

    template <typename Renderer>
    juce::Image paintWith (int w, int h, juce::Point<int> origin, const juce::RectangleList<int>& clip, const Painter& painter)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), juce::Colour (0xff13ff57));
        Renderer context (image, origin, clip);
        juce::Graphics g (context);
        painter (g);
        return image;
    }

    int differencesFromFramework (int w, int h, juce::Point<int> origin, const juce::RectangleList<int>& clip, const Painter& painter)
    {
        return ImageProbe::differingPixels (paintWith<juce::LowLevelGraphicsSoftwareRenderer> (w, h, origin, clip, painter),
                                paintWith<ScatteredClipRenderer> (w, h, origin, clip, painter));
    }

    juce::Path star (juce::Point<float> centre, float outer, float inner)
    {
        juce::Path p;
        p.addStar (centre, 7, inner, outer, 0.3f);
        return p;
    }
}

TEST (ScatteredClipRenderer, FillsEveryShapeAsTheFrameworkDoes)
{
    constexpr int w = 240, h = 160;

    struct Shape { const char* name; Painter paint; };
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
              const auto rows = [&g] (int first, juce::uint8 alpha)
              {
                  for (int y = first; y < 160; y += 2)
                  {
                      g.setColour ((y % 3 == 0 ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
                      g.fillRect (0, y, 240, 1);
                  }
              };

              g.fillAll (juce::Colour (0xff111111));
              rows (0, 5);
              g.saveState();
              g.reduceClipRegion (30, 20, 150, 90);
              rows (1, 60);
              g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2050c0), 0.0f, 0.0f, juce::Colour (0x80f0e0a0), 0.0f, 160.0f, false));
              g.fillRect (10, 10, 200, 120);
              g.restoreState();
              rows (1, 9);
              g.excludeClipRegion ({ 100, 0, 40, 160 });
              g.setColour (juce::Colour (0x80ff0000));
              g.fillRect (0, 50, 240, 30);
              g.getInternalContext().fillRect (juce::Rectangle<int> (5, 3, 230, 150), true);
          } },
        { "learn rings past the right edge", [] (juce::Graphics& g)
          {
              g.setColour (juce::Colour (0xff00aaff).withAlpha (0.44f));
              g.drawEllipse (150.0f, 40.0f, 130.0f, 130.0f, 2.5f);
          } },
    };

    juce::RectangleList<int> frames;
    ClippedPaint::addFrame (frames, { 10, 12, 72, 72 }, 0.66f);
    ClippedPaint::addFrame (frames, { 84, 12, 72, 72 }, 0.66f);     // touches the first frame
    ClippedPaint::addFrame (frames, { 170, 90, 66, 40 }, 0.7f);

    juce::RectangleList<int> toTheRightEdge;
    toTheRightEdge.addWithoutMerging ({ 0, 0, 60, 20 });
    toTheRightEdge.addWithoutMerging ({ 200, 30, 40, 9 });
    toTheRightEdge.addWithoutMerging ({ 61, 60, 139, 3 });           // one column short of the next
    toTheRightEdge.addWithoutMerging ({ 201, 60, 10, 3 });

    juce::RectangleList<int> manyFrames;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            ClippedPaint::addFrame (manyFrames, { 4 + 59 * column, 3 + 52 * row, 54, 50 }, 0.66f);

    struct Clip { const char* name; juce::RectangleList<int> list; };
    std::vector<Clip> clips {
        { "whole image", juce::RectangleList<int> ({ w, h }) },
        { "frames around dials", frames },
        { "a window's worth of frames", manyFrames },
        { "rectangles at and near the right edge", toTheRightEdge },
    };

   #if ! defined (__SANITIZE_ADDRESS__)
    // The framework's renderer, the reference here, copies overlapping memory when it cuts a shape
    // to this many rectangles a row, which the address sanitizer stops on.
    clips.push_back ({ "scattered specks", ClippedPaint::lattice ({ w, h }, 17, 11, 4, 3) });
   #endif

    struct Placement { const char* name; juce::Point<int> origin; float scale; };
    const Placement placements[] {
        { "as painted", {}, 1.0f },
        { "offset like a window's repaint", { -7, -3 }, 1.0f },
        { "75 %", {}, 0.75f },
        { "150 %", { -2, 0 }, 1.5f },
    };

    for (const auto& shape : shapes)
        for (const auto& clip : clips)
            for (const auto& placement : placements)
            {
                const auto painter = [&] (juce::Graphics& g)
                {
                    g.addTransform (juce::AffineTransform::scale (placement.scale));
                    shape.paint (g);
                };

                EXPECT_EQ (differencesFromFramework (w, h, placement.origin, clip.list, painter), 0)
                    << shape.name << ", " << clip.name << ", " << placement.name;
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

    for (const auto& clip : clips)
        EXPECT_EQ (differencesFromFramework (w, h, {}, clip, painter), 0)
            << "at " << GetParam() << ", clip of " << clip.getNumRectangles() << " rectangles";

    editor.learnButton->setToggleState (false, juce::dontSendNotification);
    editor.toggleMidiLearn();
}

INSTANTIATE_TEST_SUITE_P (Scales, ScatteredClipWindow, ::testing::Values (0.75f, 1.0f, 1.5f),
                          [] (const auto& scale) { return "percent" + std::to_string ((int) (scale.param * 100.0f)); });
