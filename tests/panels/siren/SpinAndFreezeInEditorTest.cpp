#include "editor/EditorRig.h"
#include "panels/effects/DelayPresetFile.h"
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
    juce::String sessionText (KlaxmoorAudioProcessor& p)
    {
        return SessionState::createDocument (p)->toString();
    }

    /** A controller bound to the SPIN target, learned as a player learns it. */
    constexpr int spinController = 20;

    void learnSpinController (PlayingEditorRig& rig)
    {
        rig.processor.learnRegistry.arm ("ui_spin");
        rig.block ({ juce::MidiMessage::controllerEvent (1, spinController, 64) });
        rig.processor.timerCallback();
        ASSERT_EQ (rig.processor.learnRegistry.mappingLabel ("ui_spin"), "CC20");
    }
}

// A session (and a delay preset) saved while a gesture is held keeps what the player set: never the
// throw's 1.1 in the echo's settings or in the copy of the host parameters, never a freeze.
TEST (SpinInEditor, ASaveWhileAGestureIsHeldKeepsWhatThePlayerSet)
{
    const auto controller = [] (bool on) { return juce::MidiMessage::controllerEvent (1, spinController, on ? 127 : 0); };
    const struct
    {
        const char* what;
        std::function<void (PlayingEditorRig&, bool)> press;
    } cases[] {
        { "the SPIN pad", [] (PlayingEditorRig& r, bool down) { r.editor->triggerPad (PadBank::padSpin, down); } },
        { "E", [] (PlayingEditorRig& r, bool down) { r.key (keySpin, down); } },
        { "a learned controller",
          [controller] (PlayingEditorRig& r, bool down)
          {
              r.block ({ controller (down) });
              r.processor.timerCallback();
          } },
        { "the freeze note",
          [] (PlayingEditorRig& r, bool down)
          {
              r.block ({ down ? juce::MidiMessage::noteOn (1, 47, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, 47) });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayingEditorRig rig;
        learnSpinController (rig);
        turnFeedback (*rig.editor, 0.6);
        auto& delay = rig.processor.tapeDelay;

        // Blocks and ticks as a host runs them: the host parameter follows the engine.
        const auto settle = [&rig]
        {
            for (int i = 0; i < 8; ++i)
                rig.block();
            rig.processor.timerCallback();
            rig.tick();
        };
        settle();
        const auto before = sessionText (rig.processor);
        const auto presetBefore = DelayPresetFile::fromEngine (delay, 0)->toString();

        c.press (rig, true);
        settle();
        ASSERT_TRUE (delay.feedback.load() == MiniDelayControls::spinFeedback || delay.hold.load()) << "the gesture acts";
        EXPECT_NEAR (savedFeedback (rig.processor), 0.6, 1.0e-6);
        EXPECT_EQ (sessionText (rig.processor), before);
        EXPECT_EQ (DelayPresetFile::fromEngine (delay, 0)->toString(), presetBefore);

        // A new instance given that session plays the player's echo, with nothing held.
        KlaxmoorAudioProcessor restored;
        const auto state = rig.saveState();
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (restored.tapeDelay.feedback.load(), 0.6f);
        EXPECT_FALSE (restored.tapeDelay.hold.load());

        c.press (rig, false);
        settle();
        EXPECT_FLOAT_EQ (delay.feedback.load(), 0.6f);
        EXPECT_EQ (sessionText (rig.processor), before);
    }
}

// A session restored while a throw is held starts with nothing held: its feedback, even one at the
// throw's own level (as an older build saved a throw), is saved as it is and stays when the key is let go.
TEST (SpinInEditor, ASessionRestoredDuringAThrowStartsWithNothingHeld)
{
    for (const float stored : { 1.1f, 0.5f })
    {
        SCOPED_TRACE (stored);
        EditorRig rig;
        auto& editor = rig.open();
        auto& delay = rig.processor.tapeDelay;
        turnFeedback (editor, 0.6);

        rig.key (keySpin, true);
        const auto state = EditorRig::sessionFrom ([stored] (KlaxmoorAudioProcessor& p)
        {
            p.tapeDelay.setFeedback (stored);
            p.timerCallback();
        });
        rig.processor.setStateInformation (state.getData(), (int) state.getSize());
        rig.tick();

        EXPECT_NEAR (savedFeedback (rig.processor), stored, 1.0e-6) << "while the key is still held";
        rig.key (keySpin, false);
        EXPECT_NEAR (delay.feedback.load(), stored, 1.0e-6) << "after it is let go";
        EXPECT_NEAR (savedFeedback (rig.processor), stored, 1.0e-6);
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
