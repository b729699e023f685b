/*
 * Pixel tests of the shared look and feel's drawing of text buttons, toggle buttons and tick
 * boxes. Each test builds a juce::TextButton from a ButtonLook, has its look and feel paint
 * background and caption onto a panel-coloured image magnified by zoom, then samples pixels in
 * component coordinates through at(), finds the extreme caption colour or counts matching pixels,
 * and compares them with expected colours within small tolerances. The learn-mode globals
 * midiLearnActive, midiLearnIsMappedHook and learnPulseClock are switched by some tests. One test
 * saves a gallery sheet; the last checks that painting only a frame matches painting everything.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/LearnHighlight.h"
#include "support/ClippedPaint.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>

namespace
{
    // Every image starts as this colour, so "nothing drawn" means no pixel differs from it.
    const juce::Colour panel (0xff1a1a1a);
    // at() assumes this magnification, so it only reads images rendered at the default scale.
    constexpr float zoom = 4.0f;

    // Describes one button state; only caption, ID, size and toggle go onto the button, while
    // highlighted and down are handed to the draw calls.
    struct ButtonLook
    {
        ButtonLook (juce::String captionToUse, juce::String id = {}, int w = 80, int h = 24,
                    bool isToggled = false, bool isHighlighted = false, bool isDown = false)
            : caption (std::move (captionToUse)), componentId (std::move (id)), width (w), height (h),
              toggled (isToggled), highlighted (isHighlighted), down (isDown) {}

        juce::String caption;
        juce::String componentId;
        int width, height;
        bool toggled, highlighted, down;
    };

    // Face and caption exactly as TextButton::paintButton asks for them, magnified.
    juce::Image render (juce::TextButton& button, bool highlighted, bool down, float scale = zoom)
    {
        // Uses whichever look and feel the button resolves to, and passes the button's own
        // buttonColourId so colours set on a button reach the drawing code.
        return ImageProbe::paintScaled (button.getWidth(), button.getHeight(), scale, panel, [&] (juce::Graphics& g)
        {
            auto& lf = button.getLookAndFeel();
            lf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down);
            lf.drawButtonText (g, button, highlighted, down);
        });
    }

    std::unique_ptr<juce::TextButton> makeButton (const ButtonLook& look)
    {
        // The tests rely on the component ID to select the header, siren and preset-screen styles.
        auto button = std::make_unique<juce::TextButton> (look.caption);
        button->setComponentID (look.componentId);
        button->setSize (look.width, look.height);
        // No notification, so setting the state starts no listener callbacks.
        button->setToggleState (look.toggled, juce::dontSendNotification);
        return button;
    }

    juce::Image render (const ButtonLook& look)
    {
        // The button lives only for this call; the image keeps the result.
        auto button = makeButton (look);
        return render (*button, look.highlighted, look.down);
    }

    juce::Colour at (const juce::Image& image, float x, float y)
    {
        // Maps a component point into the magnified image, one pixel further in to land inside the
        // sampled cell: (40, 12.4) becomes (161, 50).
        return image.getPixelAt ((int) (x * zoom) + 1, (int) (y * zoom) + 1);
    }

    // The brightest (or darkest) pixel inside the caption's middle, where strokes cover whole pixels.
    juce::Colour extremeIn (const juce::Image& image, juce::Rectangle<int> area, bool brightest)
    {
        // Starting from the area's first pixel, ties keep the earlier pixel; an empty area returns
        // that first pixel unchecked.
        auto best = image.getPixelAt (area.getX(), area.getY());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (brightest ? c.getPerceivedBrightness() > best.getPerceivedBrightness()
                              : c.getPerceivedBrightness() < best.getPerceivedBrightness())
                    best = c;
            }
        return best;
    }

    juce::Rectangle<int> captionArea (const juce::Image& image)
    {
        // Keeps the middle half across and third down: an 80 x 24 button at zoom 4 gives a 320 x
        // 96 image and the area (80, 32, 160, 32).
        return image.getBounds().reduced (image.getWidth() / 4, image.getHeight() / 3);
    }

    // Learn blue at any point of its pulse, even the faintest (alpha 0.08 over a dark face).
    bool isLearnBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 12 && c.getBlue() > c.getGreen() + 2; }

    using ButtonDrawing = SharedLookAndFeelTest;
}

TEST_F (ButtonDrawing, TooSmallOrTooLargeButtonsDrawNothing)
{
    // Each size is outside the drawable range in one dimension: 2 px too thin, or 4001 px too
    // large.
    for (const auto& size : { juce::Point<int> (2, 24), juce::Point<int> (60, 2), juce::Point<int> (4001, 3), juce::Point<int> (3, 4001) })
    {
        // Toggled, so even a lit face must stay undrawn at these sizes.
        ButtonLook look { "MIDI LEARN", {}, size.x, size.y, true };
        const auto image = ImageProbe::paint (size.x, size.y, panel, [&] (juce::Graphics& g)
        {
            auto button = makeButton (look);
            // An empty colour is passed as the background, and the image is painted unscaled with
            // tolerance 0, so a single stray pixel fails.
            lookAndFeel->drawButtonBackground (g, *button, {}, false, false);
            lookAndFeel->drawButtonText (g, *button, false, false);
        });
        EXPECT_EQ (ImageProbe::count (image, image.getBounds(), ImageProbe::differsFrom (panel, 0)), 0) << size.x << "x" << size.y;
    }
}

TEST_F (ButtonDrawing, GeneralFaceLitAndUnlit)
{
    // 80 x 24: insert (4, 4, 72, 16), centre (40, 12). Without a caption the insert's middle shows:
    // lit, the glow's centre colour under the halo; unlit, the dark vertical gradient.
    const juce::Colour unlitCentre (0xff1d1914);
    for (bool toggled : { true, false })
    {
        // With no caption the sampled centre shows only the face; the on-colour is set so the lit
        // expectation can be built from it.
        auto blank = makeButton ({ "", {}, 80, 24, toggled });
        blank->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a7bd5));
        const auto centre = at (render (*blank, false, false), 40.0f, 12.4f);
        const auto base = toggled ? juce::Colour (0xff3a7bd5) : juce::Colour();
        // Lit means the brightened on-colour under the same colour at alpha 0x29; unlit means the
        // fixed dark centre.
        const auto expected = toggled ? ImageProbe::over (base.brighter (1.1f), base.withAlpha ((juce::uint8) 0x29)) : unlitCentre;
        EXPECT_TRUE (ImageProbe::near (centre, expected, 6)) << toggled << " " << ImageProbe::hex (centre);
    }

    // Which captions light: any toggled button and MIDI LEARN or CRASH while held; TAP and other
    // captions stay dark even when down.
    const struct { ButtonLook look; bool lit; const char* why; } cases[] {
        { { "MIDI LEARN", {}, 80, 24, true }, true, "toggled" },
        { { "MIDI LEARN", {}, 80, 24, false, false, true }, true, "held down" },
        { { "MIDI LEARN" }, false, "idle" },
        { { "CRASH", {}, 80, 24, false, false, true }, true, "crash lights while held" },
        { { "TAP", {}, 80, 24, false, false, true }, false, "tap never lights" },
        { { "100%", {}, 80, 24, false, false, true }, false, "other captions do not light while held" },
    };

    for (const auto& c : cases)
    {
        // Left of the caption, inside the insert.
        const auto side = at (render (c.look), 9.0f, 12.4f);
        // (9, 12.4) lies left of the caption; lit is judged by a red level above 150, while unlit
        // must match the centre colour within 3, so the gradient is the same there.
        if (c.lit)
            EXPECT_GT (side.getRed(), 150) << c.why << " " << ImageProbe::hex (side);
        else
            EXPECT_TRUE (ImageProbe::near (side, unlitCentre, 3)) << c.why << " " << ImageProbe::hex (side);
    }

    // The body and its black border around the insert.
    const auto idle = render ({ "MIDI LEARN" });
    // At 0.6 px the black border, at 3.3 px the body colour darkened by 0xcc black.
    EXPECT_TRUE (ImageProbe::near (at (idle, 0.6f, 12.0f), juce::Colours::black, 6)) << ImageProbe::hex (at (idle, 0.6f, 12.0f));
    EXPECT_TRUE (ImageProbe::near (at (idle, 3.3f, 12.0f), ImageProbe::over (juce::Colour (0xff120f0d), juce::Colour (0xcc000000)), 6));

    // Hover brightens an unlit insert slightly; not while down.
    const auto hover = at (render ({ "TAP", {}, 80, 24, false, true }), 9.0f, 12.4f);
    // Hover lays white at alpha 0x0c over the unlit face; the button is not down here.
    EXPECT_TRUE (ImageProbe::near (hover, ImageProbe::over (unlitCentre, juce::Colour (0x0cffffff)), 3)) << ImageProbe::hex (hover);
}

TEST_F (ButtonDrawing, OwnFaceColoursOfTheSirenSendButton)
{
    // Colours set on the button itself override the style's own face colours.
    auto send = makeButton ({ "" });
    send->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2c2c2c));
    send->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2f7fd0));

    // Off: the dark own colour is brightened by 1.8 and shows in the insert's accent ring.
    auto reference = makeButton ({ "?" }); // default accent: no ring
    // The ring is read at the insert's top edge, component y 4, which is image row 16 at zoom 4,
    // at the button's horizontal middle.
    const auto ringY = 4.0f * zoom;
    const auto off = render (*send, false, false).getPixelAt (40 * (int) zoom, (int) ringY);
    const auto noRing = render (*reference, false, false).getPixelAt (40 * (int) zoom, (int) ringY);
    // Expected off look: the ring-free pixel with the own colour brightened by 1.8 laid over it at
    // alpha 0x2e.
    const auto expected = ImageProbe::over (noRing, juce::Colour (0xff2c2c2c).brighter (1.8f).withAlpha ((juce::uint8) 0x2e));
    EXPECT_TRUE (ImageProbe::near (off, expected, 3)) << ImageProbe::hex (off) << " vs " << ImageProbe::hex (expected);

    // On: the insert glows from the own on-colour.
    send->setToggleState (true, juce::dontSendNotification);
    const auto on = at (render (*send, false, false), 40.0f, 12.4f);
    const auto onColour = juce::Colour (0xff2f7fd0);
    EXPECT_TRUE (ImageProbe::near (on, ImageProbe::over (onColour.brighter (1.1f), onColour.withAlpha ((juce::uint8) 0x29)), 6))
        << ImageProbe::hex (on);

    // A colour equal to the table's does not count as the button's own.
    auto plain = makeButton ({ "TAP" });
    // This equals the style's own face colour, so it must not be treated as an own colour and the
    // pixel must be identical to a default TAP button's.
    plain->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff121212));
    const auto tableFace = render (*plain, false, false).getPixelAt (40 * (int) zoom, (int) ringY);
    const auto tapRing = render ({ "TAP" }).getPixelAt (40 * (int) zoom, (int) ringY);
    EXPECT_EQ (tableFace.getARGB(), tapRing.getARGB());
}

TEST_F (ButtonDrawing, AccentRingOnlyWhereItBelongs)
{
    // Reads the ring row at the middle of an 80 x 24 button; "?" serves as the reference without a
    // ring.
    const auto ringPixel = [] (const char* caption)
    {
        return render ({ caption }).getPixelAt (40 * (int) zoom, (int) (4.0f * zoom));
    };

    const auto none = ringPixel ("?");
    EXPECT_EQ (ringPixel ("DELAY").getARGB(), none.getARGB()) << "DELAY has no ring";
    EXPECT_EQ (ringPixel ("MIDI LEARN").getARGB(), none.getARGB()) << "the default orange accent has none";
    // TAP carries a grey ring and STEP a green one, both at alpha 0x2e over the ring-free pixel.
    EXPECT_TRUE (ImageProbe::near (ringPixel ("TAP"), ImageProbe::over (none, juce::Colour (0x2eaaaaaa)), 2)) << ImageProbe::hex (ringPixel ("TAP"));
    EXPECT_TRUE (ImageProbe::near (ringPixel ("STEP"), ImageProbe::over (none, juce::Colour (0x2e33dd77)), 2));
}

TEST_F (ButtonDrawing, GeneralCaptionColours)
{
    // Each unlit caption draws its own colour at alpha 0x94 over the unlit face; tolerance 12
    // allows for anti-aliasing at the glyph edges.
    const struct { const char* caption; juce::uint32 colour; } unlit[] {
        { "TAP", 0x94aaaaaa }, { "SETTINGS", 0x94e8dcc8 }, { "100%", 0x94ff9800 }, { "STEP", 0x9433dd77 },
    };

    for (const auto& c : unlit)
    {
        const auto image = render ({ c.caption });
        const auto ink = extremeIn (image, captionArea (image), true);
        EXPECT_TRUE (ImageProbe::near (ink, ImageProbe::over (juce::Colour (0xff1d1914), juce::Colour (c.colour)), 12))
            << c.caption << " " << ImageProbe::hex (ink);
    }

    // Lit: near-black 0xeb000000 over the glowing insert.
    const auto lit = render ({ "MIDI LEARN", {}, 80, 24, true });
    // The darkest caption pixel is compared, since lit captions are dark ink on a bright face.
    EXPECT_LT (extremeIn (lit, captionArea (lit), false).getPerceivedBrightness(), 0.1f);

    // A preset screen's own text colour is used, at 0x94.
    auto screen = makeButton ({ "ONE SPRING", "preset_screen", 120, 24 });
    screen->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff33dd77));
    const auto image = render (*screen, false, false);
    const auto ink = extremeIn (image, captionArea (image), true);
    EXPECT_TRUE (ImageProbe::near (ink, ImageProbe::over (juce::Colour (0xff020604), juce::Colour (0x9433dd77)), 6)) << ImageProbe::hex (ink);
}

TEST_F (ButtonDrawing, HeaderAndWideSendCaptions)
{
    // The header style draws a cream caption at alpha 0xd9; toggled, the caption turns near-black.
    const auto header = render ({ "MIDI LEARN", "header", 100, 24 });
    const auto headerInk = extremeIn (header, captionArea (header), true);
    EXPECT_TRUE (ImageProbe::near (headerInk, ImageProbe::over (juce::Colour (0xff1d1914), juce::Colour (0xd9f0e6d0)), 8))
        << ImageProbe::hex (headerInk);

    const auto toggledHeader = render ({ "MIDI LEARN", "header", 100, 24, true });
    EXPECT_TRUE (ImageProbe::near (extremeIn (toggledHeader, captionArea (toggledHeader), false), juce::Colour (0xff111111), 6));

    // DELAY switches to the wide-send caption at 66 px, REVERB at 74: 13 px and full cream.
    const struct { const char* caption; int width; bool wide; } cases[] {
        { "DELAY", 65, false }, { "DELAY", 66, true }, { "REVERB", 73, false }, { "REVERB", 74, true },
    };

    // Each wide case divides by the height measured for the narrow case just before it, so the
    // case order must pair them.
    int generalHeight = 0;

    for (const auto& c : cases)
    {
        const auto image = render ({ c.caption, {}, c.width, 24 });
        const auto ink = extremeIn (image, captionArea (image), true);
        // Ink height spans every pixel brighter than 0.25 in the whole image, not only the caption
        // area.
        const auto inkHeight = ImageProbe::boundsOf (image, [] (juce::Colour px) { return px.getPerceivedBrightness() > 0.25f; }).getHeight();

        if (c.wide)
        {
            EXPECT_TRUE (ImageProbe::near (ink, juce::Colour (0xffe8dcc8), 8)) << c.caption << c.width << " " << ImageProbe::hex (ink);
            // The wide caption must be about 13 / 9.6 = 1.35 times the general one, within 0.15.
            EXPECT_NEAR ((float) inkHeight / (float) generalHeight, 13.0f / 9.6f, 0.15f) << "13 px against 9.6 px";
        }
        else
        {
            EXPECT_LT (ink.getPerceivedBrightness(), 0.7f) << c.caption << c.width << " dimmed general caption";
            generalHeight = inkHeight;
        }
    }
}

// Both siren IDs share one style and differ only in accent colour; the button is 80 x 40.
TEST_F (ButtonDrawing, SirenFaceAndCaption)
{
    // 80 x 40: insert (4.5, 4.5, 71, 31).
    for (const auto& id : { juce::String ("siren_trigger"), juce::String ("siren_hold") })
    {
        const juce::Colour accent (id == "siren_trigger" ? 0xffff4040 : 0xffe08040);
        auto button = makeButton ({ id == "siren_trigger" ? "TRIGGER" : "HOLD", id, 80, 40 });
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff)); // ignored by this style

        const auto unlit = render (*button, false, false);
        const auto edge = at (unlit, 6.0f, 20.0f);
        // (6, 20) lies on the unlit face near its left edge, not on the caption.
        EXPECT_TRUE (ImageProbe::near (edge, juce::Colour (0xff161412), 4)) << id << " " << ImageProbe::hex (edge);
        const auto glyph = extremeIn (unlit, captionArea (unlit), true);
        EXPECT_TRUE (ImageProbe::near (glyph, accent, 24)) << "unlit caption in the accent " << ImageProbe::hex (glyph);

        const auto held = render (*button, false, true);
        const auto lit = at (held, 6.0f, 33.0f);
        // Held down, the face fills with the accent at 0.92 brightness and the caption goes black.
        EXPECT_TRUE (ImageProbe::near (lit, accent.withMultipliedBrightness (0.92f), 10)) << id << " " << ImageProbe::hex (lit);
        EXPECT_LT (extremeIn (held, captionArea (held), false).getPerceivedBrightness(), 0.08f) << "black caption when lit";
    }
}

TEST_F (ButtonDrawing, SirenCaptionShrinksToFitButNotBelowItsFloor)
{
    // Ink is the strongly red pixels, the trigger accent; the whole image is searched.
    const auto inkOf = [] (const char* caption, int width)
    {
        const auto image = render ({ caption, "siren_trigger", width, 40 });
        return ImageProbe::boundsOf (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120; });
    };

    const auto roomy = inkOf ("TRIGGER", 120);
    const auto fitted = inkOf ("TRIGGER", 50);
    EXPECT_LT (fitted.getWidth(), roomy.getWidth());
    // At 50 px the ink must fit within (50 - 16 + 2) * 4 = 144 image pixels.
    EXPECT_LE (fitted.getWidth(), (int) ((50 - 16 + 2) * zoom)) << "fits inside w - 16";

    const auto floor = inkOf ("TRIGGER TRIGGER TRIGGER", 40);
    // A caption too long for 40 px stops at 6.5 px text: about 0.55 * 6.5 * 4, 14 image pixels
    // high, within 3.
    EXPECT_NEAR (floor.getHeight(), (int) (0.55f * 6.5f * zoom), (int) (0.12f * 6.5f * zoom)) << "never below 6.5 px";
}

TEST_F (ButtonDrawing, PresetScreenFace)
{
    // 120 x 30: margin m = 3.3 above and below the screen.
    auto screen = makeButton ({ "INIT", "preset_screen", 120, 30 });
    screen->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000)); // not used by this style
    const auto idle = render (*screen, false, false);
    const auto down = render (*screen, false, true);

    // At component y 1 and 28.8, both inside the 3.3 px margins, the pixel must equal the panel
    // exactly.
    EXPECT_TRUE (ImageProbe::near (at (idle, 60.0f, 1.0f), panel, 0)) << "margin above the screen stays clear";
    EXPECT_TRUE (ImageProbe::near (at (idle, 60.0f, 28.8f), panel, 0));
    EXPECT_TRUE (ImageProbe::near (at (idle, 10.0f, 6.0f), juce::Colour (0xff020604), 2)) << ImageProbe::hex (at (idle, 10.0f, 6.0f));

    // The green frame is stronger while pressed; nothing else changes on hover.
    const auto frameIdle = at (idle, 0.5f, 15.0f), frameDown = at (down, 0.5f, 15.0f);
    // x 0.5 lies on the screen's frame, whose green channel must rise by more than 10 while
    // pressed.
    EXPECT_GT (frameDown.getGreen(), frameIdle.getGreen() + 10) << ImageProbe::hex (frameIdle) << " " << ImageProbe::hex (frameDown);
    const auto hover = render (*screen, true, false);
    // ASSERT stops at the first differing pixel instead of reporting every one.
    for (int y = 0; y < idle.getHeight(); ++y)
        for (int x = 0; x < idle.getWidth(); ++x)
            ASSERT_EQ (hover.getPixelAt (x, y).getARGB(), idle.getPixelAt (x, y).getARGB());
}

TEST_F (ButtonDrawing, LearnPulseRingsOnCandidatesOnly)
{
    // Counts pixels that pass isLearnBlue over the whole magnified image.
    const auto bluePixels = [] (const ButtonLook& look)
    {
        const auto image = render (look);
        return ImageProbe::count (image, image.getBounds(), isLearnBlue);
    };

    const ButtonLook general { "REVERB" }, header { "?", "header" }, siren { "TRIGGER", "siren_trigger", 80, 40 },
                     screen { "INIT", "preset_screen", 120, 24 };

    for (const auto& look : { general, header, siren, screen })
        EXPECT_EQ (bluePixels (look), 0) << look.caption << ": learn mode off";

    midiLearnActive = true;
    // With learn mode on, general, header and siren faces show rings; the thresholds are minimum
    // pixel counts at zoom 4.
    EXPECT_GT (bluePixels (general), 200) << "two rings on the face and two on the caption";
    EXPECT_GT (bluePixels (header), 100) << "face rings";
    EXPECT_GT (bluePixels (siren), 100);
    EXPECT_EQ (bluePixels (screen), 0) << "preset screens never pulse";

    // Rings sit at the rim of the face: (1, 1, w - 2, h - 2), 2 px.
    const auto image = render (general);
    // (1.5, 12) lies on the ring at the face's rim, while the face's centre at (40, 12) stays free
    // of it.
    EXPECT_TRUE (isLearnBlue (at (image, 1.5f, 12.0f))) << ImageProbe::hex (at (image, 1.5f, 12.0f));
    EXPECT_FALSE (isLearnBlue (at (image, 40.0f, 12.0f)));

    // The hook reports every component as mapped, which must remove the rings.
    midiLearnIsMappedHook = [] (const juce::Component*) { return true; };
    EXPECT_EQ (bluePixels (general), 0) << "mapped controls carry badges instead";
}

TEST_F (ButtonDrawing, ToggleButtonLedAndText)
{
    juce::ToggleButton toggle ("Input 1");
    toggle.setSize (100, 20);

    const auto draw = [&] (bool on)
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        return ImageProbe::paintScaled (100, 20, zoom, panel, [&] (juce::Graphics& g) { lookAndFeel->drawToggleButton (g, toggle, false, false); });
    };

    const auto on = draw (true), off = draw (false);
    // The LED sits at (8, 10): green when on, dim brown when off.
    EXPECT_TRUE (ImageProbe::near (at (on, 8.0f, 10.0f), juce::Colour (0xff33dd77), 2));
    EXPECT_TRUE (ImageProbe::near (at (off, 8.0f, 10.0f), juce::Colour (0xff7a6b58), 2));

    // The text region starts at component x 16, right of the LED, and covers the remaining 84 px.
    const auto textArea = juce::Rectangle<int> ((int) (16 * zoom), 0, (int) (84 * zoom), (int) (20 * zoom));
    EXPECT_TRUE (ImageProbe::near (extremeIn (on, textArea, true), juce::Colour (0xffe8dcc8), 6));
    EXPECT_TRUE (ImageProbe::near (extremeIn (off, textArea, true), juce::Colour (0xff7a6b58), 6));

    toggle.setSize (2, 20);
    // Two pixels wide is too small for any part of the toggle to be drawn.
    const auto tiny = ImageProbe::paint (2, 20, panel, [&] (juce::Graphics& g) { lookAndFeel->drawToggleButton (g, toggle, false, false); });
    EXPECT_EQ (ImageProbe::count (tiny, tiny.getBounds(), ImageProbe::differsFrom (panel, 0)), 0);
}

TEST_F (ButtonDrawing, TickBoxes)
{
    juce::Component owner;
    const auto draw = [&] (bool ticked, bool enabled, bool highlighted)
    {
        return ImageProbe::paintScaled (20, 20, zoom, panel, [&] (juce::Graphics& g)
        {
            // The last argument stays false throughout; only ticked, enabled and highlighted vary.
            lookAndFeel->drawTickBox (g, owner, 0.0f, 0.0f, 20.0f, 20.0f, ticked, enabled, highlighted, false);
        });
    };

    // Box (1, 1, 18, 18); the tick's bend is at (1 + 0.43 * 18, 1 + 0.72 * 18).
    const auto ticked = draw (true, true, false);
    // The bend works out to (8.74, 13.96), sampled at (8.7, 13.9) in amber; x 1 is the outline and
    // (5, 5) the dark box fill.
    EXPECT_TRUE (ImageProbe::near (at (ticked, 8.7f, 13.9f), juce::Colour (0xffffb41f), 4)) << ImageProbe::hex (at (ticked, 8.7f, 13.9f));
    EXPECT_TRUE (ImageProbe::near (at (ticked, 1.0f, 10.0f), juce::Colour (0xffffb41f), 4)) << "amber outline";
    EXPECT_TRUE (ImageProbe::near (at (ticked, 5.0f, 5.0f), juce::Colour (0xff0d0d0d), 2));

    const auto disabled = draw (true, false, false);
    // Disabled, the tick turns dim brown.
    EXPECT_TRUE (ImageProbe::near (at (disabled, 8.7f, 13.9f), juce::Colour (0xff7a6b58), 4));

    const auto empty = draw (false, true, false), hovered = draw (false, true, true);
    EXPECT_TRUE (ImageProbe::near (at (empty, 8.7f, 13.9f), juce::Colour (0xff0d0d0d), 2)) << "no tick";
    // Unticked, the outline is 0xbf brown over the panel; hovered, the same brown is opaque.
    EXPECT_TRUE (ImageProbe::near (at (empty, 1.0f, 10.0f), ImageProbe::over (panel, juce::Colour (0xbf3a3028)), 6)) << ImageProbe::hex (at (empty, 1.0f, 10.0f));
    EXPECT_TRUE (ImageProbe::near (at (hovered, 1.0f, 10.0f), juce::Colour (0xff3a3028), 6));
}

TEST_F (ButtonDrawing, GalleryOfEveryStyle)
{
    std::vector<juce::Image> tiles;
    // Gallery tiles are drawn at 2x rather than zoom, so at() does not apply to them.
    const auto add = [&tiles] (juce::TextButton& button, bool highlighted, bool down) { tiles.push_back (render (button, highlighted, down, 2.0f)); };

    // Each caption gets four states: 0 idle, 1 hovered, 2 held down, 3 toggled.
    for (const auto* caption : { "MIDI LEARN", "CRASH", "TAP", "STEP", "SETTINGS", "LOW", "?", "100%" })
        for (int state = 0; state < 4; ++state)
        {
            auto button = makeButton ({ caption, {}, 90, 26, state == 3 });
            add (*button, state == 1, state == 2);
        }

    for (const auto* id : { "siren_trigger", "siren_hold" })
        for (int state = 0; state < 4; ++state)
        {
            auto button = makeButton ({ juce::String (id) == "siren_trigger" ? "TRIGGER" : "HOLD", id, 90, 44, state == 3 });
            add (*button, state == 1, state == 2);
        }

    for (int state = 0; state < 4; ++state)
    {
        auto header = makeButton ({ "MIDI LEARN", "header", 90, 26, state == 3 });
        add (*header, state == 1, state == 2);
    }

    for (int state = 0; state < 4; ++state)
    {
        // Screens are never toggled, so state 3 repeats the idle look.
        auto screen = makeButton ({ "ONE SPRING", "preset_screen", 90, 26 });
        screen->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff33dd77));
        add (*screen, state == 1, state == 2);
    }

    for (const auto* caption : { "DELAY", "REVERB" })
        for (int state = 0; state < 4; ++state)
        {
            auto send = makeButton ({ caption, {}, 90, 26, state == 3 });
            send->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2c2c2c));
            // Own face and on-colours, so these tiles show the send look.
            send->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffefa403));
            add (*send, state == 1, state == 2);
        }

    // Three tiles in learn mode, then it is switched off again so the remaining tiles show normal
    // drawing.
    midiLearnActive = true;
    for (const auto* caption : { "REVERB", "?" })
    {
        auto button = makeButton ({ caption, juce::String (caption) == "?" ? "header" : "", 90, 26 });
        add (*button, false, false);
    }
    auto trigger = makeButton ({ "TRIGGER", "siren_trigger", 90, 44 });
    add (*trigger, false, false);
    midiLearnActive = false;

    for (bool on : { false, true })
    {
        juce::ToggleButton toggle ("MIDI input");
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setSize (120, 24);
        tiles.push_back (ImageProbe::paintScaled (120, 24, 2.0f, panel, [&] (juce::Graphics& g) { lookAndFeel->drawToggleButton (g, toggle, false, false); }));
    }

    juce::Component owner;
    for (int state = 0; state < 4; ++state)
        tiles.push_back (ImageProbe::paintScaled (20, 20, 2.0f, panel, [&] (juce::Graphics& g)
        {
            // Tick-box states: 0 empty, 1 empty hovered, 2 ticked, 3 ticked disabled.
            lookAndFeel->drawTickBox (g, owner, 0.0f, 0.0f, 20.0f, 20.0f, state >= 2, state != 3, state == 1, false);
        }));

    const auto sheet = ImageProbe::sheet (tiles, 4, 8, juce::Colour (0xff111111));
    // Only checks that the sheet file was written; its contents are for a person to look at.
    EXPECT_TRUE (ImageProbe::save (sheet, "ui/buttons/gallery").existsAsFile());
}

// The learn pulse repaints a frame just inside a button's edge; what lies inside the insert and
// the caption are then skipped. Painted under that frame (and frames a pixel wider or narrower),
// at several scales and sub-pixel offsets, every style must come out as when everything is drawn.
TEST_F (ButtonDrawing, LearnFramesMatchTheWholeButton)
{
    // Covers header, siren, send, hovered, toggled and held buttons, plus a caption too long for
    // its width.
    const ButtonLook looks[] {
        { "SETTINGS", "header_settings", 70, 22 }, { "MIDI LEARN", "header_learn", 86, 22, true },
        { "TRIGGER", "siren_trigger", 80, 40 }, { "HOLD", "siren_hold", 80, 40, false, false, true },
        { "DELAY", {}, 64, 24 }, { "DELAY", {}, 64, 24, true }, { "TAP", {}, 40, 20, false, true },
        { "STEP", {}, 44, 20, true }, { "A RATHER LONG CAPTION", {}, 60, 24 },
    };

    // The pulse stands still, so the two paints compared show it at the same level.
    midiLearnActive = true;
    learnPulseClock = [] { return 123456.0; };

    for (const auto& look : looks)
    {
        auto button = makeButton (look);

        for (const float scale : { 0.75f, 1.0f, 1.25f, 1.5f })
        {
            for (const auto offset : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (3.3f, 2.6f) })
            {
                const auto paint = [&] (juce::Graphics& g)
                {
                    g.addTransform (juce::AffineTransform::scale (scale).translated (offset));
                    auto& lf = button->getLookAndFeel();
                    lf.drawButtonBackground (g, *button, button->findColour (juce::TextButton::buttonColourId), look.highlighted, look.down);
                    lf.drawButtonText (g, *button, look.highlighted, look.down);
                };

                // The image holds the scaled button plus its offset rounded up, with 8 px to
                // spare.
                const int w = (int) std::ceil ((float) look.width * scale + offset.x) + 8;
                const int h = (int) std::ceil ((float) look.height * scale + offset.y) + 8;

                for (const int inset : { 3, 4, 5 })
                {
                    // The outer edge is the transformed button rounded out to whole pixels; the
                    // inner edge is the inset rectangle rounded to nearest, so the frame is about
                    // inset * scale pixels wide. For 80 x 40 at 1.25 with offset (3.3, 2.6), the
                    // outer rectangle is (3, 2, 101, 51).
                    const auto outer = juce::Rectangle<float> ((float) look.width, (float) look.height)
                                           .transformedBy (juce::AffineTransform::scale (scale).translated (offset))
                                           .getSmallestIntegerContainer();
                    const auto inner = juce::Rectangle<float> ((float) inset, (float) inset, (float) (look.width - 2 * inset), (float) (look.height - 2 * inset))
                                           .transformedBy (juce::AffineTransform::scale (scale).translated (offset))
                                           .toNearestInt();
                    juce::RectangleList<int> frame (outer);
                    frame.subtract (inner);

                    // Zero differing pixels is required for every look, scale, offset and inset.
                    EXPECT_EQ (ClippedPaint::differencesFromDrawingEverything (w, h, frame, paint), 0)
                        << look.caption << " at " << scale << ", offset " << offset.x << ", inset " << inset;
                }
            }
        }
    }

    // Restores a live pulse and learn mode off for the tests that follow.
    learnPulseClock = nullptr;
    midiLearnActive = false;
}
