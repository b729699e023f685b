/*
 * Drives a PlayedProcessor through scripted note, parameter, pad and HOLD changes, rendering one
 * block per change, and checks the gate after every change. A Step pairs its action with the gate
 * state expected afterwards, and each Sequence runs on a fresh processor so no state carries over
 * between sequences. Further tests check that each modifier input stays on while any of its
 * parameter, pad or note holds it, and that toggling trigger parameters leaves paramsDirtyFlag at
 * zero.
 */
#include "processor/PlayedProcessor.h"
#include <gtest/gtest.h>
#include <functional>

namespace
{
    // A single scripted change; `what` names it in failure messages.
    struct Step
    {
        std::string what;
        std::function<void (PlayedProcessor&)> act;  // changes a source and renders one block
        // The value played.gate() must report once act has rendered its block.
        bool gateAfter;
    };

    // Captures channel and note by value, so the lambda stays valid after this helper returns.
    Step on (int channel, int note, bool gateAfter)
    {
        return { "note-on " + std::to_string (note) + " ch " + std::to_string (channel),
                 [=] (PlayedProcessor& p) { p.play ({ noteOn (channel, note) }); }, gateAfter };
    }

    Step off (int channel, int note, bool gateAfter)
    {
        return { "note-off " + std::to_string (note) + " ch " + std::to_string (channel),
                 [=] (PlayedProcessor& p) { p.play ({ noteOff (channel, note) }); }, gateAfter };
    }

    // The bool becomes a normalised value of 1.0f or 0.0f for playWithParameter.
    Step param (const char* id, bool value, bool gateAfter)
    {
        return { std::string ("parameter ") + id + (value ? " on" : " off"),
                 [=] (PlayedProcessor& p) { p.playWithParameter (id, value ? 1.0f : 0.0f); }, gateAfter };
    }

    // The enumerators 0 to 3 index processor.padFlags. The modifier table in the second test
    // relies on the same order: wailFast, wailSlow, rise, dive.
    enum Pad { wailFastPad, wailSlowPad, risePad, divePad };

    Step pad (Pad k, bool held, bool gateAfter)
    {
        // The pad is printed by number, so risePad reads as "pad 2 held".
        return { "pad " + std::to_string (k) + (held ? " held" : " released"),
                 [=] (PlayedProcessor& p)
                 {
                     // The flag is stored before play() so the block rendered next already sees
                     // it.
                     p.processor.padFlags[(size_t) k].store (held ? 1 : 0);
                     p.play();
                 }, gateAfter };
    }

    Step hold (bool latched, bool gateAfter)
    {
        return { std::string ("HOLD ") + (latched ? "latched" : "released"),
                 [=] (PlayedProcessor& p)
                 {
                     // The latch is set directly and not through a parameter, then a block is
                     // rendered so the trigger logic reacts.
                     p.processor.holdLatch.store (latched ? 1 : 0);
                     p.play();
                 }, gateAfter };
    }

    // A block, then the latch as the trigger logic left it.
    Step holdIs (bool latched, bool gateAfter)
    {
        return { std::string ("HOLD still ") + (latched ? "latched" : "released"),
                 [=] (PlayedProcessor& p)
                 {
                     p.play();
                     EXPECT_EQ (p.processor.holdLatch.load() != 0, latched);
                 }, gateAfter };
    }

    struct Sequence
    {
        const char* name;
        std::vector<Step> steps;
    };

    // Notes 38, 40, 41 and 43 are the modifier notes of the second test, and here they also hold
    // the gate. For example, in the "latest change wins" sequence note 38 stays down, yet
    // releasing note 60 closes the gate.
    const std::vector<Sequence> gateSequences {
        { "two gate notes: the gate closes with the second release",
          { on (1, 60, true), on (1, 72, true), off (1, 60, true), off (1, 72, false) } },
        { "the low gate note on channel 10 plays like note 60 on channel 1",
          { on (10, 36, true), off (10, 36, false), on (1, 60, true), off (1, 60, false) } },
        { "one note on two channels counts twice",
          { on (1, 60, true), on (2, 60, true), off (1, 60, true), off (2, 60, false) } },
        { "a repeated note-on is released by one note-off",
          { on (1, 60, true), on (1, 60, true), off (1, 60, false) } },
        { "stray note-offs close nothing and count nothing",
          { off (1, 64, false), on (1, 60, true), off (2, 60, true), off (1, 61, true), off (1, 60, false),
            on (1, 60, true), off (1, 60, false) } },
        { "the trigger parameter turning off closes the gate while a note is held",
          { on (1, 60, true), param ("gate", true, true), param ("gate", false, false), off (1, 60, false) } },
        { "releasing the last note closes the gate while the trigger parameter is on",
          { param ("gate", true, true), on (1, 60, true), off (1, 60, false), param ("gate", false, false) } },
        { "a rise pad under the trigger parameter leaves the gate open",
          { param ("gate", true, true), pad (risePad, true, true), pad (risePad, false, true), param ("gate", false, false) } },
        { "a rise pad by itself opens and closes the gate",
          { pad (risePad, true, true), pad (risePad, false, false) } },
        { "modifiers from different sources hold the gate until the last ends",
          { param ("wailFast", true, true), on (4, 43, true), pad (wailSlowPad, true, true),
            param ("wailFast", false, true), off (4, 43, true), pad (wailSlowPad, false, false) } },
        { "the latest change wins: a note released under a held wail closes the gate",
          { on (1, 38, true), on (1, 60, true), off (1, 60, false), off (1, 38, false) } },
        { "a modifier ending while a note holds the gate leaves it open",
          { on (1, 60, true), param ("diveHold", true, true), param ("diveHold", false, true), off (1, 60, false) } },
        { "HOLD opens and closes the gate by itself",
          { hold (true, true), holdIs (true, true), hold (false, false) } },
        { "wails, rises and dives ending under HOLD leave the gate open and HOLD latched",
          { hold (true, true), pad (wailFastPad, true, true), pad (wailFastPad, false, true), on (2, 40, true),
            off (2, 40, true), param ("riseHold", true, true), param ("riseHold", false, true), on (1, 43, true),
            off (1, 43, true), holdIs (true, true) } },
        { "a gate note released under HOLD closes the gate and lets go of HOLD",
          { hold (true, true), on (1, 60, true), off (1, 60, false), holdIs (false, false), pad (risePad, true, true),
            pad (risePad, false, false) } },
        { "the gate parameter turning off under HOLD closes the gate and lets go of HOLD",
          { param ("gate", true, true), hold (true, true), param ("gate", false, false), holdIs (false, false) } },
        { "HOLD released under the gate parameter closes the gate: the latest change wins",
          { param ("gate", true, true), hold (true, true), hold (false, false), param ("gate", false, false) } },
    };
}

TEST (TriggerLogic, GateSequences)
{
    for (const auto& sequence : gateSequences)
    {
        // Adds the sequence's name to any failure reported inside this iteration.
        SCOPED_TRACE (sequence.name);
        PlayedProcessor played;

        for (size_t i = 0; i < sequence.steps.size(); ++i)
        {
            const auto& step = sequence.steps[i];
            step.act (played);
            // Checked after each step, not only at the end, so the message names the zero-based
            // step that went wrong.
            EXPECT_EQ (played.gate(), step.gateAfter) << "after step " << i << ": " << step.what;
        }
    }
}

TEST (TriggerLogic, EachModifierFollowsItsParameterPadAndNoteCombined)
{
    struct Modifier
    {
        const char* parameter;
        int note;
        // A pointer to member lets one loop reach a different atomic input of the voice for each
        // modifier.
        std::atomic<bool> TransistorVoice::* input;
    };

    const Modifier modifiers[] {
        { "wailFast", 38, &TransistorVoice::wailFastIn },
        { "wailSlow", 40, &TransistorVoice::wailSlowIn },
        { "riseHold", 41, &TransistorVoice::riseIn },
        { "diveHold", 43, &TransistorVoice::diveIn },
    };

    // k indexes both the modifier table and padFlags, so the two orders must agree.
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& m = modifiers[k];
        SCOPED_TRACE (m.parameter);
        PlayedProcessor played;
        auto& input = played.processor.sirenEngine.voice.*m.input;

        // Worked order: the parameter alone sets the input, then the pad and a channel-7 note
        // join. Removing the parameter and then the pad leaves it set, and only the note-off
        // clears it.
        played.playWithParameter (m.parameter, 1.0f);
        EXPECT_TRUE (input.load()) << "parameter";
        played.processor.padFlags[k] = 1;
        played.play ({ noteOn (7, m.note) });
        played.playWithParameter (m.parameter, 0.0f);
        EXPECT_TRUE (input.load()) << "pad and note still hold it";
        played.processor.padFlags[k] = 0;
        // A block with no events is needed so the cleared pad flag is read.
        played.play();
        EXPECT_TRUE (input.load()) << "the note still holds it";
        played.play ({ noteOff (7, m.note) });
        EXPECT_FALSE (input.load()) << "all three released";

        // Every other modifier's input must still be off, so one modifier never drives another.
        for (const auto& other : modifiers)
        {
            if (&other != &m)
            {
                EXPECT_FALSE ((played.processor.sirenEngine.voice.*other.input).load()) << other.parameter;
            }
        }
    }
}

TEST (TriggerLogic, ATriggerParameterRunsNoBindingAndRaisesNoDirtyFlag)
{
    PlayedProcessor played;
    // Cleared first, so any flag raised by the toggles below shows up as a non-zero value.
    played.processor.paramsDirtyFlag = 0;

    for (const char* id : { "gate", "wailFast", "wailSlow", "riseHold", "diveHold", "crash" })
    {
        // Each id goes on and then off, so each one passes through both states before the flag is
        // checked.
        played.playWithParameter (id, 1.0f);
        played.playWithParameter (id, 0.0f);
        EXPECT_EQ (played.processor.paramsDirtyFlag.load(), 0) << id;
    }
}
