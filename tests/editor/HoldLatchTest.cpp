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

// The compact siren panel's HOLD button, latched and then let go of by a gate note-off in a block,
// still shows HOLD on until the panel's next tick. A click there turns over what the processor
// holds, as the HOLD pad does: it latches again and the button shows it at once. A learned HOLD
// controller, whose toggle reads the same latch, agrees.
TEST (HoldLatch, TheCompactHoldButtonTurnsOverWhatTheProcessorHolds)
{
    for (const bool learned : { false, true })
    {
        SCOPED_TRACE (learned ? "learned controller" : "HOLD button");
        StageRig rig;
        auto& panel = *rig.editor->sirenPanel;
        auto& button = panel.holdButton;
        constexpr int holdController = 21;

        const auto clickButton = [&button]
        {
            juce::Component& c = button;
            c.mouseDown (mouseEventOn (c, juce::ModifierKeys::leftButtonModifier));
            c.mouseUp (mouseEventOn (c, juce::ModifierKeys::leftButtonModifier));
        };

        const auto controller = [&rig] (int value)
        {
            rig.block ({ juce::MidiMessage::controllerEvent (1, holdController, value) });
            rig.processor.timerCallback();
        };

        // Collapsed with a click in the panel's expand zone: the compact header shows HOLD.
        panel.mouseDown (mouseEventOn (panel, juce::ModifierKeys::leftButtonModifier,
                                       juce::Point<float> ((float) panel.getWidth() - 20.0f, 10.0f)));
        ASSERT_FALSE (panel.expanded);
        ASSERT_TRUE (button.isVisible());
        ASSERT_FALSE (button.getBounds().isEmpty()) << "HOLD is shown in the compact layout";

        if (learned)
        {
            auto& registry = rig.processor.learnRegistry;
            registry.learnMode = true;
            registry.arm ("ui_hold");
            controller (127);
            controller (0);
            registry.learnMode = false;
            ASSERT_EQ (registry.mappingLabel ("ui_hold"), "CC" + juce::String (holdController));
            ASSERT_FALSE (panel.isHoldLatched());
        }

        clickButton();
        rig.block();
        rig.tickWindow();
        ASSERT_EQ (rig.processor.holdLatch.load(), 1);
        ASSERT_TRUE (rig.gate());
        ASSERT_TRUE (rig.holdButtonOn());

        rig.block ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
        rig.block ({ juce::MidiMessage::noteOff (1, 60) });
        ASSERT_EQ (rig.processor.holdLatch.load(), 0) << "the gate note-off let go of HOLD";
        ASSERT_FALSE (rig.gate());
        ASSERT_TRUE (rig.holdButtonOn()) << "no tick has shown it yet";

        if (learned)
        {
            controller (127);
            controller (0);
        }
        else
        {
            clickButton();
        }

        EXPECT_EQ (rig.processor.holdLatch.load(), 1) << "the press let go of a latch the processor no longer held";
        EXPECT_TRUE (rig.gate());
        EXPECT_TRUE (rig.holdButtonOn()) << "shown at once";

        rig.block();
        rig.tickWindow();
        EXPECT_EQ (rig.processor.holdLatch.load(), 1);
        EXPECT_TRUE (rig.gate()) << "a latched HOLD sounds";
        EXPECT_TRUE (rig.holdButtonOn());
        EXPECT_TRUE (rig.holdLit()) << "the HOLD pad agrees";

        // The next click lets go.
        clickButton();
        EXPECT_EQ (rig.processor.holdLatch.load(), 0);
        EXPECT_FALSE (rig.gate());
        EXPECT_FALSE (rig.holdButtonOn());
        rig.block();
        rig.tickWindow();
        EXPECT_FALSE (rig.gate());
        EXPECT_FALSE (rig.holdLit());
    }
}
