/*
 * Checks the parts of the look-and-feel that sit outside knob and menu drawing: its colour table,
 * its use by a label, the reference-counted shared instance, the UI typeface, the MIDI learn
 * candidate rules and the learn pulse level. The shared instance and the learn globals are
 * process-wide. For that reason the SharedLookAndFeel tests pair every acquire with a release, and
 * the MidiLearnCandidate tests restore the globals through LearnGlobalsReset. The colour tests
 * build their own DeckhouseLookAndFeel on the stack instead of acquiring the shared one.
 */
#include "ui/DeckhouseLookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/LearnHighlight.h"
#include "support/ImageProbe.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // One expected entry: a colour ID, its ARGB value, and a name printed when the check fails.
    struct ColourRow
    {
        int id;
        juce::uint32 argb;
        const char* name;
    };

    // The expected value for each colour ID the look-and-feel sets. An alpha of zero, as for the
    // label background, means fully transparent.
    const ColourRow colourTable[] {
        { juce::ResizableWindow::backgroundColourId, 0xff111111, "window background" },
        { juce::Label::textColourId, 0xffe8dcc8, "label text" },
        { juce::Label::backgroundColourId, 0x00000000, "label background" },
        { juce::ComboBox::backgroundColourId, 0xff121212, "combo background" },
        { juce::ComboBox::outlineColourId, 0xff3a3028, "combo outline" },
        { juce::ComboBox::textColourId, 0xffe8dcc8, "combo text" },
        { juce::ComboBox::arrowColourId, 0xffffb41f, "combo arrow" },
        { juce::PopupMenu::backgroundColourId, 0xff0a0a0a, "menu background" },
        { juce::PopupMenu::textColourId, 0xffe8dcc8, "menu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x4c8a8a8a, "menu highlight" },
        { juce::ScrollBar::thumbColourId, 0xff3a3028, "scroll thumb" },
        { juce::Slider::thumbColourId, 0xffffb41f, "slider thumb" },
        { juce::Slider::trackColourId, 0x66ffb41f, "slider track" },
        { juce::TextButton::buttonColourId, 0xff121212, "button face" },
        { juce::TextButton::buttonOnColourId, 0x40ffb41f, "button on face" },
        { juce::TextButton::textColourOffId, 0xffe8dcc8, "button text off" },
        { juce::TextButton::textColourOnId, 0xffffb41f, "button text on" },
        { juce::ListBox::backgroundColourId, 0xff111111, "list background" },
        { juce::ListBox::outlineColourId, 0xff3a3028, "list outline" },
        { juce::TableHeaderComponent::backgroundColourId, 0xff121212, "table header background" },
        { juce::TableHeaderComponent::textColourId, 0xffe8dcc8, "table header text" },
        { juce::TableHeaderComponent::outlineColourId, 0xff3a3028, "table header outline" },
        { juce::ScrollBar::backgroundColourId, 0xff111111, "scroll background" },
        { juce::AlertWindow::backgroundColourId, 0xff0a0a0a, "alert background" },
        { juce::AlertWindow::textColourId, 0xffe8dcc8, "alert text" },
        { juce::AlertWindow::outlineColourId, 0x8c888888, "alert outline" },
        { juce::TextEditor::backgroundColourId, 0xff111111, "editor background" },
        { juce::TextEditor::textColourId, 0xffffb41f, "editor text" },
        { juce::TextEditor::highlightColourId, 0x4cffb41f, "editor highlight" },
        { juce::TextEditor::outlineColourId, 0xff3a3028, "editor outline" },
        { juce::TextEditor::focusedOutlineColourId, 0xb2ffb41f, "editor focused outline" },
    };

    // Learn globals are process-wide: every test leaves them as it found them.
    struct LearnGlobalsReset
    {
        // Runs on scope exit, so the globals are reset even when an ASSERT ends the test early.
        ~LearnGlobalsReset()
        {
            midiLearnActive = false;
            midiLearnArmedComponent = nullptr;
            midiLearnIsMappedHook = nullptr;
        }
    };
}

TEST (DeckhouseLookAndFeel, SetsEveryColourOfTheTable)
{
    DeckhouseLookAndFeel lookAndFeel;

    // Compares exact ARGB values, so any change to the palette must be mirrored in the table.
    for (const auto& row : colourTable)
        EXPECT_EQ (lookAndFeel.findColour (row.id).getARGB(), row.argb) << row.name;
}

TEST (DeckhouseLookAndFeel, ColoursReachControlsThatUseIt)
{
    DeckhouseLookAndFeel lookAndFeel;
    juce::Label label;
    label.setLookAndFeel (&lookAndFeel);
    label.setSize (40, 12);

    // A label keeps no background of its own: the table's transparent background shows through.
    const auto image = ImageProbe::snapshot (label, juce::Colour (0xff204060));
    EXPECT_TRUE (ImageProbe::near (image.getPixelAt (20, 6), juce::Colour (0xff204060)));
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xffe8dcc8u);
    label.setLookAndFeel (nullptr);
}

TEST (SharedLookAndFeel, OneInstanceWhileAnyEditorHoldsIt)
{
    auto* first = acquireSharedLookAndFeel();
    ASSERT_NE (first, nullptr);
    // Acquiring installs the instance as the framework default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first);

    auto* second = acquireSharedLookAndFeel();
    EXPECT_EQ (second, first) << "a second editor shares the instance";

    // This is only the first of two releases. One holder remains, so the default must not change.
    releaseSharedLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first) << "the other editor still holds it";

    // Once no holder remains, the default must no longer be a DeckhouseLookAndFeel.
    releaseSharedLookAndFeel();
    EXPECT_EQ (dynamic_cast<DeckhouseLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the framework's own look returns when the last editor closes";

    // A later acquire installs an instance again. It is not compared with first, so a new instance
    // is allowed.
    auto* reopened = acquireSharedLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), reopened);
    releaseSharedLookAndFeel();
}

TEST (SharedLookAndFeel, AStrayReleaseCannotTakeItAway)
{
    // With no holder, releases must not drive the count below zero. Otherwise a later pair of
    // acquires would be used up early, and the look would be removed while an editor still held
    // it.
    releaseSharedLookAndFeel(); // nothing held: must be ignored, not counted
    releaseSharedLookAndFeel();

    auto* instance = acquireSharedLookAndFeel();
    auto* again = acquireSharedLookAndFeel();
    EXPECT_EQ (instance, again);

    releaseSharedLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), instance) << "one editor still holds it";

    releaseSharedLookAndFeel();
    EXPECT_EQ (dynamic_cast<DeckhouseLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (SharedLookAndFeel, UiTypefaceKeepsItsStyleAndMetrics)
{
    auto* lookAndFeel = acquireSharedLookAndFeel();

    const auto standIn = DeckhouseLookAndFeel::uiTypefaceStandIn();
    // The typeface name the look-and-feel reports must be among the typefaces present on the
    // system.
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (standIn)) << standIn;

    // Bold and plain requests at the same size must resolve to the same family but to different
    // styles.
    const auto bold = lookAndFeel->getTypefaceForFont (uiFont (17.0f, juce::Font::bold));
    const auto plain = lookAndFeel->getTypefaceForFont (uiFont (17.0f));
    ASSERT_NE (bold, nullptr);
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (bold->getName(), standIn);
    EXPECT_TRUE (bold->getStyle().containsIgnoreCase ("bold")) << bold->getStyle();
    EXPECT_FALSE (plain->getStyle().containsIgnoreCase ("bold")) << plain->getStyle();

    // Fonts made by name while the look-and-feel is installed resolve to the stand-in.
    EXPECT_EQ (uiFont (17.0f, juce::Font::bold).getTypefacePtr()->getName(), standIn);
    EXPECT_TRUE (uiFont (17.0f, juce::Font::bold).getTypefacePtr()->getStyle().containsIgnoreCase ("bold"));
    // The bold font must also measure wider on the same string.
    EXPECT_GT (uiFont (17.0f, juce::Font::bold).getStringWidthFloat ("preset"),
               uiFont (17.0f).getStringWidthFloat ("preset"));

    releaseSharedLookAndFeel();
}

TEST (SharedLookAndFeel, BoldCaptionRendersBold)
{
    acquireSharedLookAndFeel();

    const auto inkFor = [] (int style)
    {
        const auto image = ImageProbe::paint (120, 24, juce::Colours::black, [style] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (uiFont (17.0f, style));
            g.drawText ("TRIGGER", 0, 0, 120, 24, juce::Justification::centredLeft, false);
        });
        ImageProbe::save (image, style == juce::Font::bold ? "ui/fonts/ui-bold-17" : "ui/fonts/ui-plain-17", 3);
        // Pixels brighter than 0.5 count as ink.
        return ImageProbe::count (image, image.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
    };

    // Bold must lay down more than 25% more ink than plain. With integer arithmetic, plain ink of
    // 400 needs bold above 500.
    EXPECT_GT (inkFor (juce::Font::bold), inkFor (juce::Font::plain) * 5 / 4);
    releaseSharedLookAndFeel();
}

TEST (MidiLearnCandidate, FollowsLearnModeScreensArmingAndMappings)
{
    // Destroyed at the end of the test, it puts the learn globals back whatever the checks did.
    LearnGlobalsReset reset;

    juce::Component panel, screen, insideScreen, knob, armedGroup, insideArmed, mapped;
    // The "preset_screen" ID marks a component that, together with everything inside it, is never
    // a candidate.
    screen.setComponentID ("preset_screen");
    screen.addChildComponent (insideScreen);
    armedGroup.addChildComponent (insideArmed);
    // addChildComponent leaves these children hidden, and the checks show that visibility plays no
    // part in the rule.
    for (auto* c : { &screen, &knob, &armedGroup, &mapped })
        panel.addChildComponent (c);

    const auto all = { &panel, &screen, &insideScreen, &knob, &armedGroup, &insideArmed, &mapped };

    for (auto* c : all)
        EXPECT_FALSE (isMidiLearnCandidate (*c)) << "learn mode off";

    // Once learn mode is active, every component not excluded below is a candidate. That includes
    // the mapped one while no hook is set.
    midiLearnActive = true;
    EXPECT_TRUE (isMidiLearnCandidate (knob)) << "a control without a mapping pulses";
    EXPECT_TRUE (isMidiLearnCandidate (mapped)) << "no hook: mapped controls pulse too";
    EXPECT_FALSE (isMidiLearnCandidate (screen));
    EXPECT_FALSE (isMidiLearnCandidate (insideScreen));

    midiLearnArmedComponent = &armedGroup;
    midiLearnIsMappedHook = [&mapped] (const juce::Component* c) { return c == &mapped; };
    // Arming excludes the armed component and its descendants, and the hook excludes whatever it
    // reports as mapped.
    EXPECT_FALSE (isMidiLearnCandidate (armedGroup));
    EXPECT_FALSE (isMidiLearnCandidate (insideArmed));
    EXPECT_FALSE (isMidiLearnCandidate (mapped));
    EXPECT_TRUE (isMidiLearnCandidate (knob));
    EXPECT_TRUE (isMidiLearnCandidate (panel)) << "the parent of the armed control is not excluded";
}

TEST (MidiLearnCandidate, ArmedControlDeletedIsForgotten)
{
    LearnGlobalsReset reset;
    midiLearnActive = true;

    juce::Component survivor;
    {
        auto armed = std::make_unique<juce::Component>();
        // The armed global is set from a raw pointer and must read null once the component is
        // destroyed at the end of this block.
        midiLearnArmedComponent = armed.get();
        EXPECT_FALSE (isMidiLearnCandidate (*armed));
    }

    EXPECT_EQ (midiLearnArmedComponent.getComponent(), nullptr);
    EXPECT_TRUE (isMidiLearnCandidate (survivor));
}

TEST (LearnPulse, SwingsBetweenItsLimitsOnceASecond)
{
    float lowest = 1.0f, highest = 0.0f;

    // One sample per millisecond over 2100 ms covers two full periods, so both the minimum and the
    // maximum are reached.
    for (double t = 0.0; t < 2100.0; t += 1.0)
    {
        lowest = std::min (lowest, learnPulseLevelAt (t));
        highest = std::max (highest, learnPulseLevelAt (t));
    }

    EXPECT_NEAR (lowest, 0.10f, 1.0e-3f);
    EXPECT_NEAR (highest, 0.80f, 1.0e-3f);

    // 2 pi / 0.006 is about 1047.2, so one cycle takes about a second when t is in milliseconds.
    // The level must repeat after exactly that shift.
    const double period = juce::MathConstants<double>::twoPi / 0.006;
    EXPECT_NEAR (period, 1047.0, 1.0);
    for (double t : { 0.0, 123.0, 700.0 })
        EXPECT_NEAR (learnPulseLevelAt (t), learnPulseLevelAt (t + period), 1.0e-4f);

    // learnPulseLevel takes no time argument, so only its range is checked.
    const auto now = learnPulseLevel();
    EXPECT_GE (now, 0.10f);
    EXPECT_LE (now, 0.80f);
}

TEST (LearnPulse, StaysSmoothAfterWeeksOfUptime)
{
    // Three weeks of counter: a float clock would move in 128 ms steps here.
    const double start = 21.0 * 24.0 * 3600.0 * 1000.0;
    // The level swings 0.35 either side of 0.45 at 0.006 radians per ms, so its slope never
    // exceeds 0.35 * 0.006 = 0.0021 per ms. The 1% margin allows for rounding.
    const float largestStepPerMs = 0.35f * 0.006f;

    // The start time is 1.8144e9 ms, which lies between 2^30 and 2^31. Floats there are 2^7 = 128
    // apart, so any float step in the clock would break the per-millisecond limit.
    for (double t = start; t < start + 300.0; t += 1.0)
        EXPECT_LE (std::abs (learnPulseLevelAt (t + 1.0) - learnPulseLevelAt (t)), largestStepPerMs * 1.01f) << t;
}
