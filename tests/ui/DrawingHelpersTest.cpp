/*
 * Checks the drawing helpers and the two-position switch, either by comparing text and widths
 * against worked values or by painting into images through ImageProbe and reading pixels back.
 * Frequency formatting and button widths are checked against tables of inputs and expected
 * results. The bevel bar, recessed plate and switch LED are painted over a fixed background and
 * sampled at chosen points. Line strokes and rounded-rectangle outlines are compared with the
 * framework's own addLineSegment and stroke, path for path and pixel for pixel. The width test
 * acquires the shared look and feel before measuring and releases it at the end.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/TwoPositionSwitch.h"
#include "support/ImageProbe.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
    // Shared panel colour for the painted tests: the sliver test counts every pixel that differs
    // from it at tolerance 0, so a helper that draws nothing must leave it exactly as it is.
    const juce::Colour background (0xff303030);
}

TEST (FormatFrequency, HertzBelowAKilohertzKilohertzAbove)
{
    // The kilohertz switch is decided on the input, not on the rounded text, so 999.5 stays below
    // 1000 and prints as "1000 Hz" rather than "1.0 kHz". Negatives keep their sign, and every
    // non-finite input gives "-- Hz".
    const struct { double hz; const char* text; } cases[] {
        { 999.4, "999 Hz" },
        { 999.5, "1000 Hz" }, // the half rounds to even
        { 998.5, "998 Hz" },
        { 1000.0, "1.0 kHz" },
        { 12345.0, "12.3 kHz" },
        { -1500.0, "-1.5 kHz" },
        { 0.0, "0 Hz" },
        { std::numeric_limits<double>::quiet_NaN(), "-- Hz" },
        { std::numeric_limits<double>::infinity(), "-- Hz" },
        { -std::numeric_limits<double>::infinity(), "-- Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatFrequency (c.hz), juce::String (c.text)) << c.hz;
}

TEST (MeasureTextButtonWidth, CaptionWidthInBoldElevenPlusPadding)
{
    // Paired with releaseSharedLookAndFeel at the end, so that every measurement below runs with
    // the shared look and feel in place.
    acquireSharedLookAndFeel();

    for (const auto* caption : { "TAP", "MIDI LEARN", "" })
    {
        // The expected width is the caption's width in the bold face at height 11, truncated to
        // int, plus 24 of padding, so an empty caption gives exactly 24, as checked below.
        const auto expected = (int) juce::Font (uiFontName(), "Bold", 11.0f).getStringWidthFloat (caption) + 24;
        EXPECT_EQ (measureTextButtonWidth (caption), expected) << caption;
    }

    EXPECT_EQ (measureTextButtonWidth (""), 24);
    EXPECT_GT (measureTextButtonWidth ("MIDI LEARN"), measureTextButtonWidth ("TAP"));
    // smallBoldFont is a separate bold face at height 10; it is checked here alongside the
    // height-11 face that the button measure uses.
    EXPECT_EQ (smallBoldFont().getHeight(), 10.0f);
    EXPECT_TRUE (smallBoldFont().isBold());

    releaseSharedLookAndFeel();
}

TEST (DrawBevelBar, GradientFromBrightTopToDarkBottomWithHighlight)
{
    const juce::Colour green (0xff3cb43c);
    // Two bars are painted in one image: a 16 x 36 bar that carries the strip, and a 4 x 2 bar
    // over its top-left corner. Every sample below is taken at x 10, clear of the small bar.
    const auto image = ImageProbe::paint (20, 40, background, [&] (juce::Graphics& g)
    {
        drawBevelBar (g, { 2.0f, 2.0f, 16.0f, 36.0f }, green);  // highlight strip on top
        drawBevelBar (g, { 2.0f, 2.0f, 4.0f, 2.0f }, green);    // too small for one: no strip
    });
    ImageProbe::save (image, "ui/helpers/bevel-bar", 6);

    // Below the highlight strip (0.3 of the height) the plain gradient shows: near the bottom
    // it approaches the darkened colour.
    const auto bottom = image.getPixelAt (10, 37);
    // Row 37 is the last row inside the bar, which ends at y 38, so it must be within 6 of
    // darker(0.2), the gradient's end colour.
    EXPECT_TRUE (ImageProbe::near (bottom, green.darker (0.2f), 6)) << ImageProbe::hex (bottom);

    // Inside the strip the brightened colour is lifted by 0x38 white.
    const auto strip = image.getPixelAt (10, 5);
    // Row 5 lies inside the strip, which covers 0.3 × 36 = 10.8 rows from y 2. The 0.98 factor
    // leaves slack for blending with the gradient underneath.
    EXPECT_GT (strip.getBrightness(), green.brighter (0.3f).getBrightness() * 0.98f);

    const auto middle = image.getPixelAt (10, 25);
    // Row 25 is below the strip and above the bottom, so the gradient still has more green there
    // than at row 37.
    EXPECT_GT (middle.getGreen(), bottom.getGreen());
}

TEST (DrawBevelBar, NoHighlightOnNarrowOrFlatSegments)
{
    const juce::Colour red (0xffdd3030);

    // One bar is 4 wide (narrow) and the other 2 high (flat); each is painted into an image
    // exactly its own size.
    for (const auto& bar : { juce::Rectangle<float> (0.0f, 0.0f, 4.0f, 20.0f), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 2.0f) })
    {
        const auto with = ImageProbe::paint ((int) bar.getWidth(), (int) bar.getHeight(), background,
                                             [&] (juce::Graphics& g) { drawBevelBar (g, bar, red); });

        // The reference is built by hand: the same vertical gradient, from brighter(0.3) at the
        // top to darker(0.2) at the bottom along the bar's centre x, with no strip.
        juce::Image gradientOnly (juce::Image::ARGB, with.getWidth(), with.getHeight(), true);
        {
            juce::Graphics g (gradientOnly);
            g.fillAll (background);
            g.setGradientFill (juce::ColourGradient (red.brighter (0.3f), bar.getCentreX(), 0.0f,
                                                     red.darker (0.2f), bar.getCentreX(), bar.getHeight(), false));
            g.fillRect (bar);
        }

        // Every pixel must match within 1, so any highlight drawn on these bars would fail at its
        // own coordinates.
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = 0; x < with.getWidth(); ++x)
                ASSERT_TRUE (ImageProbe::near (with.getPixelAt (x, y), gradientOnly.getPixelAt (x, y), 1)) << x << "," << y;
    }
}

TEST (DrawRecessedPlate, NothingOnSlivers)
{
    // Each area is 1.9 thick in one direction. With zero insets the plate must change not a single
    // pixel of the 40 x 40 image.
    for (const auto& area : { juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 1.9f), juce::Rectangle<float> (0.0f, 0.0f, 1.9f, 40.0f) })
    {
        const auto image = ImageProbe::paint (40, 40, background, [&] (juce::Graphics& g) { drawRecessedPlate (g, area, 0.0f, 0.0f); });
        EXPECT_EQ (ImageProbe::count (image, image.getBounds(), ImageProbe::differsFrom (background, 0)), 0);
    }
}

TEST (DrawRecessedPlate, DarkPlateWithRoundedCorners)
{
    // Area 60 x 23 with insets 5 and 1.5: the plate is (5, 1.5, 50, 20), corner 7.
    const auto image = ImageProbe::paint (60, 23, background, [] (juce::Graphics& g)
    {
        drawRecessedPlate (g, { 0.0f, 0.0f, 60.0f, 23.0f }, 5.0f, 1.5f);
    });
    ImageProbe::save (image, "ui/helpers/recessed-plate", 6);

    // (30, 12) is in the middle of the plate, far from the rounded corners.
    const auto centre = image.getPixelAt (30, 12);
    EXPECT_LT (centre.getBrightness(), 0.1f) << ImageProbe::hex (centre);
    // x 2 lies inside the 5-unit left inset, so that pixel must stay exactly the background
    // colour.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (2, 12), background, 0)) << "left inset untouched";
    // (5, 2) is the plate's top-left corner, which the radius of 7 cuts away, so it only has to be
    // near the background, within 12.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (5, 2), background, 12)) << "corner cut by the 7-unit radius";
    // x 12 is 7 past the plate's left edge at 5, where the top edge runs straight, so that pixel
    // must differ from the background.
    EXPECT_FALSE (ImageProbe::near (image.getPixelAt (12, 2), background, 12)) << "the top edge past the corner is drawn";
}

TEST (DrawSwitchLed, GlowsWhenOnDarkWhenOff)
{
    const auto image = ImageProbe::paint (60, 30, juce::Colours::black, [] (juce::Graphics& g)
    {
        // Both LEDs have radius 5 and their centres are 30 apart, so the on LED's glow, reaching
        // 13, stays clear of the off LED's body from 40 to 50.
        drawSwitchLed (g, 15.0f, 15.0f, 5.0f, true);
        drawSwitchLed (g, 45.0f, 15.0f, 5.0f, false);
    });
    ImageProbe::save (image, "ui/helpers/switch-led", 6);

    // Each sample is one pixel off its LED's centre and inside the body.
    const auto on = image.getPixelAt (16, 16), off = image.getPixelAt (46, 16);
    EXPECT_GT (on.getRed(), 180) << ImageProbe::hex (on);
    EXPECT_LT (on.getBlue(), 80);
    EXPECT_LT (off.getBrightness(), 0.15f) << ImageProbe::hex (off);

    // The glow reaches beyond the body (2.6 r) when on, nothing outside the body when off.
    EXPECT_GT (image.getPixelAt (15 + 8, 15).getRed(), 0);
    // x 53 is 8 from the off LED's centre, past its radius of 5, so that pixel must be untouched
    // black; the same 8 units on the on side fall inside its glow of 2.6 × 5 = 13.
    EXPECT_EQ (image.getPixelAt (45 + 8, 15).getARGB(), juce::Colours::black.getARGB());
}

TEST (TwoPositionSwitch, EveryClickFlipsAndReports)
{
    TwoPositionSwitch modeSwitch;
    modeSwitch.setSize (40, 16);

    const auto click = [&modeSwitch]
    {
        // Builds a press aimed at the switch and calls mouseDown directly, without going through
        // the desktop, so each call counts as exactly one click.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &modeSwitch, &modeSwitch, juce::Time::getCurrentTime(), {},
                                      juce::Time::getCurrentTime(), 1, false);
        modeSwitch.mouseDown (event);
    };

    click(); // no onChange: still flips
    // The first click turned the switch to true, so it started out false.
    EXPECT_TRUE (modeSwitch.isSync);

    std::vector<bool> reported;
    modeSwitch.onChange = [&reported] (bool sync) { reported.push_back (sync); };
    click();
    click();
    // Starting from true, two clicks report false and then true: onChange receives the new state
    // after each flip.
    EXPECT_EQ (reported, (std::vector<bool> { false, true }));
    EXPECT_TRUE (modeSwitch.isSync);
}

// A knob's strokes share one line's length; the outline must be the framework's own to the bit,
// or the dots would shift by a rounding step.
TEST (AddLineStroke, SameOutlineAsTheFrameworksLineSegment)
{
    // Fixed lines cover the edge cases: vertical, horizontal, zero-length, and a tiny line through
    // the origin.
    const juce::Line<float> lines[] {
        { 36.0f, 36.0f, 12.3f, 9.87f }, { 0.1f, 0.2f, 0.1f, 40.0f }, { -3.5f, 7.25f, 100.125f, 7.25f },
        { 48.7f, 13.1f, 48.7f, 13.1f }, { 1.0e-3f, 2.0f, -1.0e-3f, -2.0f }, { 523.9f, 311.4f, 498.2f, 287.6f },
    };

    // A fixed seed keeps the 200 random lines the same on every run.
    juce::Random random (0x5eed);

    for (int i = 0; i < 200; ++i)
    {
        // Endpoints fall between -50 and 250, and thicknesses between 0 and 6.
        const juce::Line<float> line (random.nextFloat() * 300.0f - 50.0f, random.nextFloat() * 300.0f - 50.0f,
                                      random.nextFloat() * 300.0f - 50.0f, random.nextFloat() * 300.0f - 50.0f);
        const auto thickness = random.nextFloat() * 6.0f;
        const auto delta = line.getEnd() - line.getStart();

        juce::Path ours, theirs;
        // addLineStroke takes the length worked out beforehand in double through juce_hypot, and
        // must still produce a path equal to addLineSegment's.
        addLineStroke (ours, line, juce::juce_hypot ((double) delta.x, (double) delta.y), thickness);
        theirs.addLineSegment (line, thickness);
        // ASSERT stops at the first random line that differs, so only that line's endpoints are
        // reported.
        ASSERT_TRUE (ours == theirs) << line.getStartX() << ", " << line.getStartY() << " to " << line.getEndX() << ", " << line.getEndY();
    }

    for (const auto& line : lines)
    {
        for (const float thickness : { 0.0f, 0.36f, 1.0f, 2.575f, 4.0f })
        {
            const auto delta = line.getEnd() - line.getStart();
            juce::Path ours, theirs;
            addLineStroke (ours, line, juce::juce_hypot ((double) delta.x, (double) delta.y), thickness);
            theirs.addLineSegment (line, thickness);
            EXPECT_TRUE (ours == theirs) << line.getStartX() << ", " << line.getStartY() << ", thickness " << thickness;
        }
    }
}

// A kept outline fills exactly the pixels of the framework's own stroke, the first time (when it
// is made) and every time after, also when the same rectangle is painted at another scale.
TEST (StrokeRoundedRectangle, SamePixelsAsTheFrameworksStroke)
{
    struct Case { juce::Rectangle<float> area; float corner, thickness; };
    const Case cases[] {
        { { 2.0f, 2.0f, 93.0f, 58.0f }, 4.0f, 1.0f },       // a pad's border
        { { 6.5f, 6.5f, 81.0f, 46.0f }, 4.0f, 2.0f },       // its learn ring
        { { 0.5f, 0.5f, 55.0f, 19.0f }, 2.0f, 1.0f },
        { { 3.3f, 4.7f, 40.2f, 12.9f }, 7.5f, 0.8f },       // corners wider than half the height
        { { 10.0f, 10.0f, 0.0f, 0.0f }, 3.0f, 1.5f },       // empty
        { { 1.0f, 1.0f, 30.0f, 30.0f }, 0.0f, 2.5f },       // square corners
    };

    // Paints every case into one 160 x 110 image at the given scale, with keepingStrokeOutlines
    // set as asked, repeated the given number of times.
    const auto paint = [&] (float scale, bool keep, int times)
    {
        juce::Image image (juce::Image::ARGB, 160, 110, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // keepingStrokeOutlines is a global switch, and it is set back to true before returning,
        // whichever value was asked for.
        keepingStrokeOutlines = keep;

        for (int i = 0; i < times; ++i)
            for (const auto& c : cases)
            {
                // A translucent colour makes repeated passes build up coverage, so a pixel covered
                // differently after reuse shows as a difference.
                g.setColour (juce::Colour (0xa0ffb040));
                strokeRoundedRectangle (g, c.area, c.corner, c.thickness);
            }

        keepingStrokeOutlines = true;
        return image;
    };

    for (const float scale : { 0.75f, 1.0f, 1.25f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto framework = paint (scale, false, 1);
        // The framework's stroke, painted once, is the reference: kept outlines must match it on
        // their first use.
        EXPECT_EQ (ImageProbe::differingPixels (framework, paint (scale, true, 1)), 0);
        // Three passes each way check that outlines reused after they are made still cover the
        // same pixels.
        EXPECT_EQ (ImageProbe::differingPixels (paint (scale, false, 3), paint (scale, true, 3)), 0);
    }
}
