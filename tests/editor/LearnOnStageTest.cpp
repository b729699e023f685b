// MIDI learn as a player meets it on stage: a learn click on a pad arms it and plays nothing, a
// foot-switch bound to one of the window's own targets keeps working across a closed window, and
// two instances in one process show one armed control between them.
#include "editor/EditorRig.h"
#include "ui/LearnHighlight.h"

#include <gtest/gtest.h>

namespace
{
    /** What a slot recall or a played pad would change. */
    struct Sound
    {
        float pitch, depth, rate, volume;
        int route;
        bool gate;
        std::uint8_t latch;

        static Sound of (const KlaxmoorAudioProcessor& p)
        {
            const auto& e = p.sirenEngine;
            return { e.voice.pitch.load(), e.voice.depth.load(), e.voice.rate.load(), e.volume.load(),
                     (int) e.voice.route.load(), e.gate.load(), p.holdLatch.load() };
        }

        bool operator== (const Sound& o) const
        {
            return pitch == o.pitch && depth == o.depth && rate == o.rate && volume == o.volume
                && route == o.route && gate == o.gate && latch == o.latch;
        }
    };

    /** An open editor over a prepared processor: blocks run the audio path, MIDI reaches the registry. */
    struct LearnStageRig : PlayingEditorRig
    {
        /** One block carrying the messages, then the processor's timer hands them to the registry. */
        void play (std::initializer_list<juce::MidiMessage> messages = {})
        {
            block (messages);
            processor.timerCallback();
        }

        void setLearn (bool on)
        {
            editor->learnButton->setToggleState (on, juce::dontSendNotification);
            editor->toggleMidiLearn();
        }

        PadBank::Pad& pad (PadBank::PadId id) { return *editor->padBank->pads[(int) id]; }

        /** A left click on a pad as the window delivers it: the pad's own handler, then the
            desktop-wide learn listener (when learn mode installed it), then the release. */
        void clickPad (PadBank::PadId id)
        {
            auto& p = pad (id);
            const auto down = mouseEventOn (p, juce::ModifierKeys::leftButtonModifier);
            p.mouseDown (down);

            if (editor->learnListenerInstalled)
                editor->learnListener->mouseDown (down);

            play();
            whileDown = Sound::of (processor);
            litWhileDown = p.lit;
            p.mouseUp (mouseEventOn (p, juce::ModifierKeys::leftButtonModifier));
            play();
        }

        /** Learns a controller for a pad through the window, then leaves learn mode. */
        void learn (PadBank::PadId id, int controller)
        {
            setLearn (true);
            clickPad (id);
            play ({ juce::MidiMessage::controllerEvent (1, controller, 127) });
            play ({ juce::MidiMessage::controllerEvent (1, controller, 0) });
            setLearn (false);
        }

        bool gate() const { return processor.sirenEngine.gate.load(); }

        Sound whileDown {};
        bool litWhileDown = false;
    };

}

// In learn mode a left click on a pad only arms it: S2 recalls no slot, TRIGGER sounds nothing,
// HOLD latches or releases nothing (latched or not), and the pad does not light.
TEST (LearnOnStage, LearnClicksOnPadsOnlyArm)
{
    struct Case { const char* name; PadBank::PadId pad; const char* target; bool latchedBefore; };
    const Case cases[] {
        { "S2", PadBank::padS2, "ui_slot2", false },
        { "TRIGGER", PadBank::padTrigger, "gate", false },
        { "HOLD, siren silent", PadBank::padHold, "ui_hold", false },
        { "HOLD, siren latched", PadBank::padHold, "ui_hold", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LearnStageRig rig;

        // Slot 2 holds another sound than the one playing, so a recall would show.
        ASSERT_NE (rig.editor->sirenPanel->slots[1].tvPitch, rig.processor.sirenEngine.voice.pitch.load());

        if (c.latchedBefore)
        {
            rig.editor->triggerPad (PadBank::padHold, true);
            rig.play();
            rig.tick();
        }

        const auto before = Sound::of (rig.processor);
        const bool litBefore = rig.pad (c.pad).lit;
        rig.setLearn (true);
        rig.clickPad (c.pad);
        rig.tick();

        EXPECT_TRUE (rig.whileDown == before) << "the click played the pad";
        EXPECT_TRUE (Sound::of (rig.processor) == before) << "the click left the pad played";
        EXPECT_EQ (rig.litWhileDown, litBefore);
        EXPECT_EQ (rig.pad (c.pad).lit, litBefore);
        EXPECT_TRUE (rig.processor.learnRegistry.isArmed());
        EXPECT_EQ (rig.processor.learnRegistry.getLearnTarget(), c.target);
        EXPECT_EQ (midiLearnArmedComponent.getComponent(), &rig.pad (c.pad));

        // Learn off again: the same click plays.
        rig.setLearn (false);
        rig.clickPad (c.pad);
        EXPECT_FALSE (rig.whileDown == before) << "the pad does not play once learn is off";
    }
}

// A foot-switch bound to one of the window's own targets, let go while the window was closed,
// plays at its first press after reopening.
TEST (LearnOnStage, AFootSwitchReleasedWhileClosedPlaysAtTheFirstPressAfterReopening)
{
    struct Case
    {
        const char* name;
        PadBank::PadId pad;
        std::function<bool (LearnStageRig&)> played;
    };

    const Case cases[] {
        { "slot 1", PadBank::padS1, [] (LearnStageRig& r) { return r.gate(); } },
        { "spin", PadBank::padSpin, [] (LearnStageRig& r) { return r.editor->sirenPanel->spinHeld; } },
        // A toggle: pressed while open it latched the siren; the first press after reopening releases it.
        { "hold", PadBank::padHold, [] (LearnStageRig& r) { return ! r.gate() && r.processor.holdLatch.load() == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LearnStageRig rig;
        constexpr int pedal = 64;
        rig.learn (c.pad, pedal);

        rig.play ({ juce::MidiMessage::controllerEvent (1, pedal, 127) });
        rig.close();
        rig.play ({ juce::MidiMessage::controllerEvent (1, pedal, 0) });
        rig.open();
        rig.tick();
        rig.play ({ juce::MidiMessage::controllerEvent (1, pedal, 127) });
        rig.play();
        EXPECT_TRUE (c.played (rig)) << "the first press after reopening was lost";
    }
}

// Two instances in one process, both learning: arming in one window disarms the other, so its next
// controller learns nothing unseen. A window that is not learning draws no learn candidates.
TEST (LearnOnStage, TwoWindowsShowOneArmedControl)
{
    LearnStageRig first, second;
    first.setLearn (true);
    second.setLearn (true);

    first.clickPad (PadBank::padFast);
    ASSERT_TRUE (first.processor.learnRegistry.isArmed());

    second.clickPad (PadBank::padDive);
    EXPECT_TRUE (second.processor.learnRegistry.isArmed());
    EXPECT_FALSE (first.processor.learnRegistry.isArmed()) << "the first window is still armed, unseen";
    EXPECT_EQ (midiLearnArmedComponent.getComponent(), &second.pad (PadBank::padDive));

    first.play ({ juce::MidiMessage::controllerEvent (1, 21, 90) });
    EXPECT_TRUE (first.processor.learnRegistry.getMappings().empty());
    EXPECT_TRUE (first.editor->learnToastText.isEmpty());

    second.play ({ juce::MidiMessage::controllerEvent (1, 22, 90) });
    EXPECT_EQ (second.processor.learnRegistry.mappingLabel ("diveHold"), "CC22");

    // Switching learn on or off in one window leaves the other's armed control pulsing.
    second.clickPad (PadBank::padRise);
    first.setLearn (false);
    first.setLearn (true);
    EXPECT_EQ (midiLearnArmedComponent.getComponent(), &second.pad (PadBank::padRise));

    // Only the second window learns now: the first draws no candidates, pads or buttons.
    first.setLearn (false);
    ASSERT_TRUE (midiLearnActive);
    EXPECT_FALSE (isMidiLearnCandidate (first.pad (PadBank::padFast)));
    EXPECT_FALSE (isMidiLearnCandidate (first.editor->sirenPanel->delaySendKnob->slider));
    EXPECT_TRUE (isMidiLearnCandidate (second.pad (PadBank::padFast)));

    const auto padArea = first.editor->getLocalArea (&first.pad (PadBank::padFast), first.pad (PadBank::padFast).getLocalBounds());
    const auto learning = ImageProbe::snapshot (*first.editor, juce::Colours::black).getClippedImage (padArea);
    midiLearnActive = false;
    const auto quiet = ImageProbe::snapshot (*first.editor, juce::Colours::black).getClippedImage (padArea);
    midiLearnActive = true;
    int differing = 0;
    for (int y = 0; y < padArea.getHeight(); ++y)
        for (int x = 0; x < padArea.getWidth(); ++x)
            differing += learning.getPixelAt (x, y) != quiet.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0) << "a window that is not learning pulses its pads";
}
