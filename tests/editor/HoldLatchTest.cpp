// HOLD as a player meets it: a latched siren outlives wails, rises and dives from every source and
// the window itself, the gate note or the trigger parameter still closes it, and the window shows
// the latch as it is.
#include "editor/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    /** An open editor over a prepared processor; blocks run the audio path and its trigger logic. */
    struct StageRig : PlayingEditorRig
    {
        /** A key pressed and let go, a block running while it is down and after. */
        void tapKey (int code)
        {
            key (code, true);
            block();
            key (code, false);
            block();
        }

        /** A left click on a pad, a block running while the button is down and after. */
        void tapPad (PadBank::PadId id)
        {
            auto& pad = *editor->padBank->pads[(int) id];
            pad.mouseDown (mouseEventOn (pad, juce::ModifierKeys::leftButtonModifier));
            block();
            pad.mouseUp (mouseEventOn (pad, juce::ModifierKeys::leftButtonModifier));
            block();
        }

        void setTriggerParameter (bool on)
        {
            processor.parameters.getParameter ("gate")->setValueNotifyingHost (on ? 1.0f : 0.0f);
            block();
        }

        /** The window's timers: the panel's, then the editor's (which mirrors the pads and polls the keys). */
        void tickWindow()
        {
            editor->sirenPanel->timerCallback();
            tick();
        }

        bool gate() const { return processor.sirenEngine.gate.load(); }
        bool holdLit() const { return editor->padBank->isPadLit (PadBank::padHold); }
        bool holdButtonOn() const { return editor->sirenPanel->holdButton.getToggleState(); }
    };

    struct Modifier { const char* name; PadBank::PadId pad; int key; int note; };

    constexpr Modifier modifiers[] {
        { "wail fast", PadBank::padFast, 'W', 38 },
        { "wail slow", PadBank::padSlow, 'S', 40 },
        { "rise", PadBank::padRise, 'R', 41 },
        { "dive", PadBank::padDive, 'D', 43 },
    };

    enum class Source { pad, key, note };
}

// HOLD latched, then a wail, rise or dive tapped from its pad, its key or its note: the siren keeps
// sounding and HOLD stays lit. A gate note (or the trigger parameter) going off closes it, and HOLD
// then goes dark, so one H press latches again rather than releasing.
TEST (HoldLatch, ModifierTapsKeepALatchedSirenAndAGateSourceGoingOffEndsIt)
{
    for (const auto& m : modifiers)
    {
        for (const auto source : { Source::pad, Source::key, Source::note })
        {
            for (const bool closeWithNote : { true, false })
            {
                SCOPED_TRACE (juce::String (m.name) + (source == Source::pad ? " pad" : source == Source::key ? " key" : " note")
                              + (closeWithNote ? ", closed by a gate note" : ", closed by the trigger parameter"));
                StageRig rig;

                rig.tapKey ('H');
                rig.tickWindow();
                ASSERT_TRUE (rig.gate());
                ASSERT_TRUE (rig.holdLit());

                switch (source)
                {
                    case Source::pad: rig.tapPad (m.pad); break;
                    case Source::key: rig.tapKey (m.key); break;
                    case Source::note:
                        rig.block ({ juce::MidiMessage::noteOn (1, m.note, (juce::uint8) 100) });
                        rig.block ({ juce::MidiMessage::noteOff (1, m.note) });
                        break;
                }

                rig.block();
                rig.tickWindow();
                EXPECT_TRUE (rig.gate()) << "the tap ended a latched siren";
                EXPECT_TRUE (rig.holdLit());
                EXPECT_TRUE (rig.holdButtonOn());

                if (closeWithNote)
                {
                    rig.block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
                    EXPECT_TRUE (rig.gate());
                    rig.block ({ juce::MidiMessage::noteOff (1, 60) });
                }
                else
                {
                    rig.setTriggerParameter (true);
                    EXPECT_TRUE (rig.gate());
                    rig.setTriggerParameter (false);
                }

                EXPECT_FALSE (rig.gate());
                rig.tickWindow();
                EXPECT_FALSE (rig.holdLit()) << "HOLD stays lit over a closed gate";
                EXPECT_FALSE (rig.holdButtonOn());
                EXPECT_EQ (rig.processor.holdLatch.load(), 0);

                // The latch is free again: one H press latches.
                rig.tapKey ('H');
                rig.tickWindow();
                EXPECT_TRUE (rig.gate());
                EXPECT_TRUE (rig.holdLit());
            }
        }
    }
}

// A latched siren drones on with the window closed; reopened, the window shows HOLD lit, and one H
// press (or one click on the HOLD pad) stops the siren.
TEST (HoldLatch, AReopenedWindowShowsTheLatchAndOnePressReleasesIt)
{
    for (const bool withKey : { true, false })
    {
        SCOPED_TRACE (withKey ? "H key" : "HOLD pad");
        StageRig rig;
        rig.tapKey ('H');
        rig.tickWindow();
        ASSERT_TRUE (rig.gate());

        rig.close();
        rig.block();
        rig.block();
        EXPECT_TRUE (rig.gate()) << "the siren drones with the window closed";

        rig.open();
        EXPECT_TRUE (rig.holdLit()) << "at once, before any tick";
        EXPECT_TRUE (rig.holdButtonOn());
        rig.tickWindow();
        EXPECT_TRUE (rig.holdLit());
        rig.block();
        EXPECT_TRUE (rig.gate());

        if (withKey)
            rig.tapKey ('H');
        else
            rig.tapPad (PadBank::padHold);

        rig.tickWindow();
        EXPECT_FALSE (rig.gate()) << "one press leaves the siren sounding";
        EXPECT_FALSE (rig.holdLit());
        EXPECT_EQ (rig.processor.holdLatch.load(), 0);
    }
}

// TRIGGER under a latched HOLD still restarts the voice, and its release keeps the latched gate;
// the HOLD release closes it even while the trigger parameter is on (the latest change wins).
TEST (HoldLatch, TriggerUnderHoldAndHoldReleaseUnderTheTriggerParameter)
{
    StageRig rig;
    rig.tapKey ('H');
    rig.tapPad (PadBank::padTrigger);
    rig.tapKey (' ');
    rig.tickWindow();
    EXPECT_TRUE (rig.gate());
    EXPECT_TRUE (rig.holdLit());

    rig.setTriggerParameter (true);
    rig.tapKey ('H');
    rig.tickWindow();
    EXPECT_FALSE (rig.gate());
    EXPECT_FALSE (rig.holdLit());
    rig.setTriggerParameter (false);
    EXPECT_FALSE (rig.gate());
}
