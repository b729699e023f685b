/*
 * Checks where the siren panel places its children at the editor's sizes and at edge sizes, using
 * SirenPanelRig for a panel with the editor's callbacks and no timer. The expanded layout fills a
 * header with logo and program controls, left and right areas, a sends column and a side area, and
 * gives the trigger, hold, spin, output knob and mini delay empty bounds. The compact layout does
 * the reverse: a single header row, with a display area between the logo and the program button.
 * Each setSize runs the layout again, and a click in the expand zone flips expanded and lays out
 * once more. The last test checks component ids, tooltips, button modes and the hidden
 * value-holder knobs.
 */
#include "panels/siren/SirenPanelRig.h"
#include "ui/DrawingHelpers.h"

using Rect = juce::Rectangle<int>;

// Fixed rectangles for the default rig, 1424 by 216 and expanded; drumlinPanel spans x 6 to 972,
// the combined x span of leftArea (6 to 503) and rightArea (513 to 972).
TEST_F (SirenPanelTest, ExpandedLayoutAtTheEditorsSize)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;

    EXPECT_EQ (p.logo.getBounds(), Rect (12, 6, 196, 30));
    EXPECT_EQ (p.presetButton.getBounds(), Rect (576, 9, 218, 22));
    EXPECT_EQ (p.prevButton.getBounds(), Rect (802, 9, 22, 22));
    EXPECT_EQ (p.nextButton.getBounds(), Rect (826, 9, 22, 22));
    EXPECT_EQ (p.sideArea, Rect (1138, 48, 278, 160));
    EXPECT_EQ (p.sendsArea, Rect (978, 46, 152, 164));
    EXPECT_EQ (p.delaySendKnob->getBounds(), Rect (986, 107, 66, 84));
    EXPECT_EQ (p.reverbSendKnob->getBounds(), Rect (1056, 107, 66, 84));
    EXPECT_EQ (p.leftArea, Rect (6, 46, 497, 164));
    EXPECT_EQ (p.rightArea, Rect (513, 46, 459, 164));
    EXPECT_EQ (p.drumlinPanel->getBounds(), Rect (6, 39, 966, 171));
    EXPECT_TRUE (p.drumlinPanel->isVisible());

    // The send buttons are as wide as their captions (at most 64) and centred over their knobs.
    const int delayWidth = juce::jmin (64, measureTextButtonWidth ("DELAY"));
    const int reverbWidth = juce::jmin (64, measureTextButtonWidth ("REVERB"));
    // Example: a caption measured at 50 gives x 986 + (66 - 50) / 2 = 994; a caption wider than 64
    // is capped at 64, which leaves x at 986 + 1 = 987.
    EXPECT_EQ (p.delaySendButton.getBounds(), Rect (986 + (66 - delayWidth) / 2, 83, delayWidth, 20));
    EXPECT_EQ (p.reverbSendButton.getBounds(), Rect (1056 + (66 - reverbWidth) / 2, 83, reverbWidth, 20));

    // Widgets that only the compact layout shows must have empty bounds here; each message prints
    // the widget's component ID so a failure names it.
    for (juce::Component* hidden : std::initializer_list<juce::Component*> {
             &p.triggerButton, &p.holdButton, &p.spinButton, p.outputKnob.get(), p.miniDelay.get() })
        EXPECT_TRUE (hidden->getBounds().isEmpty()) << hidden->getComponentID();

    // The compact display area is empty whenever the panel is expanded.
    EXPECT_TRUE (p.compactDisplayArea.isEmpty());
}

TEST_F (SirenPanelTest, TheProgramGroupIsCentredWithTruncatingDivision)
{
    // Two widths one pixel apart must both put the program button at x 7, which pins down how an
    // odd remainder is halved.
    for (int width : { 286, 285 })
    {
        SirenPanelRig rig;
        rig.panel->setSize (width, SirenPanelRig::expandedHeight);
        EXPECT_EQ (rig.panel->presetButton.getX(), 7) << width;
    }
}

TEST_F (SirenPanelTest, CompactLayoutAtTheEditorsSize)
{
    // false asks for the compact layout at height 40.
    SirenPanelRig rig (false);
    auto& p = *rig.panel;

    // Right-hand cluster: prev starts 4 past the program button, next 2 past prev, trigger 9 past
    // next, and hold 4 past trigger.
    EXPECT_EQ (p.presetButton.getBounds(), Rect (1121, 7, 90, 24));
    EXPECT_EQ (p.prevButton.getBounds(), Rect (1215, 7, 14, 24));
    EXPECT_EQ (p.nextButton.getBounds(), Rect (1231, 7, 14, 24));
    EXPECT_EQ (p.triggerButton.getBounds(), Rect (1254, 7, 72, 24));
    EXPECT_EQ (p.holdButton.getBounds(), Rect (1330, 7, 52, 24));

    // Centred between x 196 and the program button, and between y 2 and H - 2.
    EXPECT_EQ (p.compactDisplayArea, Rect (288, 6, 735, 28));

    // The expanded-only parts collapse to empty bounds, the mirror image of the hidden list in the
    // expanded test.
    EXPECT_TRUE (p.drumlinPanel->getBounds().isEmpty());
    EXPECT_TRUE (p.delaySendKnob->getBounds().isEmpty());
    EXPECT_TRUE (p.delaySendButton.getBounds().isEmpty());
    EXPECT_TRUE (p.sideArea.isEmpty());
    EXPECT_TRUE (p.sendsArea.isEmpty());
    EXPECT_TRUE (p.leftArea.isEmpty() && p.rightArea.isEmpty());
}

TEST_F (SirenPanelTest, NarrowCompactHeaderClipsFromTheRight)
{
    // Room left of the expand zone and logo: 240 and 184 pixels for slices that want 262.
    const struct { int width, triggerWidth, holdWidth; } cases[] { { 476, 72, 30 }, { 420, 50, 0 } };

    // At 476 only hold is cut, from 52 to 30; at 420 hold is gone and trigger shrinks to 50. The
    // program button stays at 203 in both cases, so the cut comes off the right end.
    for (const auto& c : cases)
    {
        SirenPanelRig rig (false);
        rig.panel->setSize (c.width, SirenPanelRig::compactHeight);
        EXPECT_EQ (rig.panel->presetButton.getBounds(), Rect (203, 7, 90, 24)) << c.width;
        EXPECT_EQ (rig.panel->triggerButton.getWidth(), c.triggerWidth) << c.width;
        EXPECT_EQ (rig.panel->holdButton.getWidth(), c.holdWidth) << c.width;
    }
}

TEST_F (SirenPanelTest, CompactDisplayNeedsRoomBeforeTheProgramButton)
{
    // The program button starts at 203 + (W - 506): x 229 leaves a display 21 wide, x 228 none.
    SirenPanelRig rig (false);
    // 203 + (532 - 506) = 229; one pixel narrower, at 531, the button sits at 228 and the display
    // area is gone.
    rig.panel->setSize (532, SirenPanelRig::compactHeight);
    EXPECT_EQ (rig.panel->presetButton.getX(), 229);
    EXPECT_EQ (rig.panel->compactDisplayArea.getWidth(), 21);

    rig.panel->setSize (531, SirenPanelRig::compactHeight);
    EXPECT_EQ (rig.panel->presetButton.getX(), 228);
    EXPECT_TRUE (rig.panel->compactDisplayArea.isEmpty());
}

TEST_F (SirenPanelTest, TooSmallPanelKeepsItsChildrenWhereTheyWere)
{
    // Sizes with either side at 19 are too small to lay out, so the bounds from the full-size
    // layout stay as they were.
    SirenPanelRig rig;
    const auto before = rig.panel->presetButton.getBounds();

    for (auto size : { juce::Point<int> (19, 216), juce::Point<int> (1424, 19) })
    {
        rig.panel->setSize (size.x, size.y);
        EXPECT_EQ (rig.panel->presetButton.getBounds(), before);
    }
}

TEST_F (SirenPanelTest, ExpandZoneFlipsTheLayout)
{
    // The zone is x in [W - 30, W - 6) and 26 high from y 4 (expanded) or (H - 26) / 2 (compact).
    const int w = SirenPanelRig::width;
    // The cases probe each edge. For expanded, x W - 30 is inside, W - 6 and W - 31 are outside,
    // and y 4 to 29 is inside with 3 and 30 outside. For compact at height 40 the zone starts at
    // (40 - 26) / 2 = 7, so y 32 is inside and 6 is outside.
    const struct { bool expanded; float x, y; bool flips; } cases[] {
        { true, w - 30.0f, 4.0f, true },  { true, w - 6.0f, 4.0f, false }, { true, w - 7.0f, 29.0f, true },
        { true, w - 7.0f, 30.0f, false }, { true, w - 7.0f, 3.0f, false }, { true, w - 31.0f, 10.0f, false },
        { false, w - 30.0f, 7.0f, true }, { false, w - 7.0f, 32.0f, true }, { false, w - 7.0f, 6.0f, false },
        { false, w - 6.0f, 20.0f, false },
    };

    for (const auto& c : cases)
    {
        SirenPanelRig rig (c.expanded);
        int toggles = 0;
        // Counts calls to the panel's expand callback; a flip must call it exactly once.
        rig.panel->onExpandToggled = [&toggles] { ++toggles; };

        // mouseDown is called directly because the rig has no window to deliver it.
        rig.panel->mouseDown (mouseEventAt (*rig.panel, { c.x, c.y }));

        SCOPED_TRACE (juce::String (c.expanded ? "expanded" : "compact") + " at " + juce::String (c.x) + ", " + juce::String (c.y));
        EXPECT_EQ (toggles, c.flips ? 1 : 0);
        // expanded is inverted when the click lands inside the zone and unchanged otherwise.
        EXPECT_EQ (rig.panel->expanded, c.flips != c.expanded);
        // Trigger bounds are empty exactly when expanded, which shows the layout ran again after
        // the flip.
        EXPECT_EQ (rig.panel->triggerButton.getBounds().isEmpty(), rig.panel->expanded) << "laid out again";
    }
}

TEST_F (SirenPanelTest, ControlsCarryTheirComponentIdsAndTooltips)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;

    EXPECT_EQ (p.getComponentID(), "siren");

    const struct { juce::Component* control; const char* id; } ids[] {
        { &p.triggerButton, "siren_trigger" }, { &p.holdButton, "siren_hold" }, { &p.spinButton, "siren_spin" },
        { &p.delaySendButton, "siren_delaysend" }, { &p.reverbSendButton, "siren_reverbsend" },
        { p.delaySendKnob.get(), "siren_dly_send" }, { p.reverbSendKnob.get(), "siren_rvb_send" },
        { &p.presetButton, "preset_screen" }, { &p.prevButton, "siren_preset_prev" },
        { &p.nextButton, "siren_preset_next" }, { p.outputKnob.get(), "siren_volume" },
    };

    for (const auto& c : ids)
        EXPECT_EQ (c.control->getComponentID(), c.id);

    // The send knob's slider carries its own ID, separate from the knob's.
    EXPECT_EQ (p.delaySendKnob->slider.getComponentID(), "dots");
    EXPECT_EQ (p.logo.getTooltip(), "Veltrane Siren  v1.0.1");
    EXPECT_EQ (p.triggerButton.getTooltip(), "Hold-to-play: siren sounds while button is pressed");
    EXPECT_EQ (p.presetButton.getTooltip(), "Save, load or reset siren presets");
    EXPECT_EQ (p.delaySendKnob->slider.getTooltip(), "How much siren is sent to the delay effect");

    // Hold latches on mouse-down and the program button opens on mouse-down, while trigger never
    // toggles, since it only sounds while pressed.
    EXPECT_TRUE (p.holdButton.getClickingTogglesState());
    EXPECT_TRUE (p.holdButton.getTriggeredOnMouseDown());
    EXPECT_TRUE (p.presetButton.getTriggeredOnMouseDown());
    EXPECT_FALSE (p.triggerButton.getClickingTogglesState());
    // Both sends start switched on.
    EXPECT_TRUE (p.delaySendButton.getToggleState() && p.reverbSendButton.getToggleState());

    // Send readouts in whole percent, the nearest one; the knob titles are hidden behind the send buttons.
    p.delaySendKnob->slider.setValue (0.379, juce::sendNotificationSync);
    // 0.379 shows as 38%, so the readout rounds to the nearest percent rather than truncating to
    // 37.
    EXPECT_EQ (p.delaySendKnob->valueLabel.getText(), "38%");
    // Alpha 0 hides the title text while the label keeps its place.
    EXPECT_EQ (p.delaySendKnob->titleLabel.findColour (juce::Label::textColourId).getAlpha(), 0);

    // The value holders step where the tables need it and are never shown.
    EXPECT_EQ (p.pitchKnob->slider.getInterval(), 1.0);
    // The pitch holder runs in whole steps up to 11.
    EXPECT_EQ (p.pitchKnob->slider.getMaximum(), 11.0);
    EXPECT_EQ (p.modDepthKnob->slider.getInterval(), 1.0);
    // The holder exists only to carry the value and is not visible.
    EXPECT_FALSE (p.pitchKnob->isVisible());
}
