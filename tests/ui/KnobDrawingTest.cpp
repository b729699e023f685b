/*
 * Renders the rotary knob of the shared look-and-feel into offscreen images and checks the result
 * pixel by pixel. The KnobDrawing fixture sets up one slider with a fixed ID, thumb colour and
 * range. Its draw method passes that slider to drawRotarySlider over a square of the chosen size
 * on a dark panel. Geometry repeats the knob's radii as fractions of R, so tests can find dot,
 * pointer, veil and ring pixels by angle and radius, and litDots uses it to sample the 33 dots.
 * Tests change the slider's range, colour and enablement and the learn globals, then compare
 * sampled pixels with expected colours or save images.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/LearnHighlight.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
    const juce::Colour panel (0xff161616);
    // The knob sweeps from 1.2 pi to 2.8 pi, 1.6 pi in all, centred on 2 pi, so half travel points
    // straight up.
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

    struct KnobDrawing : SharedLookAndFeelTest
    {
        // The slider is never shown. It only carries the range, colour, ID and enablement that
        // drawRotarySlider reads.
        juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

        void SetUp() override
        {
            SharedLookAndFeelTest::SetUp();
            slider.setComponentID ("dots");
            slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff74cc3e));
            // A 0..1 range makes the knob unipolar. The bipolar tests switch it to -1..1 and back.
            slider.setRange (0.0, 1.0);
        }

        // The position is a proportion of travel, 0 at startAngle and 1 at endAngle, not a slider
        // value.
        juce::Image draw (int size, float position)
        {
            return ImageProbe::paint (size, size, panel, [&] (juce::Graphics& g)
            {
                lookAndFeel->drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
            });
        }

        // Geometry of a knob drawn in size x size.
        struct Geometry
        {
            // R is the base radius. R1 is where the dots start, R2 is where minor dots end and R3
            // is where major dots end.
            float cx, cy, R, R1, R2, R3;

            juce::Point<float> at (float t, float r) const
            {
                // Angles run clockwise from twelve o'clock, hence sin for x and minus cos for y.
                // Example: t = 0.5 gives theta = 2 pi, so the point is (cx, cy - r), straight
                // above the centre.
                const auto theta = startAngle + t * (endAngle - startAngle);
                return { cx + r * std::sin (theta), cy - r * std::cos (theta) };
            }
        };

        static Geometry geometry (int size)
        {
            // For size 200, R = 0.63 * 100 = 63, so R1 is about 72.4, R2 about 79.1 and R3 about
            // 95.2 pixels.
            const auto R = 0.63f * (float) size / 2.0f;
            return { (float) size / 2.0f, (float) size / 2.0f, R, 1.149f * R, 1.255f * R, 1.511f * R };
        }

        // Which of the 33 dots are lit, judged by the pixel in the middle of each dot.
        static std::vector<int> litDots (const juce::Image& image, int size)
        {
            const auto k = geometry (size);
            std::vector<int> lit;

            for (int i = 0; i <= 32; ++i)
            {
                // Every fourth dot (0, 4 ... 32) is a major dot reaching to R3, and the rest stop
                // at R2. Sampling halfway along each dot keeps the probe inside it: at size 200
                // that is a radius of about 83.8 for majors and about 75.7 for minors.
                const auto outer = i % 4 == 0 ? k.R3 : k.R2;
                const auto p = k.at ((float) i / 32.0f, (k.R1 + outer) / 2.0f);
                // Only a perceived brightness above 0.4 counts as lit.
                if (image.getPixelAt ((int) p.x, (int) p.y).getPerceivedBrightness() > 0.4f)
                    lit.push_back (i);
            }

            return lit;
        }

        static std::vector<int> range (int first, int last)
        {
            std::vector<int> v;
            for (int i = first; i <= last; ++i)
                v.push_back (i);
            return v;
        }
    };
}

TEST_F (KnobDrawing, TooSmallDrawsNothing)
{
    // At size 8 every pixel must stay exactly the panel colour, while at size 9 something must be
    // drawn, so the cut-off lies between these two sizes.
    const auto tiny = draw (8, 0.5f);
    EXPECT_EQ (ImageProbe::count (tiny, tiny.getBounds(), ImageProbe::differsFrom (panel, 0)), 0) << "R0 = 4";

    const auto smallest = draw (9, 0.5f);
    EXPECT_GT (ImageProbe::count (smallest, smallest.getBounds(), ImageProbe::differsFrom (panel, 0)), 20);
}

TEST_F (KnobDrawing, UnipolarDotsLightUpToTheValue)
{
    // Out-of-range and non-finite positions must clamp: NaN and negatives draw as 0, and values
    // above 1 and infinity draw as 1. Example: 0.2 of 32 steps is 6.4, so dots 0 to 6 are lit and
    // dot 7 is not.
    const struct { float position; std::vector<int> lit; const char* why; } cases[] {
        { 0.0f, { 0 }, "the first dot at the start" },
        { 0.5f, range (0, 16), "17 dots at half way" },
        { 1.0f, range (0, 32), "all 33 at the end" },
        { 0.2f, range (0, 6), "6.4 dots' worth lights 0..6" },
        { std::numeric_limits<float>::quiet_NaN(), { 0 }, "not a number: drawn at the start" },
        { -0.4f, { 0 }, "below the travel: drawn at the start" },
        { 1.7f, range (0, 32), "above the travel: drawn at the end" },
        { std::numeric_limits<float>::infinity(), range (0, 32), "infinity: drawn at the end" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (litDots (draw (200, c.position), 200), c.lit) << c.why;

    ImageProbe::save (draw (200, 0.5f), "ui/knobs/unipolar-half");
}

TEST_F (KnobDrawing, BipolarDotsLightFromTheCentre)
{
    // With a -1..1 range, position 0.5 is value 0. Lighting therefore starts at the centre dot 16
    // and runs towards the value in either direction.
    slider.setRange (-1.0, 1.0);
    const auto k = geometry (200);

    const auto centre = draw (200, 0.5f); // value 0
    EXPECT_EQ (litDots (centre, 200), std::vector<int> { 16 });
    EXPECT_EQ (litDots (draw (200, 0.0f), 200), range (0, 16)) << "value -1";
    EXPECT_EQ (litDots (draw (200, 1.0f), 200), range (16, 32)) << "value +1";
    // Position 0.75 is value +0.5, which lights dots 16 to 24.
    EXPECT_EQ (litDots (draw (200, 0.75f), 200), range (16, 24)) << "value +0.5";
    ImageProbe::save (centre, "ui/knobs/bipolar-centre");

    // The centre mark reaches past the major dots, straight up.
    const auto above = k.at (0.5f, k.R3 + 0.03f * k.R);
    // The probe sits 0.03 R beyond the ends of the major dots at t = 0.5, where only the centre
    // mark reaches.
    EXPECT_GT (centre.getPixelAt ((int) above.x, (int) above.y).getGreen(), 150) << "centre mark";
    // At t = 0.5 the angle is 2 pi, so the probe lies straight above the centre.
    EXPECT_NEAR (above.x, k.cx, 0.01f);

    // The same pixel on a unipolar knob at the same position must be dark, so the mark depends on
    // the range, not on the position.
    slider.setRange (0.0, 1.0);
    const auto unipolar = draw (200, 0.5f);
    EXPECT_LT (unipolar.getPixelAt ((int) above.x, (int) above.y).getGreen(), 60) << "no mark on a unipolar knob";
}

TEST_F (KnobDrawing, DotColoursFromTheThumbColour)
{
    // R = 100: major dots 3.8 px wide, so the middle of an unlit one is exactly its colour.
    const int size = 317;
    // 0.63 * 317 / 2 is about 99.9, so R is close to 100 and the centre pixel of a major dot
    // carries its colour unblended.
    const auto k = geometry (size);
    // At position 0.5 the last major dot (t = 1) is unlit and the first (t = 0) is lit.
    const auto unlitMajor = k.at (1.0f, (k.R1 + k.R3) / 2.0f);
    const auto litMajor = k.at (0.0f, (k.R1 + k.R3) / 2.0f);

    // Each case pairs a thumb colour with its expected unlit colour and lit core. In the second
    // case, the unlit colour is the thumb at 0.34 brightness, 0.9 saturation and alpha 0xe6. A
    // fully transparent thumb must fall back to the same colours as the fixture's default thumb.
    const struct { juce::uint32 thumb; juce::Colour off, core; } cases[] {
        { 0xff74cc3e, juce::Colour (0xff2c461c), juce::Colour (0xff74cc3e) },
        { 0xffcf6418, juce::Colour (0xffcf6418).withMultipliedBrightness (0.34f).withMultipliedSaturation (0.9f).withAlpha ((juce::uint8) 0xe6),
          juce::Colour (0xffcf6418) },
        { 0x00000000, juce::Colour (0xff2c461c), juce::Colour (0xff74cc3e) }, // no colour: knob green
    };

    for (const auto& c : cases)
    {
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (c.thumb));
        const auto image = draw (size, 0.5f);
        const auto off = image.getPixelAt ((int) unlitMajor.x, (int) unlitMajor.y);
        // The unlit dot is partly transparent, so the expected pixel is that dot composited over
        // the panel, within 3 per channel.
        EXPECT_TRUE (ImageProbe::near (off, ImageProbe::over (panel, c.off), 3)) << ImageProbe::hex (off);

        // A lit dot: the core colour with the hot line down its middle.
        const auto lit = image.getPixelAt ((int) litMajor.x, (int) litMajor.y);
        // The lit centre may be brighter than the core, so the test checks only its hue (within
        // 0.05) and a brightness of at least 90% of the core's.
        const auto hue = lit.getHue() - c.core.getHue();
        EXPECT_LT (std::abs (hue), 0.05f) << ImageProbe::hex (lit);
        EXPECT_GT (lit.getBrightness(), c.core.getBrightness() * 0.9f);
    }

    // The loop left the transparent thumb set, so a specific colour is restored for the saved
    // image.
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffcf6418));
    ImageProbe::save (draw (size, 0.7f), "ui/knobs/orange-large");
}

TEST_F (KnobDrawing, PointerShowsThePosition)
{
    const auto k = geometry (200);
    const auto image = draw (200, 0.25f);
    // At 0.41 R, the point at t = 0.25 lies on the pointer. The point at t = 0.75, half a sweep
    // round, lies off it and must stay dark.
    const auto onPointer = k.at (0.25f, 0.5f * 0.82f * k.R);
    const auto opposite = k.at (0.75f, 0.5f * 0.82f * k.R);

    EXPECT_GT (image.getPixelAt ((int) onPointer.x, (int) onPointer.y).getPerceivedBrightness(), 0.8f);
    EXPECT_LT (image.getPixelAt ((int) opposite.x, (int) opposite.y).getPerceivedBrightness(), 0.2f);
}

TEST_F (KnobDrawing, DisabledKnobsAreVeiled)
{
    const auto k = geometry (200);
    const auto enabled = draw (200, 0.5f);
    // bodyPoint lies on the diagonal, 0.95 R * 0.7 from the centre on each axis. That is about
    // 0.94 R away, inside the knob body.
    const juce::Point<int> bodyPoint ((int) (k.cx + 0.95f * k.R * 0.7f), (int) (k.cy + 0.95f * k.R * 0.7f));
    // outside is 1.65 R * 0.7071 plus one pixel along the diagonal. At size 200 that is (174,
    // 174), about 104.7 px or 1.66 R from the centre. This is just past the veil radius R3 + 0.1
    // R, about 1.61 R or 101.5 px.
    const juce::Point<int> outside ((int) (k.cx + 1.65f * k.R * 0.7071f) + 1, (int) (k.cy + 1.65f * k.R * 0.7071f) + 1);

    juce::Component disabledPanel;
    disabledPanel.addAndMakeVisible (slider);
    // A disabled parent makes the slider report itself disabled, so this case checks that the veil
    // follows inherited enablement too.
    disabledPanel.setEnabled (false);
    const auto veiled = draw (200, 0.5f);

    // The expected veiled pixel is 0x8c111111 laid over whatever the enabled knob showed at that
    // point.
    const auto expected = ImageProbe::over (enabled.getPixelAt (bodyPoint.x, bodyPoint.y), juce::Colour (0x8c111111));
    EXPECT_TRUE (ImageProbe::near (veiled.getPixelAt (bodyPoint.x, bodyPoint.y), expected, 2)) << "inside a disabled panel";
    // Outside the veil the pixel must be exactly the panel colour, with no blending at all.
    EXPECT_EQ (veiled.getPixelAt (outside.x, outside.y).getARGB(), panel.getARGB()) << "veil radius R3 + 0.1 R";

    disabledPanel.setEnabled (true);
    slider.setEnabled (false);
    EXPECT_TRUE (ImageProbe::near (draw (200, 0.5f).getPixelAt (bodyPoint.x, bodyPoint.y), expected, 2)) << "disabled itself";
    // Detaches the fixture's slider from the local panel before that panel is destroyed.
    disabledPanel.removeChildComponent (&slider);
    ImageProbe::save (veiled, "ui/knobs/disabled");
}

TEST_F (KnobDrawing, LearnRingsOutsideTheDots)
{
    const auto k = geometry (200);
    // Four pixels beyond the ends of the major dots, straight up, where the learn ring is
    // expected.
    const auto ringPoint = k.at (0.5f, k.R3 + 4.0f);
    const auto blue = [&] (const juce::Image& image)
    {
        const auto c = image.getPixelAt ((int) ringPoint.x, (int) ringPoint.y);
        // The ring counts as present only where blue exceeds red by more than 12.
        return c.getBlue() > c.getRed() + 12;
    };

    EXPECT_FALSE (blue (draw (200, 0.2f)));

    midiLearnActive = true;
    const auto learning = draw (200, 0.2f);
    EXPECT_TRUE (blue (learning));
    ImageProbe::save (learning, "ui/knobs/learn");

    // Arming this very slider hides the ring.
    midiLearnArmedComponent = &slider;
    EXPECT_FALSE (blue (draw (200, 0.2f))) << "the armed knob shows the editor's own mark";

    midiLearnArmedComponent = nullptr;
    // With nothing armed, a hook that reports this slider as mapped also hides the ring.
    midiLearnIsMappedHook = [this] (const juce::Component* c) { return c == &slider; };
    EXPECT_FALSE (blue (draw (200, 0.2f))) << "mapped knobs carry badges instead";
}

TEST_F (KnobDrawing, GalleryOfKnobs)
{
    std::vector<juce::Image> tiles;

    // Three thumb colours at three positions, then three bipolar positions and three sizes, give
    // 15 tiles in one sheet.
    for (auto thumb : { 0xff74cc3eu, 0xffcc9020u, 0xffcf6418u })
        for (float position : { 0.0f, 0.35f, 1.0f })
        {
            slider.setColour (juce::Slider::thumbColourId, juce::Colour (thumb));
            tiles.push_back (draw (72, position));
        }

    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff74cc3e));
    slider.setRange (-1.0, 1.0);
    for (float position : { 0.0f, 0.5f, 0.8f })
        tiles.push_back (draw (72, position));

    for (int size : { 24, 40, 120 })
        tiles.push_back (draw (size, 0.6f));

    EXPECT_TRUE (ImageProbe::save (ImageProbe::sheet (tiles, 3, 6, juce::Colour (0xff111111)), "ui/knobs/gallery", 2).existsAsFile());
}
