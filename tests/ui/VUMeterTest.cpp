/*
 * Tests the stereo segment meter: which segments light for a level, their colours, where peak
 * markers fall, how advance moves the shown level and peak over time, what happens with non-finite
 * input, when a repaint is asked for, and how segment count follows size. MeterFixture runs the
 * shared look-and-feel setup before sizing its meter. Each test sets the public level fields
 * directly, calls advance with timestamps in milliseconds, and reads pixels from ImageProbe
 * snapshots. The sizes are chosen so that each segment's centre falls on a known pixel row.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/VUMeter.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
    // Fill behind each snapshot; the geometry tests also treat pixels close to it as undrawn.
    const juce::Colour background (0xff111111);
    // The colour an unlit segment is expected to show; litSegments counts any pixel within 3 of it
    // as unlit.
    const juce::Colour unlitSegment (0xff12100b);

    // A 60 x 204 meter: inner height 200, 40 segments of height 4, bars 9 wide at x 2 and 49.
    struct MeterFixture : SharedLookAndFeelTest
    {
        void SetUp() override
        {
            // Installs the shared look-and-feel before the meter is sized and painted.
            SharedLookAndFeelTest::SetUp();
            meter.setSize (60, 204);
        }

        // Lit segments of a bar counted from the bottom, sampled at each segment's centre.
        int litSegments (const juce::Image& image, int barX, int n, float sp) const
        {
            int lit = 0;
            for (int j = 0; j < n; ++j)
            {
                // Segments sit on a pitch of sp + 1 from the bottom of a 2-pixel inset, so with sp
                // 4 segment 0 is sampled at y 199 and segment 39 at y 4.
                const auto y = (int) (200.0f + 2.0f - (float) (j + 1) * (sp + 1.0f) + sp * 0.5f);
                // x is barX + 4, the middle column of a 9-wide bar.
                if (! ImageProbe::near (image.getPixelAt (barX + 4, y), unlitSegment, 3))
                    ++lit;
            }
            return lit;
        }

        // Drives the meter tick by tick at 16 ms, starting at `startMs`; returns the time reached.
        double run (double startMs, double seconds)
        {
            double now = startMs;
            // The small epsilon stops rounding in the repeated 0.016 sums from adding a tick, so
            // 0.256 s gives exactly 16 ticks.
            for (double t = 0.0; t < seconds - 1.0e-9; t += 0.016)
            {
                now += 16.0;
                meter.advance (now);
            }
            return now;
        }

        VUMeter meter;
    };
}

TEST_F (MeterFixture, SegmentsLitForALevel)
{
    // The scale runs from -48 dB to +6 dB over 40 segments, so position = 40 * (dB + 48) / 54; the
    // expected counts show that a fractional position also lights the segment it reaches into.
    const struct { float level; int lit; const char* why; } cases[] {
        { 1.0f, 36, "0 dB: position 35.6" },
        { 2.0f, 40, "+6 dB lights every segment" },
        { 3.9e-5f, 0, "below the floor" },
        { std::pow (10.0f, -48.0f / 20.0f), 0, "-48 dB is position 0" },
        { 0.5f, 32, "-6 dB: position 31.1" },
    };

    for (const auto& c : cases)
    {
        meter.displayLeft = c.level;
        // The right channel is 12 dB lower, so it can light at most as many segments as the left.
        meter.displayRight = c.level * 0.25f;
        const auto image = ImageProbe::snapshot (meter, background);
        EXPECT_EQ (litSegments (image, 2, 40, 4.0f), c.lit) << c.why;
        EXPECT_LE (litSegments (image, 49, 40, 4.0f), c.lit);
    }

    // Colours by height: green low, amber, orange, red at the top.
    meter.displayLeft = 2.0f;
    // A zero peak keeps the marker out of the colour samples.
    meter.peakLeft = 0.0f;
    const auto full = ImageProbe::snapshot (meter, background);
    ImageProbe::save (full, "ui/meter/meter-full", 3);
    // x 6 is the middle of the left bar; the row formula matches litSegments with sp 4.
    const auto segmentCentre = [&full] (int j) { return full.getPixelAt (6, (int) (202.0f - (float) (j + 1) * 5.0f + 2.0f)); };
    EXPECT_GT (segmentCentre (5).getGreen(), segmentCentre (5).getRed());
    EXPECT_GT (segmentCentre (39).getRed(), 2 * segmentCentre (39).getGreen());
    EXPECT_GT (segmentCentre (30).getRed(), segmentCentre (30).getBlue() + 60);
}

TEST_F (MeterFixture, PeakMarkerDrawnInItsSegment)
{
    meter.displayLeft = 0.0f;
    meter.peakLeft = 1.0f; // segment (int) 35.6 = 35, amber above 0.72 of the scale
    meter.peakRight = 0.1f; // -20 dB: (int) 20.7 = 20, green
    const auto image = ImageProbe::snapshot (meter, background);
    ImageProbe::save (image, "ui/meter/meter-peaks", 3);

    const auto at = [&image] (int barX, int j) { return image.getPixelAt (barX + 4, (int) (202.0f - (float) (j + 1) * 5.0f + 2.0f)); };
    // A marker is a translucent colour blended over the unlit segment; the hex value is printed on
    // failure.
    EXPECT_TRUE (ImageProbe::near (at (2, 35), ImageProbe::over (unlitSegment, juce::Colour (0xd9eebb44)), 3)) << ImageProbe::hex (at (2, 35));
    EXPECT_TRUE (ImageProbe::near (at (49, 20), ImageProbe::over (unlitSegment, juce::Colour (0xd933dd77)), 3)) << ImageProbe::hex (at (49, 20));
    EXPECT_TRUE (ImageProbe::near (at (2, 34), unlitSegment, 3));
    // With no level shown, the marker's own segment is the only one that does not read as unlit.
    EXPECT_EQ (litSegments (image, 2, 40, 4.0f), 1) << "only the marker";
}

TEST_F (MeterFixture, FastRiseSlowFallAndPeakHold)
{
    meter.levelLeft = 1.0f;
    meter.advance (1000.0); // first tick: dt 1/60
    EXPECT_EQ (meter.displayLeft, 1.0f) << "instant rise";
    EXPECT_EQ (meter.peakLeft, 1.0f);
    // Setting a peak starts a 0.5 s hold.
    EXPECT_FLOAT_EQ (meter.holdLeft, 0.5f);

    meter.levelLeft = 0.0f;
    auto now = run (1000.0, 0.256); // 16 ticks
    // 16 ticks of 16 ms with a 0.13 s time constant leave about exp(-1.97), roughly 0.139.
    EXPECT_NEAR (meter.displayLeft, std::exp (-0.256f / 0.13f), 1.0e-4f) << "0.13 s fall";
    EXPECT_EQ (meter.peakLeft, 1.0f) << "held for half a second";

    now = run (now, 0.256); // 0.512 s: the hold has run out on the last tick
    EXPECT_EQ (meter.peakLeft, 1.0f);
    now = run (now, 0.4);
    // 0.4 s into the decay the peak has fallen by a factor of e, from 1 to about 0.368.
    EXPECT_NEAR (meter.peakLeft, std::exp (-1.0f), 1.0e-3f) << "then a 0.4 s decay";

    // A new level at or above the marker restarts the hold.
    const auto marker = meter.peakLeft;
    // A level equal to the marker also restarts the hold.
    meter.levelLeft = marker;
    meter.advance (now += 16.0);
    EXPECT_FLOAT_EQ (meter.holdLeft, 0.5f);
    EXPECT_EQ (meter.peakLeft, marker);
}

TEST_F (MeterFixture, FirstTickAndLongPauses)
{
    meter.displayLeft = 1.0f;
    meter.peakLeft = 1.0f;
    // With no earlier tick, the 5000 ms timestamp gives no interval, so the step is 1/60 s.
    meter.advance (5000.0);
    EXPECT_NEAR (meter.displayLeft, std::exp (-(1.0f / 60.0f) / 0.13f), 1.0e-5f) << "first tick uses 1/60 s";

    const auto before = meter.displayLeft;
    // A 60 s gap is limited to a 0.1 s step.
    meter.advance (65000.0); // a minute later
    EXPECT_NEAR (meter.displayLeft, before * std::exp (-0.1f / 0.13f), 1.0e-5f) << "at most 0.1 s per tick";
}

TEST_F (MeterFixture, NonFiniteLevelsAreSilence)
{
    meter.levelLeft = 0.5f;
    // Sets the time of the last tick and a finite level to compare against.
    meter.advance (100.0);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        meter.levelLeft = bad;
        meter.levelRight = bad;
        run (100.0 + 16.0, 0.1);
        EXPECT_TRUE (std::isfinite (meter.displayLeft) && std::isfinite (meter.peakLeft));
        EXPECT_TRUE (std::isfinite (meter.displayRight) && std::isfinite (meter.peakRight));
        // The left level can only fall from 0.5; the right channel had no level before, so it must
        // stay at zero.
        EXPECT_LE (meter.displayLeft, 0.5f);
        EXPECT_EQ (meter.displayRight, 0.0f);
    }

    meter.levelLeft = 0.25f;
    // The long gap is limited to 0.1 s, and the rise is instant, so the level shown is exactly
    // 0.25.
    meter.advance (10000.0);
    EXPECT_EQ (meter.displayLeft, 0.25f) << "the meter still reads normal levels afterwards";
}

TEST_F (MeterFixture, ScreenNeverKeepsAStalePicture)
{
    // What the screen shows is the last picture painted after a repaint request; after a burst
    // and a long silence it must equal what the meter would draw now.
    auto shown = ImageProbe::snapshot (meter, background);
    double now = 1000.0;

    const auto tick = [&] (float level)
    {
        meter.levelLeft = level;
        meter.levelRight = level * 0.5f;
        // advance returns whether a repaint is wanted, so the snapshot is refreshed only when a
        // real screen would be.
        if (meter.advance (now += 16.0))
            shown = ImageProbe::snapshot (meter, background);
    };

    for (int i = 0; i < 10; ++i)
        tick (0.9f);
    // 400 ticks of 16 ms, long enough for the level and the peak to decay fully.
    for (int i = 0; i < 400; ++i) // 6.4 s of silence
        tick (0.0f);

    ImageProbe::save (shown, "ui/meter/meter-after-burst", 3);
    const auto current = ImageProbe::snapshot (meter, background);
    for (int y = 0; y < current.getHeight(); ++y)
        for (int x = 0; x < current.getWidth(); ++x)
            ASSERT_EQ (shown.getPixelAt (x, y).getARGB(), current.getPixelAt (x, y).getARGB()) << x << "," << y;

    // The peak must reach exactly zero, not just a small value, for the next tick to skip the
    // repaint.
    EXPECT_EQ (meter.peakLeft, 0.0f);
    EXPECT_FALSE (meter.advance (now += 16.0)) << "a silent meter does not repaint";
}

TEST (VUMeterGeometry, SegmentCountFollowsSegmentHeight)
{
    VUMeter meter;
    // The expected counts stay between 4 and 40 across these heights; 1000 still gives 40.
    EXPECT_EQ (meter.segmentCountFor (100.0f), 40);
    meter.segmentHeight = 5.0f;
    EXPECT_EQ (meter.segmentCountFor (100.0f), 20);
    EXPECT_EQ (meter.segmentCountFor (10.0f), 4);
    EXPECT_EQ (meter.segmentCountFor (1000.0f), 40);

    // 20 segments in an inner height of 100: segments of 4 with one unit of gap.
    meter.setSize (60, 104);
    meter.displayLeft = 2.0f;
    const auto image = ImageProbe::snapshot (meter, background);
    ImageProbe::save (image, "ui/meter/meter-20-segments", 3);
    int litRows = 0;
    for (int y = 0; y < 104; ++y)
        if (! ImageProbe::near (image.getPixelAt (6, y), juce::Colour (0xff020604), 3)
            && ! ImageProbe::near (image.getPixelAt (6, y), background, 3))
            ++litRows;
    EXPECT_EQ (litRows, 20 * 4);

    // 0 dB sits at 48/54 of the scale, and NaN maps to position 0.
    EXPECT_FLOAT_EQ (VUMeter::levelToSegments (1.0f, 40), 40.0f * 48.0f / 54.0f);
    EXPECT_EQ (VUMeter::levelToSegments (std::numeric_limits<float>::quiet_NaN(), 40), 0.0f);
}

TEST (VUMeterGeometry, TinyMetersDrawNothing)
{
    VUMeter meter;
    meter.displayLeft = meter.displayRight = 1.0f;

    // A narrow width and two short heights; at each the meter is expected to draw no pixel at all.
    for (const auto& size : { juce::Point<int> (3, 100), juce::Point<int> (60, 19), juce::Point<int> (60, 23) })
    {
        meter.setSize (size.x, size.y);
        const auto image = ImageProbe::snapshot (meter, background);
        EXPECT_EQ (ImageProbe::count (image, image.getBounds(), ImageProbe::differsFrom (background, 0)), 0) << size.x << "x" << size.y;
    }
}
