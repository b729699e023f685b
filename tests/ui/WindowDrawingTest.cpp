/*
 * Checks how the shared look-and-feel lays out and paints tooltips, document window title bars and
 * their buttons, call-out boxes and alert windows. Off-screen tests call its layout and drawing
 * methods directly, paint through ImageProbe, then probe single pixels, the bounds of matching
 * pixels, or counts of them. Images painted at scale 2 or 3 need logical coordinates multiplied by
 * that scale before sampling. The OnScreen tests build real framework windows, call pump(), and
 * check that those windows end up with the same bounds and look.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>

namespace
{
    using WindowDrawing = SharedLookAndFeelTest;
    using OnScreen = OnScreenTest;

    // Perceived brightness above 0.35 separates light title text from the dark bar behind it, such
    // as 0xff151515.
    bool isInk (juce::Colour c) { return c.getPerceivedBrightness() > 0.35f; }

    // The false argument keeps the window off the desktop, so it can be handed to the drawing and
    // layout methods without showing anything.
    struct TitleBarWindow : juce::DocumentWindow
    {
        explicit TitleBarWindow (const juce::String& name)
            : juce::DocumentWindow (name, juce::Colours::black, juce::DocumentWindow::allButtons, false) {}
    };
}

TEST_F (WindowDrawing, TooltipOpensAwayFromTheNearerEdge)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const juce::String tip ("Tap to set the tempo");
    const auto textWidth = uiFont (12.5f).getStringWidthFloat (tip);

    // Away from the edges the tip opens below and to the right: the mouse at (100, 100) gives a
    // top-left of (118, 110), text width plus 23 px padding, and font height plus 15 px.
    const auto left = lookAndFeel->getTooltipBounds (tip, { 100, 100 }, screen);
    EXPECT_EQ (left.getPosition(), juce::Point<int> (118, 110)) << "18 right of and 10 below the mouse";
    EXPECT_NEAR (left.getWidth(), (int) textWidth + 23, 1);
    EXPECT_NEAR (left.getHeight(), (int) uiFont (12.5f).getHeight() + 15, 1);

    // Near the bottom-right corner the tip flips above and to the left, ending 12 px left of and 8
    // px above the mouse.
    const auto right = lookAndFeel->getTooltipBounds (tip, { 1500, 800 }, screen);
    EXPECT_EQ (right.getRight(), 1500 - 12);
    EXPECT_EQ (right.getBottom(), 800 - 8);

    // Pushed back inside a small area.
    const juce::Rectangle<int> small (0, 0, 150, 100);
    const auto pushed = lookAndFeel->getTooltipBounds (tip, { 40, 20 }, small);
    EXPECT_TRUE (small.contains (pushed)) << pushed.toString();
    EXPECT_EQ (pushed.getRight(), 150);

    // Text wider than 320 px wraps onto further lines.
    const juce::String longTip ("Right-click a control while MIDI learn is on to remove its mapping; moving a controller "
                                "on your MIDI device binds it to the armed control.");
    // Width stays within the 320 px wrap limit plus padding, and the height holds at least two
    // line heights plus the 15 px padding.
    const auto wrapped = lookAndFeel->getTooltipBounds (longTip, { 100, 100 }, screen);
    EXPECT_LE (wrapped.getWidth(), 320 + 23);
    EXPECT_GE (wrapped.getHeight(), 2 * left.getHeight() - 15);

    // An empty tip has no text lines, so only the 23 px horizontal padding remains.
    EXPECT_EQ (lookAndFeel->getTooltipBounds ({}, { 100, 100 }, screen).getWidth(), 23) << "no lines: just the padding";
}

TEST_F (WindowDrawing, TooltipBody)
{
    const juce::String tip ("Tap to set the tempo");
    const auto size = lookAndFeel->getTooltipBounds (tip, { 100, 100 }, { 0, 0, 1920, 1080 });
    const juce::Colour behind (0xff3050a0);
    // Painted at scale 3 over a blue background, so any pixel the tooltip leaves unpainted shows
    // that blue.
    const auto image = ImageProbe::paintScaled (size.getWidth(), size.getHeight(), 3.0f, behind, [&] (juce::Graphics& g)
    {
        lookAndFeel->drawTooltip (g, tip, size.getWidth(), size.getHeight());
    });
    ImageProbe::save (image, "ui/windows/tooltip");

    // Maps a logical point to the middle of its 3x3 pixel block, e.g. x = 3.4 gives (int) 10.2 + 1
    // = 11.
    const auto px = [&image] (float x, float y) { return image.getPixelAt ((int) (x * 3.0f) + 1, (int) (y * 3.0f) + 1); };
    EXPECT_TRUE (ImageProbe::near (px (3.4f, (float) size.getHeight() / 2.0f), juce::Colour (0xffef8c20), 2)) << "accent bar";
    EXPECT_TRUE (ImageProbe::near (px ((float) size.getWidth() - 4.0f, 3.0f), juce::Colour (0xff0a0a0a), 2)) << "body";
    // The top-left pixel keeps the background colour only because the body's corners are rounded.
    EXPECT_TRUE (ImageProbe::near (px (0.0f, 0.0f), behind, 2)) << "rounded corner";

    // Text pixels are picked out by their light colour; integer division by 3 turns the image x
    // back into logical pixels.
    const auto text = ImageProbe::boundsOf (image, [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 140 && c.getBlue() > 120; });
    EXPECT_NEAR (text.getX() / 3, 11, 1) << "text starts 11 px in";
}

TEST_F (WindowDrawing, TitleBarTitleAndCloseButton)
{
    TitleBarWindow window ("abc");

    // Paints a bar at scale 2 with the title space running from x = 40 to w - 40 and no icon.
    const auto drawBar = [&] (int w, int h, bool onLeft)
    {
        return ImageProbe::paintScaled (w, h, 2.0f, juce::Colours::white, [&] (juce::Graphics& g)
        {
            lookAndFeel->drawDocumentWindowTitleBar (window, g, w, h, 40, w - 80, nullptr, onLeft);
        });
    };

    // "abc" is drawn upper case with 2.2 px between the letters, centred.
    const auto centred = drawBar (300, 24, false);
    ImageProbe::save (centred, "ui/windows/title-bar-24");
    const auto spaced = ImageProbe::boundsOf (centred, isInk);
    // The reference draws the same upper-case title in the same bold 13.2 px font with no extra
    // spacing, so any width difference comes from letter spacing alone.
    const auto plain = ImageProbe::boundsOf (ImageProbe::paintScaled (300, 24, 2.0f, juce::Colours::black, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (uiFont (13.2f, juce::Font::bold));
        g.drawText ("ABC", 0, 0, 300, 24, juce::Justification::centred, false);
    }), isInk);
    // Three letters have two gaps: 2 × 2.2 = 4.4 logical px, after halving the width measured at
    // scale 2.
    EXPECT_NEAR ((spaced.getWidth() - plain.getWidth()) / 2.0f, 4.4f, 1.0f);
    EXPECT_NEAR (spaced.getCentreX() / 2.0f, 150.0f, 1.5f);
    EXPECT_NEAR (spaced.getHeight(), plain.getHeight(), 1) << "13.2 px title on a 24 px bar";

    const auto tall = ImageProbe::boundsOf (drawBar (300, 40, false), isInk);
    // A 40 px bar uses a 20 px title, so ink height should scale by about 20 / 13.2 ≈ 1.52.
    EXPECT_NEAR ((float) tall.getHeight() / (float) spaced.getHeight(), 20.0f / 13.2f, 0.15f) << "20 px title on a 40 px bar";

    const auto onLeft = ImageProbe::boundsOf (drawBar (300, 24, true), isInk);
    // Left-aligned text starts 4 px after the title space, which begins at 40, giving 44.
    EXPECT_NEAR (onLeft.getX() / 2.0f, 44.0f, 1.5f) << "left title starts 4 px into the title space";

    // Bar colours: gradient body, rim-brown line along the bottom.
    EXPECT_TRUE (ImageProbe::near (centred.getPixelAt (10, 1), juce::Colour (0xff151515), 1));
    // Row 47 is the last row of the 48 px tall image, where the translucent rim line lies over the
    // bottom of the gradient.
    EXPECT_TRUE (ImageProbe::near (centred.getPixelAt (10, 47), ImageProbe::over (juce::Colour (0xff111111), juce::Colour (0xb23a3028)), 2));

    // Only the close button is placed.
    std::unique_ptr<juce::Button> close (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::closeButton));
    std::unique_ptr<juce::Button> minimise (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (lookAndFeel->createDocumentWindowButton (juce::DocumentWindow::maximiseButton));

    // Button size follows bar height (12 on 24, 18 on 40) with a 12 px margin and vertical
    // centring: (24 - 12) / 2 = 6 and (40 - 18) / 2 = 11. On the left, x = 5 + 12 and y = 3 + 11.
    const struct { int x, y, w, h; bool onLeftSide; juce::Rectangle<int> expected; } cases[] {
        { 0, 0, 400, 24, false, { 400 - 12 - 12, 6, 12, 12 } },
        { 0, 0, 400, 40, false, { 400 - 18 - 12, 11, 18, 18 } },
        { 5, 3, 400, 40, true, { 17, 14, 18, 18 } },
        { 0, 0, 400, 10, false, { 388, 5, 0, 0 } }, // too low for a button: size 0, never negative
    };

    // The same three buttons are reused, so each case overwrites the bounds set by the one before.
    for (const auto& c : cases)
    {
        lookAndFeel->positionDocumentWindowButtons (window, c.x, c.y, c.w, c.h, minimise.get(), maximise.get(), close.get(), c.onLeftSide);
        EXPECT_EQ (close->getBounds(), c.expected) << c.h;
    }

    // Minimise and maximise are handed to the layout method but given no area.
    EXPECT_TRUE (minimise->getBounds().isEmpty());
    EXPECT_TRUE (maximise->getBounds().isEmpty());

    // The close button is a dim cross.
    close->setBounds (0, 0, 18, 18);
    // An 18 px close button over black: its centre is where the strokes of the cross meet, and the
    // top-middle pixel falls between the arms.
    const auto cross = ImageProbe::snapshot (*close, juce::Colours::black);
    ImageProbe::save (cross, "ui/windows/close-button", 4);
    EXPECT_TRUE (ImageProbe::near (cross.getPixelAt (9, 9), juce::Colour (0xff7a6b58), 20)) << ImageProbe::hex (cross.getPixelAt (9, 9));
    EXPECT_TRUE (ImageProbe::near (cross.getPixelAt (9, 2), juce::Colours::black, 2)) << "open at the top middle";
}

TEST_F (WindowDrawing, CallOutBackground)
{
    juce::Component parent, content;
    parent.setSize (300, 200);
    content.setSize (100, 60);
    // A 100x60 content box pointing at a small area near the top of a 300x200 parent.
    juce::CallOutBox box (content, { 140, 10, 20, 10 }, &parent);

    juce::Path outline;
    outline.addRoundedRectangle (10.0f, 20.0f, 180.0f, 100.0f, 6.0f);
    // The background method takes an image argument; an empty one is passed here.
    juce::Image unused;

    const auto image = ImageProbe::paintScaled (200, 130, 3.0f, juce::Colours::white, [&] (juce::Graphics& g)
    {
        lookAndFeel->drawCallOutBoxBackground (box, g, outline, unused);
    });
    ImageProbe::save (image, "ui/windows/call-out");

    // Pixel (300, 200) at scale 3 is logical (100, 66.7), inside the outline, so it shows the body
    // fill.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (300, 200), juce::Colour (0xff0a0a0a), 1));
    // Logical y = 20 is the outline's top edge, where the translucent stroke blends over the fill.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (300, 60), ImageProbe::over (juce::Colour (0xff0a0a0a), juce::Colour (0x8c888888)), 3))
        << "outline on the edge";
    // Logical y ≈ 1.7 lies above the outline, so any shadow would tint this still-white pixel.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (300, 5), juce::Colours::white, 0)) << "no shadow";
}

TEST_F (OnScreen, AlertBoxesGrowAndTheirButtonsMove)
{
    // The framework's own look builds the same alert, giving sizes and positions to compare
    // against.
    juce::LookAndFeel_V2 framework;
    const auto make = [] (juce::LookAndFeel& lf, const char* first, const char* second)
    {
        // Two buttons and a warning icon are requested, with no third button and no associated
        // component.
        return std::unique_ptr<juce::AlertWindow> (lf.createAlertWindow ("Delete Preset", "Delete \"DUB ONE\"?", first, second, {},
                                                                       juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    };

    auto ours = make (*lookAndFeel, "Delete", "Cancel");
    auto plain = make (framework, "Delete", "Cancel");

    EXPECT_EQ (ours->getWidth(), plain->getWidth() + 50);
    EXPECT_EQ (ours->getHeight(), plain->getHeight() + 50);

    int buttons = 0;
    for (int i = 0; i < ours->getNumChildComponents(); ++i)
    {
        auto* ourButton = dynamic_cast<juce::TextButton*> (ours->getChildComponent (i));
        if (ourButton == nullptr)
            continue;

        ++buttons;
        EXPECT_EQ (ourButton->getComponentID(), "header");

        for (auto* child : plain->getChildren())
        {
            auto* plainButton = dynamic_cast<juce::TextButton*> (child);
            if (plainButton != nullptr && plainButton->getButtonText() == ourButton->getButtonText())
            {
                // Buttons are matched by text; each should sit 25 px right and 40 px lower than
                // the framework's.
                EXPECT_EQ (ourButton->getPosition(), plainButton->getPosition() + juce::Point<int> (25, 40)) << ourButton->getButtonText();
            }
        }
    }
    EXPECT_EQ (buttons, 2);

    // No icon however it was asked for; the buttons in the alert style (not the header style).
    const auto image = ours->createComponentSnapshot (ours->getLocalBounds(), true, 1.0f);
    ImageProbe::save (image, "ui/windows/alert-delete");
    // No orange pixels in the top-left 120x100 corner, where a warning icon would be drawn.
    EXPECT_EQ (ImageProbe::count (image, { 0, 0, 120, 100 }, [] (juce::Colour c) { return c.getRed() > 150 && c.getBlue() < 100; }), 0)
        << "no warning icon";
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (ours->getWidth() / 2, 4), juce::Colour (0xff0a0a0a), 2));

    auto confirm = make (*lookAndFeel, "OK", "Cancel");
    const auto confirmImage = confirm->createComponentSnapshot (confirm->getLocalBounds(), true, 1.0f);
    ImageProbe::save (confirmImage, "ui/windows/alert-ok");
    for (auto* child : confirm->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            // Samples each button 8 px in from its left edge at its vertical centre, which should
            // fall on the button face.
            const auto face = confirmImage.getPixelAt (button->getX() + 8, button->getBounds().getCentreY());
            if (button->getButtonText() == "OK")
                EXPECT_GT (face.getRed(), 180) << "primary: orange " << ImageProbe::hex (face);
            else
                EXPECT_LT (face.getRed(), 60) << "secondary: dark " << ImageProbe::hex (face);
        }

    EXPECT_EQ (lookAndFeel->getAlertWindowTitleFont().getHeight(), 17.0f);
    EXPECT_TRUE (lookAndFeel->getAlertWindowTitleFont().isBold());
    EXPECT_EQ (lookAndFeel->getAlertWindowMessageFont().getHeight(), 13.5f);
    EXPECT_EQ (lookAndFeel->getAlertWindowFont().getHeight(), 13.5f);
}

TEST_F (OnScreen, TooltipWindowUsesTheBoundsAndLook)
{
    // A parentless tooltip window with zero delay, shown directly through displayTip.
    juce::TooltipWindow tooltip (nullptr, 0);
    const juce::Point<int> mouse (200, 200);
    const juce::String tip ("Double-click to type a value");

    tooltip.displayTip (mouse, tip);
    pump();

    // The expected bounds come from the user area of the display under the mouse, fed to the same
    // bounds method.
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (mouse)->userArea;
    EXPECT_EQ (tooltip.getBounds(), lookAndFeel->getTooltipBounds (tip, mouse, area));

    const auto image = tooltip.createComponentSnapshot (tooltip.getLocalBounds(), true, 1.0f);
    ImageProbe::save (image, "ui/windows/tooltip-window");
    // The snapshot is at scale 1, so x = 3 hits the accent bar; the wide tolerance allows for
    // on-screen rendering.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (3, image.getHeight() / 2), juce::Colour (0xffef8c20), 30));
    tooltip.hideTip();
}

TEST_F (OnScreen, DocumentWindowShowsOnlyTheCloseCross)
{
    // A real desktop window using the custom title bar, so the look-and-feel places its buttons.
    juce::DocumentWindow window ("veltrane siren", juce::Colour (0xff111111), juce::DocumentWindow::allButtons, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (30);
    window.setBounds (100, 100, 420, 200);
    window.setVisible (true);
    pump();

    const auto bar = window.getTitleBarArea();
    ASSERT_NE (window.getCloseButton(), nullptr);
    // On a 30 px bar the 18 px button is centred: (30 - 18) / 2 = 6 px down, 12 px from the right.
    EXPECT_EQ (window.getCloseButton()->getBounds(), juce::Rectangle<int> (bar.getRight() - 18 - 12, bar.getY() + 6, 18, 18));
    for (auto* unplaced : { window.getMinimiseButton(), window.getMaximiseButton() })
    {
        // Minimise and maximise are checked only if the window created them.
        if (unplaced != nullptr)
        {
            EXPECT_TRUE (unplaced->getBounds().isEmpty());
        }
    }

    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    ImageProbe::save (image, "ui/windows/document-window");
    // More than 20 light pixels inside the bar show the title text was drawn.
    EXPECT_GT (ImageProbe::count (image, bar, [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 170; }), 20) << "title text";
    window.setVisible (false);
}
