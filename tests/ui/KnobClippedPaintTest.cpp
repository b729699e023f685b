/*
 * Runs five knob looks as separate parameterised cases, each painting a rotary slider through the
 * shared look and feel. Each case paints under three clips: the whole image, a frame around the
 * dial and a lattice of small rectangles. ClippedPaint must find no differences from drawing
 * everything under any of them. The fixture pins the learn pulse clock so every paint sees the
 * same pulse, and clears the learn globals afterwards so one look's state does not reach other
 * tests.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"
#include "support/ClippedPaint.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>

namespace
{
    // thumb is an ARGB colour; a minimum of -1 makes the slider's range run from below zero up to
    // 1.
    struct Look { const char* name; double minimum; juce::uint32 thumb; bool learning; bool armed; bool enabled; };

    // Lets gtest print a look by its name in failure messages.
    void PrintTo (const Look& look, std::ostream* os) { *os << look.name; }

    // Each look runs as a test of its own, so a test command spreads them over its cores.
    struct KnobClippedPaint : SharedLookAndFeelTest, ::testing::WithParamInterface<Look>
    {
        juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

        void SetUp() override
        {
            SharedLookAndFeelTest::SetUp();
            // This is the same ID that setDotsStyle gives a knob's slider.
            slider.setComponentID ("dots");
            // A fixed clock holds the learn pulse at one phase, so the whole paint and each
            // clipped paint see the same pulse.
            learnPulseClock = [] { return 123456.0; };
        }

        void TearDown() override
        {
            // The globals set in the test body are cleared before the shared look and feel is
            // released.
            learnPulseClock = nullptr;
            midiLearnActive = false;
            midiLearnArmedComponent = nullptr;
            SharedLookAndFeelTest::TearDown();
        }
    };
}

// A knob painted whole or in a few small areas (the strips around its dial that the learn pulse
// repaints, or scattered specks) comes out exactly as when every piece is drawn in the clip given:
// at any value, size, scale and sub-pixel offset, learning or not, armed, disabled, either colour.
TEST_P (KnobClippedPaint, SmallAreasMatchTheWholeKnob)
{
    const auto& look = GetParam();
    slider.setRange (look.minimum, 1.0);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (look.thumb));
    slider.setEnabled (look.enabled);
    midiLearnActive = look.learning;
    midiLearnArmedComponent = look.armed ? &slider : nullptr;

    for (const int size : { 9, 23, 44, 57, 96 })
    {
        for (const float scale : { 0.75f, 1.0f, 1.5f })
        {
            for (const float pos : { 0.0f, 0.37f, 0.5f, 1.0f })
            {
                const auto paint = [&] (juce::Graphics& g)
                {
                    g.addTransform (juce::AffineTransform::scale (scale).translated (3.3f, 2.6f));
                    // The knob is drawn at (4, 5), size by size + 3 so it is not square, sweeping
                    // from 1.2π to 2.8π.
                    lookAndFeel->drawRotarySlider (g, 4, 5, size, size + 3, pos, juce::MathConstants<float>::pi * 1.2f,
                                                   juce::MathConstants<float>::pi * 2.8f, slider);
                };

                // The image side covers the knob plus a margin: for size 44 at scale 1.5 it is
                // ceil(58 × 1.5) + 6 = 93.
                const int extent = (int) std::ceil ((float) (size + 14) * scale) + 6;
                // dial follows the knob's device bounds: the 3, 2 translation plus the scaled
                // position, and 2 larger each way to cover rounding.
                const juce::Rectangle<int> dial (3 + (int) (4.0f * scale), 2 + (int) (5.0f * scale),
                                                 (int) ((float) size * scale) + 2, (int) ((float) (size + 3) * scale) + 2);
                juce::RectangleList<int> ring;
                ClippedPaint::addFrame (ring, dial, 0.66f);

                // Under all three clips the paint must match drawing everything, pixel for pixel.
                for (const auto& clip : { juce::RectangleList<int> ({ extent, extent }), ring,
                                          ClippedPaint::lattice ({ extent, extent }, 7, 5, 3, 2) })
                    ASSERT_EQ (ClippedPaint::differencesFromDrawingEverything (extent, extent, clip, paint), 0)
                        << look.name << ", size " << size << ", scale " << scale << ", position " << pos
                        << ", clip " << clip.getNumRectangles() << " rectangles";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Looks, KnobClippedPaint,
                          ::testing::Values (Look { "plain", 0.0, 0xff74cc3e, false, false, true },
                                             Look { "learn_candidate", 0.0, 0xff74cc3e, true, false, true },
                                             Look { "learn_armed", 0.0, 0xff74cc3e, true, true, true },
                                             Look { "bipolar_candidate", -1.0, 0xffcf6418, true, false, true },
                                             Look { "disabled_candidate", 0.0, 0xffcc9020, true, false, false }),
                          [] (const auto& look) { return std::string (look.param.name); });
