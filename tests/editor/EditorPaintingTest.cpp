// What the window draws beneath its panels, and the quick guide.
#include "editor/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image paintOf (KlaxmoorAudioProcessorEditor& editor)
    {
        return ImageProbe::snapshot (editor, juce::Colours::magenta);
    }

    bool sameBytes (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    bool dominant (juce::Colour c, int channel)
    {
        const int v[] { c.getRed(), c.getGreen(), c.getBlue() };
        return v[channel] > v[(channel + 1) % 3] && v[channel] > v[(channel + 2) % 3];
    }

    bool isAmber (juce::Colour c) { return c.getRed() > c.getGreen() && c.getGreen() > c.getBlue() + 8; }
}

TEST (EditorPainting, BackgroundRulesAndLightAtBaseSize)
{
    EditorRig rig;
    auto& editor = rig.open();

    const auto first = paintOf (editor);
    const auto second = paintOf (editor);
    EXPECT_TRUE (sameBytes (first, second)) << "the texture changed between two paints";
    ImageProbe::save (first, "editor/painting-100");

    // Odd rows carry no scanline: the plain background colour.
    EXPECT_EQ (first.getPixelAt (600, 21).getARGB(), 0xff111111u);

    EXPECT_TRUE (dominant (first.getPixelAt (600, 34), 0)) << ImageProbe::hex (first.getPixelAt (600, 34));
    EXPECT_TRUE (isAmber (first.getPixelAt (600, 35))) << ImageProbe::hex (first.getPixelAt (600, 35));
    EXPECT_TRUE (dominant (first.getPixelAt (600, 36), 1)) << ImageProbe::hex (first.getPixelAt (600, 36));

    EXPECT_TRUE (ImageProbe::near (first.getPixelAt (1145, 13), juce::Colour (0xff13220f), 6))
        << ImageProbe::hex (first.getPixelAt (1145, 13));

    rig.processor.midiActivityFlag = 1;
    rig.tick();
    const auto lit = paintOf (editor);
    EXPECT_TRUE (ImageProbe::near (lit.getPixelAt (1145, 13), juce::Colour (0xff46d24a), 6))
        << ImageProbe::hex (lit.getPixelAt (1145, 13));
    // The glow reaches past the light's black ring only while lit.
    EXPECT_GT (lit.getPixelAt (1140, 13).getGreen(), first.getPixelAt (1140, 13).getGreen() + 10);
}

TEST (EditorPainting, FeaturesScaleWithTheInterface)
{
    EditorRig rig;
    rig.processor.uiScale = 1.5f;
    auto& editor = rig.open();
    const auto image = paintOf (editor);
    ImageProbe::save (image, "editor/painting-150");

    EXPECT_TRUE (dominant (image.getPixelAt (900, 51), 0)) << ImageProbe::hex (image.getPixelAt (900, 51));
    EXPECT_TRUE (dominant (image.getPixelAt (900, 54), 1)) << ImageProbe::hex (image.getPixelAt (900, 54));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (1718, 20), juce::Colour (0xff13220f), 6))
        << ImageProbe::hex (image.getPixelAt (1718, 20));
}

// The window is marked opaque, so the framework never paints what lies behind it: that holds only
// while its own paint covers every pixel, at every scale, learning or not, strips open or closed.
TEST (EditorPainting, CoversEveryPixelItIsMarkedOpaqueFor)
{
    for (const float scale : { 0.75f, 1.0f, 1.5f })
    {
        EditorRig rig;
        rig.processor.uiScale = scale;
        auto& editor = rig.open();
        EXPECT_TRUE (editor.isOpaque());

        for (const bool learning : { false, true })
        {
            editor.learnButton->setToggleState (learning, juce::dontSendNotification);
            editor.toggleMidiLearn();
            rig.tick();

            const auto image = ImageProbe::snapshot (editor, juce::Colours::transparentBlack);
            int seeThrough = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    seeThrough += image.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;

            EXPECT_EQ (seeThrough, 0) << "scale " << scale << (learning ? ", learning" : "");
        }
    }
}

// The lower screws sit 11 units above the content's bottom, however much is collapsed.
TEST (EditorPainting, LowerScrewsFollowTheContentHeight)
{
    EditorRig rig;
    auto& editor = rig.open();

    auto screwDrawnAt = [&] (int y)
    {
        const auto image = paintOf (editor);
        // The slot and rim are near black against the lighter knob face around the centre.
        return ImageProbe::count (image, { 10, y - 4, 9, 9 }, [] (juce::Colour c) { return c.getBrightness() > 0.16f; }) > 3
            && ImageProbe::count (image, { 1506, y - 4, 9, 9 }, [] (juce::Colour c) { return c.getBrightness() > 0.16f; }) > 3;
    };

    ASSERT_EQ (editor.content->getHeight(), 408);
    EXPECT_TRUE (screwDrawnAt (397));
    EXPECT_TRUE (screwDrawnAt (17));

    editor.sirenPanel->expanded = false;
    editor.sirenPanel->onExpandToggled();
    ASSERT_EQ (editor.content->getHeight(), 232);
    EXPECT_TRUE (screwDrawnAt (221));
    ImageProbe::save (paintOf (editor), "editor/painting-collapsed");
}

TEST (EditorPainting, QuickGuideTexts)
{
    using Overlay = KlaxmoorAudioProcessorEditor::HelpOverlay;
    EXPECT_EQ (Overlay::title, "VELTRANE SIREN - QUICK GUIDE");
    ASSERT_EQ (Overlay::keysLines.size(), 9);
    ASSERT_EQ (Overlay::midiLines.size(), 9);
    ASSERT_EQ (Overlay::tipsLines.size(), 7);
    EXPECT_EQ (Overlay::keysLines[0], "SPACE  hold-to-play (TRIGGER)");
    EXPECT_EQ (Overlay::keysLines[1], "H         latch on/off (HOLD)");
    EXPECT_EQ (Overlay::keysLines[5], "I          freeze the echo (INF)");
    EXPECT_EQ (Overlay::keysLines[8], "1 - 4    play siren slots S1-S4 (hold)");
    EXPECT_EQ (Overlay::midiLines[3], "A1            spring crash (velocity)");
    EXPECT_EQ (Overlay::midiLines[5], "C2 and up  trigger, held");
    EXPECT_EQ (Overlay::midiLines[8], "Right-click a control in learn mode to unmap.");
    EXPECT_EQ (Overlay::tipsLines[0], "Right-click S1-S4 to store the current siren");
    EXPECT_EQ (Overlay::tipsLines[6], "Click anywhere to close this guide");
}

// The guide covers the panels, hides on a click, and the header buttons above it still work.
TEST (EditorPainting, QuickGuideShowsAndHides)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setVisible (true);   // as a host shows it; hit tests need it

    editor.helpButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (editor.helpOverlay->isVisible());
    const auto shown = paintOf (editor);
    ImageProbe::save (shown, "editor/quick-guide");

    // The title is drawn in the guide's light text colour at the top left of its area.
    EXPECT_GT (ImageProbe::count (shown, { 60, 30, 300, 34 }, ImageProbe::isNear (juce::Colour (0xffe8dcc8), 40)), 20);

    // A header button is above the guide: the hit test at its centre finds the button.
    const auto centre = editor.scaleButton->getBounds().getCentre();
    EXPECT_EQ (editor.getComponentAt (centre), editor.scaleButton.get());
    editor.scaleMenuChosen (110);
    EXPECT_EQ (editor.getWidth(), 1676);
    EXPECT_TRUE (editor.helpOverlay->isVisible());

    // A click anywhere on the guide hides it.
    const auto inside = editor.getLocalPoint (editor.helpOverlay.get(), juce::Point<int> (700, 200));
    auto* hit = editor.getComponentAt (inside);
    ASSERT_EQ (hit, editor.helpOverlay.get());
    hit->mouseDown (mouseEventOn (*hit, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (700.0f, 200.0f)));
    EXPECT_FALSE (editor.helpOverlay->isVisible());
}
