#include "editor/EditorRig.h"
#include "processor/SessionState.h"
#include "support/OfflineRender.h"

#include <gtest/gtest.h>
#include <functional>
#include <utility>

namespace
{
    constexpr int keySpin = 'E', keyFreeze = 'I';

    // The echo feedback the session would save now.
    double savedFeedback (KlaxmoorAudioProcessor& p)
    {
        const auto document = SessionState::createDocument (p);
        return document->getChildByName ("Delay")->getDoubleAttribute ("feedback", -1.0);
    }

    juce::String stripFeedbackText (KlaxmoorAudioProcessorEditor& editor)
    {
        return editor.delayPanel->feedbackKnob->valueLabel.getText();
    }

    void turnFeedback (KlaxmoorAudioProcessorEditor& editor, double value)
    {
        editor.delayPanel->feedbackKnob->slider.setValue (value, juce::sendNotificationSync);
    }
}

TEST (SpinInEditor, AThrowReturnsToTheFeedbackItFound)
{
    const struct { const char* what; double before; const char* shown; } cases[] {
        { "the strip's 60 %", 0.6, "60%" },
        { "the default 0.31", -1.0, "31%" },
        { "a howl at unity", 1.0, "100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        auto& editor = rig.open();
        OfflineRender render (rig.processor, 48000.0, 480);
        auto& delay = rig.processor.tapeDelay;

        if (c.before >= 0.0)
            turnFeedback (editor, c.before);

        const float found = delay.feedback.load();
        rig.key (keySpin, true);
        render.render (24000);
        EXPECT_FLOAT_EQ (delay.feedback.load(), 1.1f) << "the throw pushes the echo past unity";

        // Something else makes the window re-read the engines while the throw is held.
        rig.processor.paramsDirtyFlag = 1;
        rig.tick();

        rig.key (keySpin, false);
        render.render (96000);
        EXPECT_FLOAT_EQ (delay.feedback.load(), found);
        EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 1.6f) << "a glide back, not a jump";
        EXPECT_EQ (stripFeedbackText (editor), c.shown) << "the strip reads the level the echo returns to";
        EXPECT_NEAR (savedFeedback (rig.processor), found, 1.0e-6) << "and the session saves it";
    }
}

TEST (SpinInEditor, ALevelSetDuringTheThrowStands)
{
    const struct
    {
        const char* what;
        std::function<void (EditorRig&)> during;
        float stands;
        const char* shown;
    } cases[] {
        { "FEEDBACK turned", [] (EditorRig& r) { turnFeedback (*r.editor, 0.8); }, 0.8f, "80%" },
        { "a session restored",
          [] (EditorRig& r)
          {
              const auto state = EditorRig::sessionFrom ([] (KlaxmoorAudioProcessor& p)
              {
                  p.tapeDelay.setFeedback (0.5f);
                  p.timerCallback(); // the host parameter follows, as it would in a host
              });
              r.processor.setStateInformation (state.getData(), (int) state.getSize());
              r.tick();
          },
          0.5f, "50%" },
        { "a host automating it",
          [] (EditorRig& r)
          {
              auto* param = r.processor.parameters.getParameter ("echoFb");
              param->setValueNotifyingHost (param->convertTo0to1 (0.2f));
              r.tick();
          },
          0.2f, "20%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        auto& editor = rig.open();
        auto& delay = rig.processor.tapeDelay;
        turnFeedback (editor, 0.6);

        editor.triggerPad (PadBank::padSpin, true);
        c.during (rig);
        editor.triggerPad (PadBank::padSpin, false);

        EXPECT_NEAR (delay.feedback.load(), c.stands, 1.0e-4f);
        EXPECT_EQ (stripFeedbackText (editor), c.shown);
    }
}

namespace
{
    /** A knob's value that runs `onRead` once, at the first read after it is set. */
    struct ValueThatActsWhenRead : juce::Value::ValueSource
    {
        juce::var value;
        mutable std::function<void()> onRead;

        juce::var getValue() const override
        {
            if (auto action = std::exchange (onRead, nullptr))
                action();

            return value;
        }

        void setValue (const juce::var& newValue) override { value = newValue; }
    };
}

// A host value that lands while the release runs, here as it reads the level it returns to, stands
// with its own ramp: the release does not write over it.
// (A host value landing inside the release's own check and write races it on two threads in
// TapeDelay.AHostFeedbackRacingTheSpinReleaseStands.)
TEST (SpinInEditor, AHostValueLandingAsTheReleaseRunsStands)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& delay = rig.processor.tapeDelay;
    turnFeedback (editor, 0.6);

    auto* level = new ValueThatActsWhenRead();
    editor.sirenPanel->miniDelay->feedbackKnob->slider.getValueObject().referTo (juce::Value (level));

    editor.triggerPad (PadBank::padSpin, true);
    ASSERT_FLOAT_EQ (delay.feedback.load(), 1.1f);

    auto* param = rig.processor.parameters.getParameter ("echoFb");
    level->onRead = [param] { param->setValueNotifyingHost (param->convertTo0to1 (0.2f)); };
    editor.triggerPad (PadBank::padSpin, false);

    ASSERT_EQ (level->onRead, nullptr) << "the release read its level";
    EXPECT_NEAR (delay.feedback.load(), 0.2f, 1.0e-4f);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.05f) << "with the host value's own ramp";
    EXPECT_EQ (stripFeedbackText (editor), "20%");
}

TEST (SpinInEditor, PadAndKeyTogetherMakeOneThrow)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& delay = rig.processor.tapeDelay;
    turnFeedback (editor, 0.6);

    editor.triggerPad (PadBank::padSpin, true);
    rig.key (keySpin, true);   // a second press while the first is held
    rig.key (keySpin, false);  // ends the throw
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.6f);

    // The pad's late release has no throw left to end: nothing moves.
    delay.feedbackRampSec = 0.3f;
    editor.triggerPad (PadBank::padSpin, false);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.6f);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.3f);
}

TEST (FreezeInEditor, InfActsOnTheEchoWhateverItsSwitchShowed)
{
    // A freeze played from MIDI (note 47) is ended by one I press; one ended from MIDI is
    // started again by one I press. The window's timer has lit the pad, but the hidden switch
    // has not caught up yet.
    for (const bool frozenFromMidi : { true, false })
    {
        SCOPED_TRACE (frozenFromMidi ? "MIDI froze the echo" : "MIDI ended a freeze");
        EditorRig rig;
        auto& editor = rig.open();
        OfflineRender render (rig.processor, 48000.0, 480);
        auto& delay = rig.processor.tapeDelay;

        if (! frozenFromMidi)
        {
            rig.key (keyFreeze, true);
            rig.key (keyFreeze, false);
            ASSERT_TRUE (delay.hold.load());
        }

        render.addMidi (juce::MidiMessage::noteOn (1, 47, (juce::uint8) 100), render.position);

        if (! frozenFromMidi)
            render.addMidi (juce::MidiMessage::noteOff (1, 47), render.position + 10);

        render.render (480);
        ASSERT_EQ (delay.hold.load(), frozenFromMidi);
        rig.tick();
        ASSERT_EQ (editor.padBank->isPadLit (PadBank::padInf), frozenFromMidi);

        rig.key (keyFreeze, true);
        rig.key (keyFreeze, false);
        EXPECT_EQ (delay.hold.load(), ! frozenFromMidi);
        EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), frozenFromMidi ? 2.2f : 0.05f);
        EXPECT_EQ (editor.sirenPanel->miniDelay->infButton.getToggleState(), ! frozenFromMidi);
        EXPECT_EQ (editor.padBank->isPadLit (PadBank::padInf), ! frozenFromMidi);

        // The pad acts the same way.
        editor.triggerPad (PadBank::padInf, frozenFromMidi);
        EXPECT_EQ (delay.hold.load(), frozenFromMidi);
    }
}
