/*
 * Renders popup menu items, the menu background, combo boxes and labels through the shared
 * look-and-feel, and checks positions and colours in the result. MenuItem holds the arguments that
 * drawPopupMenuItem takes. MenuDrawing::drawItem paints one item into a fresh image over the menu
 * background, so each check sees only that item. The combo and label tests use the shared fixture
 * directly and draw real components, because those drawing methods read state from the component.
 * Expected coordinates are worked out from the item rectangle, and the gallery test only checks
 * that its saved sheet exists.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    const juce::Colour menuBackground (0xff121212);

    struct MenuItem
    {
        // Arguments follow drawPopupMenuItem's flag order. A brace list such as { "Factory",
        // false, true, false, true } therefore reads as: text, not a separator, active, not
        // highlighted, ticked.
        MenuItem (juce::String itemText, bool isSeparator = false, bool isActive = true, bool isHighlighted = false,
                  bool isTicked = false, bool hasSubMenu = false, juce::String shortcutText = {})
            : text (std::move (itemText)), separator (isSeparator), active (isActive), highlighted (isHighlighted),
              ticked (isTicked), subMenu (hasSubMenu), shortcut (std::move (shortcutText)) {}

        juce::String text;
        bool separator, active, highlighted, ticked, subMenu;
        juce::String shortcut;
    };

    struct MenuDrawing : SharedLookAndFeelTest
    {
        // One item in an area of 200 x 24 at (0, 0), drawn as the menu window would.
        juce::Image drawItem (const MenuItem& item, int width = 200, int height = 24)
        {
            return ImageProbe::paint (width, height, menuBackground, [&] (juce::Graphics& g)
            {
                // No icon and no text colour are passed, so the look-and-feel's own colours decide
                // the result.
                lookAndFeel->drawPopupMenuItem (g, { 0, 0, width, height }, item.separator, item.active, item.highlighted,
                                                item.ticked, item.subMenu, item.text, item.shortcut, nullptr, nullptr);
            });
        }
    };

    // isInk picks text and chevron pixels off the dark background. isAmber picks the tick and the
    // arrow, whose red is high and blue low.
    bool isInk (juce::Colour c) { return c.getPerceivedBrightness() > 0.3f; }
    bool isAmber (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 80; }
}

TEST_F (MenuDrawing, SeparatorIsAThinLineInset)
{
    // An empty-text separator, 10 px high.
    const auto image = drawItem ({ {}, true }, 200, 10);
    const auto line = ImageProbe::boundsOf (image, ImageProbe::differsFrom (menuBackground, 0));
    // The line is one pixel high at half the height (y 5), inset 10 px from each side, so 180 px
    // wide.
    EXPECT_EQ (line, juce::Rectangle<int> (10, 5, 180, 1));
    // Its colour is 0xcc3a3028 blended over the background, within 1 per channel.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (100, 5), ImageProbe::over (menuBackground, juce::Colour (0xcc3a3028)), 1));
}

TEST_F (MenuDrawing, IdealSizes)
{
    int w = 0, h = 0;
    // A separator is 50 wide and 10 high when no standard height is given; otherwise it is half
    // the standard height, so 30 gives 15.
    lookAndFeel->getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);

    lookAndFeel->getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (h, 15);

    // An ordinary item is the 14 px font height times 1.3, which is 18.2, rounded to 18. Its width
    // is the text width rounded up, plus 72. A standard height, such as the 26 below, replaces the
    // computed height.
    lookAndFeel->getIdealPopupMenuItemSize ("Delete Preset", false, 0, w, h);
    EXPECT_EQ (h, 18) << "14 x 1.3 rounded";
    EXPECT_EQ (w, (int) std::ceil (uiFont (14.0f).getStringWidthFloat ("Delete Preset")) + 72);

    lookAndFeel->getIdealPopupMenuItemSize ("Delete Preset", false, 26, w, h);
    EXPECT_EQ (h, 26);

    EXPECT_EQ (lookAndFeel->getPopupMenuFont().getHeight(), 14.0f);
    // The menu font is the plain 14 px UI font.
    EXPECT_EQ (lookAndFeel->getPopupMenuFont().getTypefaceName(), uiFontName());
    EXPECT_FALSE (lookAndFeel->getPopupMenuFont().isBold());
}

TEST_F (MenuDrawing, TickedAndUntickedItemsLineUp)
{
    // Ticked and unticked items must place their text at the same x, so ticking never shifts
    // labels.
    const auto ticked = drawItem ({ "Factory", false, true, false, true });
    const auto plain = drawItem ({ "Factory" });

    // Text starts 32 px into the reduced rectangle (4 px in): at x 36, less the glyph's bearing.
    const auto textLeft = [] (const juce::Image& image)
    {
        // The search starts at x 30, so the tick to its left is not taken for text.
        return ImageProbe::boundsOf (image.getClippedImage ({ 30, 0, 170, 24 }), isInk).getX() + 30;
    };
    EXPECT_NEAR (textLeft (plain), 36, 2);
    EXPECT_EQ (textLeft (ticked), textLeft (plain));

    // The amber tick spans x 16..27 of the item (12..23 into the reduced rectangle).
    const auto tick = ImageProbe::boundsOf (ticked.getClippedImage ({ 0, 0, 30, 24 }), isAmber);
    EXPECT_NEAR (tick.getX(), 16, 1);
    EXPECT_NEAR (tick.getRight(), 28, 1);
    // The reduced rectangle starts at y 1 and is 22 high, so the tick's top is at 1 + 11 - 5 = 7.
    EXPECT_NEAR (tick.getY(), 7, 1) << "r.y + r.h / 2 - 5 = 1 + 11 - 5";
    // The unticked item has no amber at all in its left 30 px.
    EXPECT_EQ (ImageProbe::count (plain, { 0, 0, 30, 24 }, isAmber), 0);
}

TEST_F (MenuDrawing, HighlightAndDisabledItems)
{
    const auto highlighted = drawItem ({ "Save Preset...", false, true, true });
    // The highlight is a solid amber bar at the left of the reduced rectangle, plus a faint
    // 0x2effb41f wash across the rest. Row 0 stays untouched, so the wash is inset by at least a
    // pixel.
    EXPECT_TRUE (ImageProbe::near (highlighted.getPixelAt (5, 12), juce::Colour (0xffffb41f), 2)) << "amber bar at r.x";
    EXPECT_TRUE (ImageProbe::near (highlighted.getPixelAt (7, 12), ImageProbe::over (menuBackground, juce::Colour (0x2effb41f)), 2));
    EXPECT_TRUE (ImageProbe::near (highlighted.getPixelAt (190, 12), ImageProbe::over (menuBackground, juce::Colour (0x2effb41f)), 2));
    EXPECT_TRUE (ImageProbe::near (highlighted.getPixelAt (100, 0), menuBackground, 0)) << "1 px above the highlight";

    const auto textColour = [] (const juce::Image& image)
    {
        // A default juce::Colour has brightness 0, so the first brighter pixel replaces it. The
        // scan starts at x 36, where the text begins.
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 36; x < 120; ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };

    // Enabled text is cream within 10 per channel, because anti-aliasing keeps even the brightest
    // pixel slightly off the full colour.
    EXPECT_TRUE (ImageProbe::near (textColour (drawItem ({ "Load Preset..." })), juce::Colour (0xffe8dcc8), 10));

    for (bool hover : { false, true })
    {
        // Disabled items ignore the highlight flag: there is no bar at x 5 whether hovered or not,
        // and the text is 0x997a6b58 over the background.
        const auto disabled = drawItem ({ "Delete Preset", false, false, hover });
        EXPECT_TRUE (ImageProbe::near (disabled.getPixelAt (5, 12), menuBackground, 0)) << "no highlight when disabled";
        EXPECT_TRUE (ImageProbe::near (textColour (disabled), ImageProbe::over (menuBackground, juce::Colour (0x997a6b58)), 10))
            << ImageProbe::hex (textColour (disabled));
    }
}

TEST_F (MenuDrawing, SubMenuChevronAndShortcut)
{
    const auto image = drawItem ({ "Delete Preset", false, true, false, false, true });
    // The chevron sits in the right 40 px, and its bounds are moved back into item coordinates.
    const auto chevron = ImageProbe::boundsOf (image.getClippedImage ({ 160, 0, 40, 24 }), isInk).translated (160, 0);

    // Tip 17 px from the right edge, 5 wide and 8 high plus the stroke.
    EXPECT_NEAR (chevron.getRight(), 200 - 17 + 1, 1.5);
    EXPECT_NEAR (chevron.getWidth(), 5 + 2, 1.5);
    EXPECT_NEAR (chevron.getHeight(), 8 + 2, 1.5);
    // Together with the checks above, this puts the tip at 183 plus a pixel of stroke, and the 5 x
    // 8 arrow with its stroke centred on y 12.
    EXPECT_NEAR (chevron.getCentreY(), 12, 1);

    const auto withShortcut = drawItem ({ "Mute", false, true, false, false, false, "M" });
    const auto shortcut = ImageProbe::boundsOf (withShortcut.getClippedImage ({ 150, 0, 50, 24 }),
                                                [] (juce::Colour c) { return c.getRed() > 60; }).translated (150, 0);
    // The shortcut is found by a red channel above 60, which the 0x12 background never reaches. It
    // must end 16 px from the right.
    EXPECT_NEAR (shortcut.getRight(), 200 - 16, 2) << "right-aligned 16 px in";
}

TEST_F (MenuDrawing, MenuBackgroundAndBorders)
{
    const auto image = ImageProbe::paint (120, 80, juce::Colours::white, [&] (juce::Graphics& g)
    {
        lookAndFeel->drawPopupMenuBackground (g, 120, 80);
    });

    // Column 0 is the outline, 0xe63a3028 over the base, and column 1 is an inner amber line,
    // 0x1affb41f. The fill runs from about 0x13 at the top to 0x11 at the bottom.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (0, 40), ImageProbe::over (juce::Colour (0xff121212), juce::Colour (0xe63a3028)), 3));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (1, 40), ImageProbe::over (juce::Colour (0xff121212), juce::Colour (0x1affb41f)), 3));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (60, 2), juce::Colour (0xff131313), 1));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (60, 77), juce::Colour (0xff111111), 1));
}

TEST_F (MenuDrawing, GalleryOfMenuItems)
{
    std::vector<juce::Image> rows;
    // A 6 px strip in the top fill colour stands above the items. With five items at 24 px and a
    // separator at 10 px, the rows reach 136 of the 150 px.
    rows.push_back (ImageProbe::paint (220, 6, juce::Colour (0xff131313), [] (juce::Graphics&) {}));
    for (const auto& item : { MenuItem { "INIT" }, MenuItem { "Factory Presets", false, true, false, false, true },
                              MenuItem { {}, true }, MenuItem { "ONE SPRING", false, true, true, true },
                              MenuItem { "Save Preset...", false, true, false, false, false, "S" },
                              MenuItem { "Delete Preset", false, false, true, false, true } })
        rows.push_back (drawItem (item, 220, item.separator ? 10 : 24));

    const auto menu = ImageProbe::paint (220, 150, juce::Colours::black, [&] (juce::Graphics& g)
    {
        lookAndFeel->drawPopupMenuBackground (g, 220, 150);
        // drawImageAt uses the context's current opacity, so opacity is reset to 1 after the
        // background is drawn and the rows come out unchanged.
        g.setOpacity (1.0f);
        int y = 0;
        for (const auto& row : rows)
        {
            g.drawImageAt (row, 0, y);
            y += row.getHeight();
        }
    });
    EXPECT_TRUE (ImageProbe::save (menu, "ui/menus/menu", 2).existsAsFile());
}

namespace
{
    using ComboAndLabelDrawing = SharedLookAndFeelTest;
}

TEST_F (ComboAndLabelDrawing, ComboBoxFaceAndArrow)
{
    juce::ComboBox box;
    const auto draw = [&] (int w, int h, bool down)
    {
        box.setSize (w, h);
        return ImageProbe::paint (w, h, juce::Colours::white, [&] (juce::Graphics& g)
        {
            lookAndFeel->drawComboBox (g, w, h, down, 0, 0, 0, 0, box);
        });
    };

    // Below 5 px high the combo draws nothing; at 5 px it draws more than 100 pixels.
    const auto flat = draw (120, 4, false);
    EXPECT_EQ (ImageProbe::count (flat, flat.getBounds(), ImageProbe::differsFrom (juce::Colours::white, 0)), 0) << "4 px high: nothing";
    const auto thin = draw (120, 5, false);
    EXPECT_GT (ImageProbe::count (thin, thin.getBounds(), ImageProbe::differsFrom (juce::Colours::white, 0)), 100) << "5 px high: drawn";

    const auto image = draw (120, 24, false);
    const auto arrow = ImageProbe::boundsOf (image, isAmber);
    // In a 120 x 24 box the amber arrow spans x 106..113 and y 9..15, near the right edge.
    EXPECT_NEAR (arrow.getX(), 106, 1);
    EXPECT_NEAR (arrow.getRight(), 113, 1);
    EXPECT_NEAR (arrow.getY(), 9, 1);
    EXPECT_NEAR (arrow.getBottom(), 15, 1);
    // At y 2 the face gradient has gone 2/23 of the way from 0xff1f1f1f to 0xff101010.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (60, 2), juce::Colour (0xff1f1f1f).interpolatedWith (juce::Colour (0xff101010), 2.0f / 23.0f), 2));

    const auto pressed = draw (120, 24, true);
    // A pressed combo is darker at the same point.
    EXPECT_LT (pressed.getPixelAt (60, 2).getBrightness(), image.getPixelAt (60, 2).getBrightness());

    EXPECT_EQ (lookAndFeel->getComboBoxFont (box).getHeight(), 11.0f);
    EXPECT_TRUE (lookAndFeel->getComboBoxFont (box).isBold());
    ImageProbe::save (image, "ui/combo/combo", 3);
}

TEST_F (ComboAndLabelDrawing, ValueReadoutsKeepTheirOwnLook)
{
    const auto draw = [&] (juce::Label& label)
    {
        return ImageProbe::paintScaled (label.getWidth(), label.getHeight(), 3.0f, juce::Colours::black,
                                        [&] (juce::Graphics& g) { lookAndFeel->drawLabel (g, label); });
    };

    juce::Label readout ({}, "0.35");
    // The "valueLabel" ID makes drawLabel ignore the label's own 24 px font and red colour.
    readout.setComponentID ("valueLabel");
    readout.setFont (juce::Font (24.0f));
    readout.setColour (juce::Label::textColourId, juce::Colours::red);
    readout.setJustificationType (juce::Justification::centred);
    readout.setSize (60, 20);

    juce::Label reference ({}, "0.35");
    reference.setFont (monospacedFont (11.0f, juce::Font::bold));
    reference.setColour (juce::Label::textColourId, juce::Colour (0xffe8dcc8));
    reference.setJustificationType (juce::Justification::centred);
    reference.setSize (60, 20);

    // Both labels are painted at scale 3 (180 x 60 pixels) and must agree on every pixel. The
    // readout must therefore match a label explicitly set to monospaced bold 11 in 0xffe8dcc8.
    const auto image = draw (readout), expected = draw (reference);
    ImageProbe::save (image, "ui/labels/value-readout");
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << "monospaced bold 11 cream, " << x << "," << y;

    // Disabled: the text at half its alpha.
    readout.setEnabled (false);
    const auto dim = draw (readout);
    const auto brightest = [] (const juce::Image& im)
    {
        float best = 0.0f;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                best = std::max (best, (float) im.getPixelAt (x, y).getRed());
        return best;
    };
    // Half alpha over black halves the red channel, and the 4-level tolerance allows for rounding.
    EXPECT_NEAR (brightest (dim), brightest (image) * 0.5f, 4.0f);

    // A label inside a slider is a readout too, whatever its ID.
    juce::Slider slider;
    juce::Label insideSlider ({}, "0.35");
    insideSlider.setFont (juce::Font (24.0f));
    insideSlider.setColour (juce::Label::textColourId, juce::Colours::red);
    insideSlider.setJustificationType (juce::Justification::centred);
    insideSlider.setSize (60, 20);
    slider.addAndMakeVisible (insideSlider);
    // A label whose parent is a slider gets the readout look without the ID, so none of its own
    // red text may appear anywhere in the 180 x 60 image.
    EXPECT_EQ (ImageProbe::count (draw (insideSlider), { 0, 0, 180, 60 }, [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() < 40; }), 0);
    // Detached before the slider and the label go out of scope.
    slider.removeChildComponent (&insideSlider);
}

TEST_F (ComboAndLabelDrawing, OrdinaryLabelsUseTheirOwnFontAndColour)
{
    juce::Label label ({}, "DELAY TIME");
    label.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff002000));
    label.setSize (100, 20);

    const auto image = ImageProbe::paint (100, 20, juce::Colours::black, [&] (juce::Graphics& g) { lookAndFeel->drawLabel (g, label); });
    // The background fills the whole label. (98, 10) lies right of the text, so it shows the
    // background alone.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (98, 10), juce::Colour (0xff002000), 0)) << "own background";
    EXPECT_GT (ImageProbe::count (image, image.getBounds(), [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60; }), 10);

    // Setting an outline colour adds a one-pixel border, which is checked on the top row.
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xff0000ff));
    const auto outlined = ImageProbe::paint (100, 20, juce::Colours::black, [&] (juce::Graphics& g) { lookAndFeel->drawLabel (g, label); });
    EXPECT_TRUE (ImageProbe::near (outlined.getPixelAt (50, 0), juce::Colour (0xff0000ff), 0)) << "1 px outline";
}
