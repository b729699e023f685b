/*
 * Tests the master strip's level knob, its dB readout, its layout at two heights and its peak
 * meter. The fixture builds the strip over a MixState and wires its level callbacks to a local
 * float, so each test can move the level from either side. Calling timerCallback stands in for
 * each tick: it mirrors the level into the knob and feeds the mix's peaks into the held meter
 * values. Meter checks read painted pixels, using the segment geometry the strip is expected to
 * draw.
 */
#include "editor/MasterStrip.h"
#include "processor/MixState.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>

namespace
{
    class MasterStripTest : public SharedLookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            SharedLookAndFeelTest::SetUp();
            strip = std::make_unique<MasterStrip> (&mix);
            strip->setBounds (0, 0, 80, 216);
            strip->onGetLevel = [this] { return level; };
            // The setter clamps to 0..1, so a write past either end leaves a level inside that
            // range.
            strip->onSetLevel = [this] (float v) { level = juce::jlimit (0.0f, 1.0f, v); };
        }

        void TearDown() override
        {
            strip.reset();
            SharedLookAndFeelTest::TearDown();
        }

        /** Lit segments of one channel, counted on the painted meter. */
        int litSegmentsOnScreen (int channel)
        {
            const auto image = ImageProbe::snapshot (*strip, juce::Colours::black);
            const auto m = strip->meterArea;
            // Rebuilds the meter's geometry: the top 11 pixels are trimmed, then there are
            // segments about 5 pixels tall, at least 8 of them. A 96-high meter gives 85-high
            // bars, 85 / 5 = 17 segments, s = 5.0.
            const auto bars = m.withTrimmedTop (11);
            const int n = juce::jmax (8, bars.getHeight() / 5);
            const float s = (float) bars.getHeight() / (float) n;
            // Samples 8 pixels into the channel's half; the right channel is offset by half the
            // meter width, 33 pixels at width 66.
            const int x = bars.getX() + channel * (m.getWidth() / 2) + 8;
            int lit = 0;

            for (int k = 0; k < n; ++k)
            {
                // Centre of segment k, counted up from the bottom: k = 0 lies 2.5 pixels above the
                // bars' bottom when s is 5.
                const int y = juce::roundToInt ((float) bars.getBottom() - ((float) k + 0.5f) * s);
                // Lit bars are bright; unlit ones are near black even under a scale hairline.
                const auto pixel = image.getPixelAt (x, y);
                if (juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 0x60)
                    ++lit;
            }

            return lit;
        }

        MixState mix;
        float level = 0.75f;
        std::unique_ptr<MasterStrip> strip;
    };
}

TEST_F (MasterStripTest, LevelReadout)
{
    struct Case { double value; const char* text; };
    // Anything below 0.001 reads "-inf"; 0.001 is the first finite value, -60 dB. 0.75 gives
    // 20·log10(0.75) ≈ -2.499, shown as -2.5.
    for (const auto& c : { Case { 0.75, "-2.5 dB" }, Case { 1.0, "0.0 dB" }, Case { 0.0005, "-inf" },
                           Case { 0.0009, "-inf" }, Case { 0.001, "-60.0 dB" } })
        EXPECT_EQ (MasterStrip::formatLevel (c.value), c.text) << c.value;

    EXPECT_EQ (strip->levelKnob->valueLabel.getText(), "-2.5 dB");
    EXPECT_EQ (strip->getComponentID(), "siren");
    EXPECT_EQ (strip->levelKnob->getComponentID(), "siren_volume");
    EXPECT_EQ (strip->levelKnob->slider.getComponentID(), "dots");
}

TEST_F (MasterStripTest, LayoutExpandedAndCollapsed)
{
    // At 216 pixels the meter and knob are stacked, each 96 high; at 40 pixels the knob gets no
    // room and the meter alone fills the strip.
    EXPECT_EQ (strip->levelKnob->getBounds(), juce::Rectangle<int> (7, 116, 66, 96));
    EXPECT_EQ (strip->meterArea, juce::Rectangle<int> (7, 16, 66, 96));

    strip->setBounds (0, 0, 80, 40);
    EXPECT_TRUE (strip->levelKnob->getBounds().isEmpty());
    EXPECT_EQ (strip->meterArea, juce::Rectangle<int> (8, 15, 64, 22));
}

TEST_F (MasterStripTest, KnobWritesAndFollowsTheSirenLevel)
{
    strip->levelKnob->slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (level, 0.5f);

    // A change from elsewhere reaches the knob and its readout on the next tick ...
    level = 1.0f;
    strip->timerCallback();
    EXPECT_EQ (strip->levelKnob->slider.getValue(), 1.0);
    EXPECT_EQ (strip->levelKnob->valueLabel.getText(), "0.0 dB");

    // ... but one smaller than 0.001 is not mirrored.
    level = 0.9995f;
    strip->timerCallback();
    EXPECT_EQ (strip->levelKnob->slider.getValue(), 1.0);

    // Without callbacks nothing is read or written.
    strip->onGetLevel = nullptr;
    strip->onSetLevel = nullptr;
    level = 0.2f;
    strip->timerCallback();
    strip->levelKnob->slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (level, 0.2f);
    EXPECT_EQ (strip->levelKnob->valueLabel.getText(), MasterStrip::formatLevel (0.3));
}

// 17 segments in the base layout: 0 dB lights 15, +6 dB all 17, silence none; the peak holds and
// falls by 0.82 a tick.
TEST_F (MasterStripTest, MeterSegmentsAndBallistics)
{
    EXPECT_EQ (MasterStrip::litSegments (1.0f, 17), 15);
    EXPECT_EQ (MasterStrip::litSegments (2.0f, 17), 17);
    EXPECT_EQ (MasterStrip::litSegments (0.0f, 17), 0);
    EXPECT_EQ (MasterStrip::litSegments (std::numeric_limits<float>::quiet_NaN(), 17), 0);
    EXPECT_EQ (MasterStrip::litSegments (std::numeric_limits<float>::infinity(), 17), 0);

    mix.peakL = 1.0f;
    // 2.0 is +6 dB, enough to light all 17 segments.
    mix.peakR = 2.0f;
    strip->timerCallback();
    EXPECT_EQ (litSegmentsOnScreen (0), 15);
    EXPECT_EQ (litSegmentsOnScreen (1), 17);
    ImageProbe::save (ImageProbe::snapshot (*strip, juce::Colours::black), "editor/master-strip-loud", 2);

    mix.peakL = 0.0f;
    mix.peakR = 0.0f;
    strip->timerCallback();
    // Once the input falls silent, each tick multiplies the held peak by 0.82: 1.0 becomes 0.82
    // and 2.0 becomes 1.64.
    EXPECT_FLOAT_EQ (strip->heldPeakL, 0.82f);
    EXPECT_FLOAT_EQ (strip->heldPeakR, 1.64f);

    // After 200 more ticks, 0.82^200 is far below the lowest segment.
    for (int i = 0; i < 200; ++i)
        strip->timerCallback();
    EXPECT_EQ (litSegmentsOnScreen (0), 0);

    // A broken peak never sticks in the meter.
    mix.peakL = std::numeric_limits<float>::quiet_NaN();
    strip->timerCallback();
    EXPECT_TRUE (std::isfinite (strip->heldPeakL));
}

TEST_F (MasterStripTest, TopSegmentsColours)
{
    mix.peakL = 2.0f;
    strip->timerCallback();
    const auto image = ImageProbe::snapshot (*strip, juce::Colours::black);
    const auto bars = strip->meterArea.withTrimmedTop (11);
    // Assumes the 17 segments of the 216-high layout.
    const float s = (float) bars.getHeight() / 17.0f;

    // With 17 segments the top two are orange and none is red.
    const auto topCentre = juce::Point<int> (bars.getX() + 10, juce::roundToInt ((float) bars.getY() + 0.5f * s));
    const auto pixel = image.getPixelAt (topCentre.x, topCentre.y);
    EXPECT_GT (pixel.getRed(), pixel.getGreen()) << ImageProbe::hex (pixel);
    EXPECT_GT (pixel.getGreen(), pixel.getBlue()) << ImageProbe::hex (pixel);
    ImageProbe::save (image, "editor/master-strip-full", 2);

    // The collapsed meter is only saved as an image; nothing is asserted on it.
    strip->setBounds (0, 0, 80, 40);
    ImageProbe::save (ImageProbe::snapshot (*strip, juce::Colours::black), "editor/master-strip-collapsed", 2);
}
