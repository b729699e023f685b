/*
 * Tests the drawn preset strip, its collapse toggle, the step arrow buttons and the presets folder
 * helpers, mostly by painting into images and probing pixels at fixed coordinates. drawStrip
 * paints the strip and toggle over a known panel colour, and strip builds the PresetScreenInfo
 * each case needs. The folder tests work under a temporary home: they check where presetsFolder
 * points, what listPresetFiles includes, and how it copes when the folder cannot exist. The last
 * test opens each file dialog on screen to read its starting folder.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/PresetScreen.h"
#include "ui/PresetsFolder.h"
#include "ui/StepArrowButton.h"
#include "support/ImageProbe.h"
#include "ui/SharedLookAndFeelTest.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace
{
    // Differs from the strip fill, so corner pixels and strips too small to draw can be told apart
    // from the strip itself.
    const juce::Colour panelBackground (0xff202020);
    const juce::Colour stripFill (0xff0a0a0a);

    // The panel gives the drawing functions their size; the image has the same width and height.
    juce::Image drawStrip (int w, int h, const PresetScreenInfo& info)
    {
        juce::Component panel;
        panel.setSize (w, h);
        return ImageProbe::paint (w, h, panelBackground, [&] (juce::Graphics& g)
        {
            drawPresetScreen (g, panel, info);
            drawCollapseToggle (g, panel, info);
        });
    }

    PresetScreenInfo strip (juce::uint32 colour, bool active, bool showBar, bool expanded = true)
    {
        PresetScreenInfo info;
        info.colour = juce::Colour (colour);
        info.active = active;
        info.showBar = showBar;
        info.expanded = expanded;
        return info;
    }
}

TEST (PresetScreen, StatusBarColours)
{
    // In each pair the lit colour is an opaque brightened shade and the unlit one is the same
    // colour with reduced alpha.
    const struct { juce::uint32 colour; bool active; juce::uint32 expected; const char* name; } cases[] {
        { 0xffefa403, true, 0xfff2b635, "delay, lit" },
        { 0xffefa403, false, 0x99efa403, "delay, unlit" },
        { 0xffffb41f, true, 0xffffc34b, "reverb, lit" },
        { 0xffffb41f, false, 0x99ffb41f, "reverb, unlit" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (presetStatusBarColour (juce::Colour (c.colour), c.active).getARGB(), c.expected) << c.name;

        // Drawn: the bar (1, 4, 3, h - 8) over the strip fill.
        const auto image = drawStrip (200, 60, strip (c.colour, c.active, true));
        ImageProbe::save (image, juce::String ("ui/preset-screen/") + juce::String (c.name).replace (", ", "-"), 3);
        // This pixel lies inside the bar's columns, at mid-height.
        const auto bar = image.getPixelAt (2, 30);
        // The expected colour is composited over the strip fill, because the unlit bar is
        // translucent.
        EXPECT_TRUE (ImageProbe::near (bar, ImageProbe::over (stripFill, juce::Colour (c.expected)), 2))
            << c.name << " " << ImageProbe::hex (bar);
    }
}

TEST (PresetScreen, BackgroundOutlineAndWhenTheBarShows)
{
    const auto image = drawStrip (200, 60, strip (0xffefa403, true, false));
    // The middle of the strip is exactly the fill, with zero tolerance.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (100, 30), stripFill, 0));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (100, 0), juce::Colour (0xff3a3028), 24)) << "outline along the top";
    // With showBar off, the bar's column matches the fill further right.
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (2, 30), image.getPixelAt (20, 30), 0)) << "no bar unless asked";
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (0, 0), panelBackground, 8)) << "rounded corner";

    // At heights 16 and 12 the bar stays hidden even when asked: not one pixel near the lit colour
    // appears in its column.
    for (int h : { 16, 12 })
    {
        const auto low = drawStrip (200, h, strip (0xffefa403, true, true));
        EXPECT_EQ (ImageProbe::count (low, { 1, 1, 3, h - 2 }, ImageProbe::isNear (juce::Colour (0xfff2b635), 40)), 0) << h;
    }

    // At width 3 not one pixel of strip fill is drawn.
    const auto tiny = drawStrip (3, 40, strip (0xffefa403, true, true));
    EXPECT_EQ (ImageProbe::count (tiny, tiny.getBounds(), ImageProbe::isNear (stripFill, 0)), 0) << "too narrow: no strip";
}

TEST (PresetScreen, CollapseGlyphPlaceAndShape)
{
    // Glyph pixels are grey, with red equal to green, and brighter than the dark panel and fill;
    // the amber colour fails the red-equals-green test.
    const auto glyph = [] (juce::Colour c) { return c.getRed() > 0x60 && c.getRed() == c.getGreen(); };

    // boxY is the top of the 20-pixel toggle box. It is 6 when expanded, and 20 when collapsed at
    // height 60, which centres it because (60 - 20) / 2 = 20; at heights 19 and 21 the box starts
    // at 0.
    const struct { int height; bool expanded; int boxY; } cases[] {
        { 60, true, 6 }, { 60, false, 20 }, { 19, false, 0 }, { 21, false, 0 },
    };

    for (const auto& c : cases)
    {
        const auto image = drawStrip (200, c.height, strip (0xffefa403, false, false, c.expanded));
        const auto ink = ImageProbe::boundsOf (image, glyph);
        ASSERT_FALSE (ink.isEmpty()) << c.height;

        // The glyph is centred in the box (172, boxY, 20, 20).
        EXPECT_NEAR (ink.getCentreX(), 182, 2) << c.height;
        // The glyph's ink stays inside the box vertically.
        EXPECT_GE (ink.getY(), c.boxY);
        EXPECT_LE (ink.getBottom(), c.boxY + 20);

        // "-" is a flat bar, "+" as tall as it is wide.
        if (c.expanded)
            EXPECT_LT (ink.getHeight(), ink.getWidth());
        else
            EXPECT_NEAR (ink.getHeight(), ink.getWidth(), 2);
    }

    // A strip too small for a background still gets the glyph.
    juce::Component tinyPanel;
    // A 3-pixel-high panel is too low for the strip, so only the toggle should be painted.
    tinyPanel.setSize (30, 3);
    const auto tiny = ImageProbe::paint (30, 30, panelBackground, [&] (juce::Graphics& g)
    {
        drawPresetScreen (g, tinyPanel, strip (0xffefa403, true, true, true));
        drawCollapseToggle (g, tinyPanel, strip (0xffefa403, true, true, true));
    });
    EXPECT_FALSE (ImageProbe::boundsOf (tiny, glyph).isEmpty());
    EXPECT_EQ (ImageProbe::count (tiny, tiny.getBounds(), ImageProbe::isNear (stripFill, 0)), 0);
}

namespace
{
    // Inherits the shared look and feel setup; render paints the button straight into an image
    // with the given hover flag and without the pressed state.
    struct StepArrowFixture : SharedLookAndFeelTest
    {
        static juce::Image render (vlx::StepArrowButton& button, bool highlighted)
        {
            return ImageProbe::paint (button.getWidth(), button.getHeight(), juce::Colours::black, [&] (juce::Graphics& g)
            {
                button.paintButton (g, highlighted, false);
            });
        }
    };

    // The arrow's ink: green clearly dominant over red and bright enough to stand out from the
    // black background.
    bool arrowGreen (juce::Colour c) { return c.getGreen() > 120 && c.getGreen() > c.getRed() + 60; }
}

TEST_F (StepArrowFixture, ArrowPointsTheWayItSteps)
{
    for (int direction : { 0, 1 })
    {
        // Directions 0 and 1 give the up and down reference images.
        vlx::StepArrowButton button (direction);
        button.setSize (40, 40);
        EXPECT_TRUE (button.getButtonText().isEmpty());

        const auto image = render (button, false);
        ImageProbe::save (image, direction == 0 ? "ui/step-arrow/up" : "ui/step-arrow/down", 6);

        // The triangle spans x 12..28, y 14.8..25.2; its wide edge is at the top for "next".
        const auto ink = ImageProbe::boundsOf (image, arrowGreen);
        EXPECT_NEAR (ink.getX(), 12, 1);
        EXPECT_NEAR (ink.getRight(), 28, 1);
        EXPECT_NEAR (ink.getY(), 15, 1);
        EXPECT_NEAR (ink.getBottom(), 25, 1);

        // The wide row is near the top for direction 1 and near the bottom for direction 0; the
        // tip row is the opposite one.
        const int wideRow = direction == 1 ? 16 : 24, tipRow = direction == 1 ? 24 : 16;
        EXPECT_GT (ImageProbe::count (image, { 0, wideRow, 40, 1 }, arrowGreen), 12);
        EXPECT_LT (ImageProbe::count (image, { 0, tipRow, 40, 1 }, arrowGreen), 4);
    }
}

TEST_F (StepArrowFixture, ArrowColourAndOpacity)
{
    vlx::StepArrowButton button (1);
    button.setSize (40, 40);
    // A point inside the triangle for direction 1.
    const juce::Point<int> inside (20, 18);

    const auto normal = render (button, false).getPixelAt (inside.x, inside.y);
    const auto hover = render (button, true).getPixelAt (inside.x, inside.y);
    // On hover the arrow is fully opaque.
    EXPECT_TRUE (ImageProbe::near (hover, juce::Colour (0xff33dd77), 2)) << ImageProbe::hex (hover);

    // Paints only the face that the look and feel draws under the arrow, to build the expected
    // colour when not hovered.
    const auto face = ImageProbe::paint (40, 40, juce::Colours::black, [&] (juce::Graphics& g)
    {
        button.getLookAndFeel().drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), false, false);
    }).getPixelAt (inside.x, inside.y);
    EXPECT_TRUE (ImageProbe::near (normal, ImageProbe::over (face, juce::Colour (0xbf33dd77)), 2))
        << "75 % over the face: " << ImageProbe::hex (normal);

    // With this component id the arrow is drawn grey on hover instead of green.
    button.setComponentID ("preset_screen");
    const auto grey = render (button, true).getPixelAt (inside.x, inside.y);
    EXPECT_TRUE (ImageProbe::near (grey, juce::Colour (0xffaaaaaa), 2)) << ImageProbe::hex (grey);
}

TEST (PresetsFolder, ListsMatchingFilesSortedWithoutRegardToCase)
{
    ScopedTemporaryHome home;
    const auto folder = home.folder().getChildFile (".config/Veltrane/Presets");
    EXPECT_EQ (presetsFolder(), folder);

    // Listing creates the folder when it is missing.
    EXPECT_TRUE (listPresetFiles ("vxdelay").isEmpty());
    EXPECT_TRUE (folder.isDirectory()) << "created when missing";

    // Mixed case, another format, a foreign extension, and a name with a further suffix; only the
    // exact final extension matches.
    for (auto* name : { "Beta.vxdelay", "alpha.vxdelay", "gamma.vxsiren", "notes.txt", "alpha.vxdelay.bak" })
        folder.getChildFile (name).replaceWithText ("<x/>");
    // A directory and a file in a subfolder, both with the extension; neither is listed.
    folder.getChildFile ("folder.vxdelay").createDirectory();
    folder.getChildFile ("sub/deep.vxdelay").create();
    const auto pipe = folder.getChildFile ("pipe.vxdelay").getFullPathName();
    const int made = ::mkfifo (pipe.toRawUTF8(), 0600);
    // errno is saved at once, before any other call can change it.
    const int error = errno;
    ASSERT_EQ (made, 0) << "mkfifo " << pipe << ": " << std::strerror (error);

    const auto delays = listPresetFiles ("vxdelay");
    // Only the two regular files at the top level remain; the directory, the nested file and the
    // pipe are all left out.
    ASSERT_EQ (delays.size(), 2);
    EXPECT_EQ (delays[0].getFileName(), "alpha.vxdelay");
    EXPECT_EQ (delays[1].getFileName(), "Beta.vxdelay");

    const auto sirens = listPresetFiles ("vxsiren");
    ASSERT_EQ (sirens.size(), 1);
    EXPECT_EQ (sirens[0].getFileName(), "gamma.vxsiren");
    EXPECT_TRUE (listPresetFiles ("vxverb").isEmpty());
}

TEST (PresetsFolder, AFolderThatCannotBeMadeGivesAnEmptyList)
{
    ScopedTemporaryHome home;
    // Making .config a plain file stops the presets folder's parents from being created.
    home.folder().getChildFile (".config").replaceWithText ("not a folder");

    EXPECT_TRUE (listPresetFiles ("vxdelay").isEmpty());
    EXPECT_FALSE (presetsFolder().isDirectory());
}

TEST (PresetsFolder, PresetsPathIsAFile)
{
    ScopedTemporaryHome home;
    auto presets = home.folder().getChildFile (".config/Veltrane/Presets");
    presets.getParentDirectory().createDirectory();
    // Here the presets path itself is a plain file.
    presets.replaceWithText ("stray file");

    EXPECT_TRUE (listPresetFiles ("vxdelay").isEmpty());
}

TEST (PresetsFolder, DialogTitlesPatternsAndStart)
{
    const struct { PresetFileDialog dialog; const char* title; const char* pattern; } cases[] {
        { PresetFileDialog::delayLoad, "Load Delay Preset", "*.vxdelay" },
        { PresetFileDialog::delaySave, "Save Delay Preset", "*.vxdelay" },
        { PresetFileDialog::sirenLoad, "Load Siren Preset", "*.vxsiren" },
        { PresetFileDialog::sirenSave, "Save Siren Preset", "*.vxsiren" },
    };

    ScopedTemporaryHome home;

    for (const auto& c : cases)
    {
        const auto text = presetDialogText (c.dialog);
        EXPECT_EQ (text.title, c.title);
        EXPECT_EQ (text.pattern, c.pattern);
        // A chooser is made for each dialog.
        EXPECT_NE (makePresetFileChooser (c.dialog), nullptr);
    }

    // Checked after all four choosers have been made.
    EXPECT_FALSE (presetsFolder().exists()) << "making a dialog does not create the folder";
}

namespace
{
    using PresetDialogs = OnScreenTest;

    /** The file browser inside whatever dialog window is open, or null. */
    juce::FileBrowserComponent* openFileBrowser()
    {
        // A std::function, so the lambda can call itself through the captured reference while
        // walking down the tree.
        const std::function<juce::FileBrowserComponent* (juce::Component&)> find = [&find] (juce::Component& c)
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&c))
                return browser;

            for (auto* child : c.getChildren())
                if (auto* browser = find (*child))
                    return browser;

            // The cast gives every return the same type, which the lambda's return type deduction
            // needs.
            return static_cast<juce::FileBrowserComponent*> (nullptr);
        };

        // Searches every top-level desktop window, since the dialog opens as a window of its own.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* browser = find (*desktop.getComponent (i)))
                return browser;

        return nullptr;
    }
}

// Each dialog opens where the presets are, as the strips launch it.
TEST_F (PresetDialogs, OpenInThePresetsFolder)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a desktop dialog program is installed; its folder cannot be read from here";

    ScopedTemporaryHome home;
    ASSERT_TRUE (presetsFolder().createDirectory());

    for (const auto dialog : { PresetFileDialog::delayLoad, PresetFileDialog::delaySave,
                               PresetFileDialog::sirenLoad, PresetFileDialog::sirenSave })
    {
        // Only the two save dialogs open in save mode.
        const bool saving = dialog == PresetFileDialog::delaySave || dialog == PresetFileDialog::sirenSave;
        SCOPED_TRACE (presetDialogText (dialog).title.toStdString());

        auto chooser = makePresetFileChooser (dialog);
        chooser->launchAsync ((saving ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                                  | juce::FileBrowserComponent::canSelectFiles,
                              [] (const juce::FileChooser&) {});
        // Lets the dialog window appear before it is searched for.
        pump();

        auto* browser = openFileBrowser();
        ASSERT_NE (browser, nullptr);
        // The browser starts in the presets folder itself.
        EXPECT_EQ (browser->getRoot(), presetsFolder());

        chooser.reset();  // closes the dialog
        pump();
        // After the chooser is gone, no file browser remains on the desktop.
        EXPECT_EQ (openFileBrowser(), nullptr);
    }
}
