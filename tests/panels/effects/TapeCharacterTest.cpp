/*
 * Tests the tape-character call-out content against a TapeDelay engine. The checks cover its
 * title, captions and eight knobs laid out in two rows of four, the ranges and readouts, values
 * taken from the engine when the content is built, and writes back into the engine. The on-screen
 * fixture opens the call-out from a DelayPanel's button on a real display. It checks that the
 * call-out shows loaded preset values, hangs below the button, is replaced when opened again, and
 * is hidden and later deleted when its strip or the whole editor goes away. Without a display
 * those tests are skipped.
 */
#include "dsp/TapeDelay.h"
#include "editor/KlaxmoorAudioProcessorEditor.h"
#include "panels/effects/DelayPanel.h"
#include "panels/effects/StripTestSupport.h"
#include "panels/effects/TapeCharacterContent.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/TempoState.h"
#include "support/ImageProbe.h"
#include "ui/PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace PresetTestSupport;

namespace
{
    using Content = TapeCharacterContent;

    // Click count 2 is sent only to mouseDoubleClick, with no press first, so only the slider's
    // double-click return runs.
    void doubleClick (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto at = c.getLocalBounds().getCentre().toFloat();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at,
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &c, &c, now, at, now, 2, false);
        // The handler is called directly, so no window or hit-test is involved.
        c.mouseDoubleClick (event);
    }

    struct TapeCharacter : SharedLookAndFeelTest
    {
        void SetUp() override
        {
            SharedLookAndFeelTest::SetUp();
            delay.prepare ({ 44100.0, 512, 2 });
        }

        TapeDelay delay;
    };

    /** The call-out on the X server the test command provides. */
    struct TapeCharacterOnScreen : TapeCharacter
    {
        void SetUp() override
        {
            // A skip here happens before the base SetUp, so the base fixture has set nothing up.
            if (! beginScreenTest())
                GTEST_SKIP() << "needs a display (the test command runs one)";

            TapeCharacter::SetUp();
        }

        void TearDown() override
        {
            endScreenTest();

            // The base tear-down runs only when the look-and-feel was set, which a test skipped
            // before the base SetUp never does.
            if (lookAndFeel != nullptr)
                TapeCharacter::TearDown();
        }

        static Content* contentOf (juce::CallOutBox* box)
        {
            // Returns null for a null box, a box with no children, or a first child that is not
            // tape-character content.
            return box != nullptr && box->getNumChildComponents() > 0
                     ? dynamic_cast<Content*> (box->getChildComponent (0)) : nullptr;
        }

        static int openCallOuts()
        {
            auto& desktop = juce::Desktop::getInstance();
            int count = 0;

            // Only visible CallOutBoxes among the desktop's top-level components count, so a box
            // that is hidden but not yet deleted is ignored.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* box = dynamic_cast<juce::CallOutBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
                    ++count;

            return count;
        }
    };
}

TEST_F (TapeCharacter, EightKnobsWithTheirRangesAndTheEnginesValues)
{
    delay.wowRate = 1.2f;
    delay.wowDepth = 0.7f;
    delay.flutterRate = 11.0f;
    delay.flutterDepth = 0.3f;
    delay.saturation = 2.5f;
    delay.tapeLPFreq = 12000.0f;
    delay.sandHRate = 4.0f;
    delay.sandHDepth = 250.0f;

    // The content builds itself 600 × 220. Four 148-wide knobs fill 592 pixels of each row, and
    // each row starts where its 14-high caption ends (26 + 14 = 40, 126 + 14 = 140).
    Content content (delay);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 600, 220));
    EXPECT_EQ (content.title.getText(), "TAPE CHARACTER");
    EXPECT_EQ (content.title.getBounds(), juce::Rectangle<int> (0, 0, 600, 22));
    EXPECT_EQ (content.modulationCaption.getText(), "MODULATION");
    EXPECT_EQ (content.modulationCaption.getBounds(), juce::Rectangle<int> (0, 26, 600, 14));
    EXPECT_EQ (content.filterCaption.getText(), "SATURATION / FILTER");
    EXPECT_EQ (content.filterCaption.getBounds(), juce::Rectangle<int> (0, 126, 600, 14));

    // Values are written as float literals so that, widened to double, they equal exactly what a
    // slider loaded from the engine's floats holds.
    const struct { const char* title; double lo, hi, value; juce::Rectangle<int> bounds; } knobs[] {
        { "WOW RATE", 0, 3, 1.2f, { 0, 40, 148, 80 } },
        { "WOW DEPTH", 0, 2, 0.7f, { 148, 40, 148, 80 } },
        { "FLUTTER RATE", 0, 15, 11, { 296, 40, 148, 80 } },
        { "FLUTTER DEPTH", 0, 0.5, 0.3f, { 444, 40, 148, 80 } },
        { "DRIVE", 0, 4, 2.5f, { 0, 140, 148, 80 } },
        { "HEAD LP", 1000, 20000, 12000, { 148, 140, 148, 80 } },
        { "S+H RATE", 0.1f, 20, 4, { 296, 140, 148, 80 } },
        { "S+H DEPTH", 0, 500, 250, { 444, 140, 148, 80 } },
    };

    for (int i = 0; i < Content::numKnobs; ++i)
    {
        const auto& k = knobs[i];
        const auto& knob = *content.knobs[(size_t) i];
        SCOPED_TRACE (k.title);
        EXPECT_EQ (knob.titleLabel.getText(), k.title);
        EXPECT_TRUE (knob.titleOnTop);
        EXPECT_EQ (knob.getBounds(), k.bounds);
        EXPECT_EQ (knob.slider.getMinimum(), k.lo);
        EXPECT_EQ (knob.slider.getMaximum(), k.hi);
        EXPECT_EQ (knob.slider.getValue(), k.value);
        // The double-click return value is the value read when the content was built.
        EXPECT_EQ (knob.slider.getDoubleClickReturnValue(), k.value) << "the opening value";
        EXPECT_TRUE (knob.suffix.isEmpty());
        EXPECT_EQ (knob.slider.getComponentID(), "dots");
    }

    // 12000 Hz is shown in thousands with one decimal.
    EXPECT_EQ (content.knobs[Content::headLowPass]->valueLabel.getText(), "12.0k");

    // As drawn: every knob shows its dotted face and its cream readout.
    const auto image = ImageProbe::snapshot (content, juce::Colour (0xff0a0a0a));
    ImageProbe::save (image, "panels/tape-character", 2);

    for (const auto& knob : content.knobs)
    {
        const auto area = knob->getBounds();
        // Over 200 pixels must differ from the background by more than 12, showing that a face was
        // drawn. Readout bounds are relative to the knob, so the knob's position is added before
        // counting cream pixels.
        EXPECT_GT (ImageProbe::count (image, area, ImageProbe::differsFrom (juce::Colour (0xff0a0a0a), 12)), 200)
            << knob->titleLabel.getText();
        EXPECT_GT (ImageProbe::count (image, knob->valueLabel.getBounds() + area.getPosition(),
                                      ImageProbe::isNear (juce::Colour (0xffe8dcc8), 40)), 5)
            << knob->titleLabel.getText();
    }
}

TEST_F (TapeCharacter, KnobsWriteTheEngineInsideTheirRanges)
{
    Content content (delay);
    auto& headLP = *content.knobs[Content::headLowPass];

    // HEAD LP is skewed: the middle of its travel is 5000 Hz.
    const double middle = headLP.slider.proportionOfLengthToValue (0.5);
    EXPECT_NEAR (middle, 5000.0, 1.0e-6);
    headLP.slider.setValue (middle, juce::sendNotificationSync);
    EXPECT_NEAR (delay.tapeLPFreq.load(), 5000.0f, 1.0e-3f);
    EXPECT_EQ (headLP.valueLabel.getText(), "5.0k");

    // Typed text is held to the knob's range.
    auto& rate = *content.knobs[Content::sampleAndHoldRate];
    // 25 lies above the 20 maximum, so the slider, the engine and the readout all hold 20.
    rate.applyEditedText ("25");
    EXPECT_EQ (rate.slider.getValue(), 20.0);
    EXPECT_EQ (delay.sandHRate.load(), 20.0f);
    EXPECT_EQ (rate.valueLabel.getText(), "20");
    // Text that does not parse as a number leaves the engine at 20.
    rate.applyEditedText ("nan");
    EXPECT_EQ (delay.sandHRate.load(), 20.0f);

    // The modulation's rate and depth change even while it is off.
    ASSERT_FALSE (delay.sandHOn.load());
    StripTestSupport::turnKnob (*content.knobs[Content::sampleAndHoldDepth], 321.0);
    EXPECT_EQ (delay.sandHDepth.load(), 321.0f);

    // The pointer-to-member table lets one loop check each knob against its own engine field.
    const struct { Content::KnobIndex knob; std::atomic<float> TapeDelay::* field; double value; } writes[] {
        { Content::wowRate, &TapeDelay::wowRate, 2.25 },
        { Content::wowDepth, &TapeDelay::wowDepth, 1.5 },
        { Content::flutterRate, &TapeDelay::flutterRate, 14.0 },
        { Content::flutterDepth, &TapeDelay::flutterDepth, 0.45 },
        { Content::drive, &TapeDelay::saturation, 3.5 },
    };

    for (const auto& w : writes)
    {
        StripTestSupport::turnKnob (*content.knobs[(size_t) w.knob], w.value);
        EXPECT_EQ ((delay.*w.field).load(), (float) w.value) << content.knobs[(size_t) w.knob]->titleLabel.getText();
    }

    // A double-click returns a knob, and the engine, to where it stood when the call-out opened.
    auto& wow = *content.knobs[Content::wowRate];
    // This test never set wowRate, so 0.5 is the engine's value when the content was built; the
    // later turn to 2.25 is undone.
    doubleClick (wow.slider);
    EXPECT_EQ (wow.slider.getValue(), 0.5);
    EXPECT_EQ (delay.wowRate.load(), 0.5f);

    // 4500 is tapeLPFreq when the content was built, before it was set to 5000.
    doubleClick (headLP.slider);
    EXPECT_EQ (delay.tapeLPFreq.load(), 4500.0f);
}

//==============================================================================
TEST_F (TapeCharacterOnScreen, OpensAtTheButtonWithTheLoadedTapeAndClosesWithTheStrip)
{
    ScopedTemporaryHome home;
    TempoState tempo;
    auto panel = std::make_unique<DelayPanel> (&delay, &tempo, false);
    panel->expanded = true;
    panel->setBounds (0, 0, 752, 170);
    panel->resized();
    // Putting the panel on the desktop gives it real screen bounds, which the placement checks
    // below compare against.
    panel->addToDesktop (0);
    panel->setVisible (true);

    // The preset changes three engine fields before the call-out opens, and the knobs show them
    // because the content reads the engine when it is built.
    panel->readPresetFile (presetFile ("tape.vxdelay", "<DelayPreset wowRate=\"2.5\" tapeLPFreq=\"9000\" "
                                                      "sandHRate=\"6\"/>"));
    StripTestSupport::click (panel->tapeCharacterButton);

    // The SafePointer goes null once the box is deleted, which the final checks wait for.
    juce::Component::SafePointer<juce::CallOutBox> box (panel->tapeCharacterBox);
    ASSERT_NE (box.getComponent(), nullptr);
    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_EQ (openCallOuts(), 1);

    auto* content = contentOf (box);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->knobs[Content::wowRate]->slider.getValue(), 2.5);
    EXPECT_EQ (content->knobs[Content::headLowPass]->slider.getValue(), 9000.0);
    EXPECT_EQ (content->knobs[Content::sampleAndHoldRate]->slider.getValue(), 6.0);

    // It points at the button: with the strip at the top of the screen the bubble hangs below the
    // button, centred on it, its arrow reaching up to it.
    const auto button = panel->tapeCharacterButton.getScreenBounds();
    const auto bubble = box->getScreenBounds();
    EXPECT_NEAR (bubble.getCentreX(), button.getCentreX(), 2) << bubble.toString() << " / " << button.toString();
    // The bubble's top lies between the button's centre and its bottom, so the arrow reaches up
    // into the button.
    EXPECT_GE (bubble.getY(), button.getCentreY());
    EXPECT_LE (bubble.getY(), button.getBottom());

    // Opening it again makes a fresh one in its place.
    panel->showTapeCharacter();
    // The old box is hidden and exactly one visible call-out remains, so `box` is then pointed at
    // the new one.
    EXPECT_FALSE (box != nullptr && box->isVisible());
    EXPECT_EQ (openCallOuts(), 1);
    box = panel->tapeCharacterBox;

    panel.reset();
    // Hiding is checked immediately, but deletion is awaited with pumpUntil because it can come
    // after the panel is gone.
    EXPECT_FALSE (box != nullptr && box->isVisible()) << "gone from the screen with its strip";
    EXPECT_EQ (openCallOuts(), 0);
    EXPECT_TRUE (pumpUntil ([&box] { return box == nullptr; })) << "and deleted";
}

TEST_F (TapeCharacterOnScreen, ClosingTheEditorClosesTheCallOut)
{
    KlaxmoorAudioProcessor processor;
    auto editor = std::make_unique<KlaxmoorAudioProcessorEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);

    editor->delayPanel->showTapeCharacter();
    juce::Component::SafePointer<juce::CallOutBox> box (editor->delayPanel->tapeCharacterBox);
    ASSERT_NE (box.getComponent(), nullptr);
    ASSERT_NE (contentOf (box), nullptr);
    // The drive knob shows the processor's own engine, not the fixture's delay.
    EXPECT_EQ (contentOf (box)->knobs[Content::drive]->slider.getValue(), (double) processor.tapeDelay.saturation.load());

    editor.reset();
    EXPECT_EQ (openCallOuts(), 0);
    EXPECT_TRUE (pumpUntil ([&box] { return box == nullptr; }));
}
