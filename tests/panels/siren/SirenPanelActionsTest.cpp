/*
 * Tests for the siren panel's behaviour, driven through SirenPanelRig, which holds a panel
 * together with the engine, tape delay and mix state it controls. Most tests call setAction with
 * an id and a pressed flag, or feed mouse events, then read the engine's atomics and the panel's
 * buttons and knobs. timerCallback is called directly to record the pitch and level traces.
 * refreshFromEngine and the program calls cover how values move between the engine and the knobs.
 * Most table-driven tests build a fresh rig for each row, so no row sees state left by another.
 */
#include "panels/siren/SirenPanelRig.h"
#include "processor/FactorySirenProgram.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Fed to engine fields and expected values to check that the panel copes with unusable
    // numbers.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    // One press or release, replayed in order through setAction; pressed false is a release.
    struct Step
    {
        const char* id;
        bool pressed;
    };

    // Clears both restart flags before the steps run, so a true read afterwards can only come from
    // those steps.
    void clearRestartRequests (SirenEngine& engine)
    {
        engine.voice.restartRequest = false;
        engine.envResetRequest = false;
    }

    // Equality that also matches two NaNs, because NaN == NaN is false and a NaN written to the
    // engine must read back as unchanged.
    bool sameValue (float a, float b)
    {
        return a == b || (std::isnan (a) && std::isnan (b));
    }

    // Position (10, 10) is in the trigger button's own coordinates; the panel's mouse handlers
    // take it over into panel coordinates.
    juce::MouseEvent onTrigger (SirenPanel& panel)
    {
        return mouseEventAt (panel.triggerButton, { 10.0f, 10.0f });
    }
}

// Each row replays its steps on a fresh rig. For example, hold, then trigger press, then trigger
// release leaves the gate open and HOLD lit: the press requested a restart, and its release does
// not close a latched gate.
TEST_F (SirenPanelTest, ActionsFromPadsKeysAndLearnTargets)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        // gate is the engine gate after the last step; restarted covers both the voice restart and
        // the envelope reset; the two Lit fields are the buttons' toggle states.
        bool gate, restarted, holdLatched, triggerLit, holdLit;
    } cases[] {
        { "trigger pressed", { { "siren_trigger", true } }, true, true, false, true, false },
        { "trigger released", { { "siren_trigger", true }, { "siren_trigger", false } }, false, true, false, false, false },
        { "trigger under a latched hold restarts, its release keeps the gate",
          { { "siren_hold", true }, { "siren_trigger", true }, { "siren_trigger", false } }, true, true, true, false, true },
        { "hold release under a held trigger closes",
          { { "siren_trigger", true }, { "siren_hold", true }, { "siren_hold", false } }, false, true, false, true, false },
        { "hold pressed", { { "siren_hold", true } }, true, false, true, false, true },
        { "an unknown id does nothing", { { "foo", true } }, false, false, false, false, false },
        { "an unknown release does nothing", { { "siren_hold", true }, { "foo", false } }, true, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenPanelRig rig;
        clearRestartRequests (rig.engine);

        for (const auto& step : c.steps)
            rig.panel->setAction (step.id, step.pressed);

        EXPECT_EQ (rig.engine.gate.load(), c.gate);
        EXPECT_EQ (rig.engine.voice.restartRequest.load(), c.restarted);
        // Both requests are expected to be raised together, so the same column checks them.
        EXPECT_EQ (rig.engine.envResetRequest.load(), c.restarted) << "the envelope restarts with the voice";
        EXPECT_EQ (rig.panel->isHoldLatched(), c.holdLatched);
        EXPECT_EQ (rig.panel->triggerButton.getToggleState(), c.triggerLit);
        EXPECT_EQ (rig.panel->holdButton.getToggleState(), c.holdLit);
    }
}

TEST_F (SirenPanelTest, TriggerUnderAHeldGateAttacksFromSilence)
{
    // The envelope restart is a request the engine takes up at its next block, not a store from
    // the message thread: a re-press heard over an open gate starts from silence.
    SirenPanelRig rig;
    // Prepared at 48 kHz, so 48 samples are 1 ms and the 480-sample buffer is 10 ms.
    rig.engine.voice.route = 0;
    rig.engine.prepare (48000.0);

    juce::AudioBuffer<float> buffer (1, 480);
    // Clears the buffer and processes only its first samples; the count must not exceed the
    // buffer's 480 samples.
    const auto renderBlock = [&] (int samples)
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        rig.engine.process (block.getSubBlock (0, (size_t) samples));
    };

    // HOLD opens the gate, and a 10 ms block is enough for the level to reach full; ASSERT stops
    // the test here if it does not.
    rig.panel->setAction ("siren_hold", true);
    renderBlock (480);
    ASSERT_FLOAT_EQ (rig.engine.level.load(), 1.0f);

    // Only a request is posted here, so env still reads the 1.0 left from the previous block.
    rig.panel->setAction ("siren_trigger", true);
    EXPECT_FLOAT_EQ (rig.engine.env.load(), 1.0f) << "the panel leaves the envelope to the audio thread";

    renderBlock (48); // a quarter of the 4 ms attack
    EXPECT_NEAR (rig.engine.level.load(), 0.25f, 1.0e-5f);
    // A further 10 ms finishes the attack. A request taken up again at this block would restart
    // the attack and leave the level below 1.
    renderBlock (480);
    EXPECT_FLOAT_EQ (rig.engine.level.load(), 1.0f) << "the request is taken up once";
}

TEST_F (SirenPanelTest, TriggerButtonMouseEventsArriveInThePanel)
{
    SirenPanelRig rig (false);
    auto& p = *rig.panel;
    clearRestartRequests (rig.engine);

    // A mouse press opens the gate without posting either restart request, unlike the
    // siren_trigger action.
    p.mouseDown (onTrigger (p));
    EXPECT_TRUE (rig.engine.gate.load());
    EXPECT_FALSE (rig.engine.voice.restartRequest.load()) << "the mouse path only reopens the gate";
    EXPECT_FALSE (rig.engine.envResetRequest.load());
    EXPECT_FALSE (p.expanded) << "the press was taken in the panel's coordinates, away from the expand zone";

    p.mouseUp (onTrigger (p));
    EXPECT_FALSE (rig.engine.gate.load());

    // HOLD latched by a click (it toggles on mouse-down): the trigger's release keeps the gate.
    p.holdButton.setToggleState (true, juce::sendNotificationSync);
    // The toggle sent with synchronous notification latches HOLD and opens the gate at once.
    EXPECT_TRUE (p.isHoldLatched());
    EXPECT_TRUE (rig.engine.gate.load());
    p.mouseDown (onTrigger (p));
    p.mouseUp (onTrigger (p));
    EXPECT_TRUE (rig.engine.gate.load());

    // Unlatching with no trigger held closes the gate.
    p.holdButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (p.isHoldLatched());
    EXPECT_FALSE (rig.engine.gate.load());

    // A press on the panel itself, outside the zones, is not a trigger.
    p.mouseDown (mouseEventAt (p, { 600.0f, 20.0f }));
    EXPECT_FALSE (rig.engine.gate.load());

    // The button's own coordinates are taken over into the panel's: with the button lying over
    // the expand zone, a press on it lands in the zone, which takes it.
    p.triggerButton.setBounds (SirenPanelRig::width - 30, 7, 24, 26);
    p.mouseDown (mouseEventAt (p.triggerButton, { 2.0f, 2.0f }));
    EXPECT_TRUE (p.expanded);
    EXPECT_FALSE (rig.engine.gate.load());
}

TEST_F (SirenPanelTest, SpinThrowsTheEchoAndBringsItIn)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;

    // The echo switched off elsewhere a moment ago: the on switch has not caught up yet.
    ASSERT_TRUE (p.miniDelay->onButton.getToggleState());
    // The delay is disabled while its on button still shows on, so the throw must enable it
    // without relying on the button.
    rig.delay.enabled = false;

    // Holding spin raises feedback to 1.1 over a 0.05 s ramp.
    p.setAction ("siren_spin", true);
    EXPECT_TRUE (rig.delay.enabled.load());
    EXPECT_FLOAT_EQ (rig.delay.feedback.load(), 1.1f);
    EXPECT_FLOAT_EQ (rig.delay.feedbackRampSec.load(), 0.05f);
    EXPECT_TRUE (p.spinHeld);
    EXPECT_TRUE (p.spinButton.getToggleState());

    // On release, feedback returns to 0.31 over a 1.6 s ramp, while the delay stays enabled.
    p.setAction ("siren_spin", false);
    EXPECT_TRUE (rig.delay.enabled.load()) << "the echo stays in";
    EXPECT_FLOAT_EQ (rig.delay.feedback.load(), 0.31f) << "back to the level the throw found";
    EXPECT_FLOAT_EQ (rig.delay.feedbackRampSec.load(), 1.6f);
    EXPECT_FALSE (p.spinHeld);
    EXPECT_FALSE (p.spinButton.getToggleState());
}

TEST_F (SirenPanelTest, TimerRecordsTheTraces)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    auto& e = rig.engine;

    // The trace is measured against the voice's sweep; the stored engine-two settings play no part.
    e.voice.pitch = 150.0f;
    e.voice.depth = 24.0f;
    e.pitch = 440.0f;
    e.modDepth = 0.0f;
    e.modRate = 0.35f;
    e.currentFreq = 375.0f;
    e.level = 0.8f;
    // An open gate makes the timer record a point. The newest point is at index 255 and the one
    // before it at 254.
    e.setGate (true);
    p.timerCallback();

    // 375 Hz lies halfway between the voice's 150 Hz and two octaves above it.
    EXPECT_FLOAT_EQ (p.pitchHistory[255], 0.5f);
    EXPECT_FLOAT_EQ (p.pitchHistory[254], 0.0f);
    EXPECT_FLOAT_EQ (p.levelHistory[255], 0.8f);
    EXPECT_FLOAT_EQ (p.levelHistory[254], 1.0f);
    EXPECT_FLOAT_EQ (p.animPhase, 0.030875f);
    EXPECT_EQ (p.historyCount, 1);
    EXPECT_TRUE (p.gateWasOn);

    // 600 Hz is the top of the range, giving 1.0. The previous 0.5 moves to index 254.
    e.currentFreq = 600.0f;
    p.timerCallback();
    EXPECT_FLOAT_EQ (p.pitchHistory[255], 1.0f);
    EXPECT_FLOAT_EQ (p.pitchHistory[254], 0.5f);
    EXPECT_EQ (p.historyCount, 2);

    // Silent: the traces and the phase stand still.
    e.setGate (false);
    e.env = 0.0f;
    const auto phase = p.animPhase;
    const auto trace = p.pitchHistory;
    p.timerCallback();
    EXPECT_EQ (p.pitchHistory, trace);
    EXPECT_EQ (p.animPhase, phase);
    EXPECT_EQ (p.historyCount, 2);

    // Releasing: the envelope still sounds, so the traces move on.
    e.env = 0.5f;
    p.timerCallback();
    EXPECT_EQ (p.historyCount, 3);

    // A new gate starts a fresh trace.
    e.setGate (true);
    p.timerCallback();
    EXPECT_EQ (p.historyCount, 1);
    EXPECT_FLOAT_EQ (p.pitchHistory[254], 0.0f);
}

TEST_F (SirenPanelTest, TracePointsStayWithinRangeWhateverTheEngineHolds)
{
    // Examples: 10000 Hz clamps to 1 and 10 Hz to 0; a level of 3 clamps to 1 and -1 to 0. A zero
    // depth, a NaN depth, a huge depth or a NaN frequency all give 0. A NaN pitch falls to the 20
    // Hz floor, so 375 Hz is above the 20 to 80 Hz range and gives 1. A base of 1 Hz rises to 20
    // Hz, so 30 Hz sits halfway to 40 Hz.
    const struct { float pitch, depth, frequency, level, expectedPitch, expectedLevel; } cases[] {
        { 150.0f, 0.0f, 375.0f, 0.5f, 0.0f, 0.5f },         // no depth: top equals base
        { 150.0f, 24.0f, 10000.0f, 3.0f, 1.0f, 1.0f },
        { 150.0f, 24.0f, 10.0f, -1.0f, 0.0f, 0.0f },
        { notANumber, 24.0f, 375.0f, notANumber, 1.0f, 0.0f }, // no usable pitch: the 20 Hz floor
        { 150.0f, notANumber, 375.0f, 0.5f, 0.0f, 0.5f },
        { 150.0f, 1.0e6f, 375.0f, 0.5f, 0.0f, 0.5f },
        { 150.0f, 24.0f, notANumber, 0.5f, 0.0f, 0.5f },
        { 1.0f, 12.0f, 30.0f, 0.5f, 0.5f, 0.5f },           // the base is at least 20 Hz
    };

    for (const auto& c : cases)
    {
        SirenPanelRig rig;
        rig.engine.voice.pitch = c.pitch;
        rig.engine.voice.depth = c.depth;
        // NaN on every row, so the animation phase must stay finite even without a usable rate.
        rig.engine.modRate = notANumber;
        rig.engine.currentFreq = c.frequency;
        rig.engine.level = c.level;
        rig.engine.setGate (true);
        rig.panel->timerCallback();

        SCOPED_TRACE (juce::String (c.pitch) + " Hz, " + juce::String (c.depth) + " st, " + juce::String (c.frequency) + " Hz");
        EXPECT_FLOAT_EQ (rig.panel->pitchHistory[255], c.expectedPitch);
        EXPECT_FLOAT_EQ (rig.panel->levelHistory[255], c.expectedLevel);
        EXPECT_TRUE (std::isfinite (rig.panel->animPhase));
    }
}

// The latch is the processor's gate source once the panel is given it: HOLD latches and releases
// it, and the timer shows what it holds, also when the trigger logic let go of it (a gate note or
// the gate parameter closed the gate) or it was latched before the panel existed.
TEST_F (SirenPanelTest, HoldShowsTheLatchItIsGiven)
{
    // Already latched before the panel exists; useHoldLatch must read it and light HOLD straight
    // away.
    std::atomic<std::uint8_t> latch { 1 };
    SirenPanelRig rig;
    rig.panel->useHoldLatch (latch);
    EXPECT_TRUE (rig.panel->isHoldLatched());
    EXPECT_TRUE (rig.panel->holdButton.getToggleState()) << "shown at once";

    // Releasing HOLD writes 0 to the shared latch and closes the gate.
    rig.panel->setAction ("siren_hold", false);
    EXPECT_EQ (latch.load(), 0);
    EXPECT_FALSE (rig.engine.gate.load());

    // Clicking HOLD writes 1 and reopens the gate.
    rig.panel->holdButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (latch.load(), 1);
    EXPECT_TRUE (rig.engine.gate.load());

    // Let go elsewhere: the timer darkens HOLD, and the trigger's release then closes the gate.
    latch.store (0);
    rig.engine.setGate (false);
    rig.panel->timerCallback();
    EXPECT_FALSE (rig.panel->holdButton.getToggleState());
    rig.panel->setAction ("siren_trigger", true);
    rig.panel->setAction ("siren_trigger", false);
    EXPECT_FALSE (rig.engine.gate.load());

    // The latch, not the gate, is what HOLD shows: a gate seen closed while latched (the audio
    // path not running yet) leaves it lit.
    rig.panel->setAction ("siren_hold", true);
    rig.engine.setGate (false);
    rig.panel->timerCallback();
    EXPECT_TRUE (rig.panel->holdButton.getToggleState());
    // The timer leaves the latch at 1 even though the gate reads closed.
    EXPECT_EQ (latch.load(), 1);
}

TEST_F (SirenPanelTest, SendTogglesRestoreTheLevelTheyLeft)
{
    // Each row moves the knob to a level, toggles its send off and then on again, and expects that
    // level and its readout back.
    const struct { double level; bool delay; const char* text; } cases[] {
        { 0.4, true, "40%" }, { 0.0, true, "0%" }, { 0.6, false, "60%" }, { 0.0, false, "0%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delay ? "delay " : "reverb ") + juce::String (c.level));
        SirenPanelRig rig;
        auto& button = c.delay ? rig.panel->delaySendButton : rig.panel->reverbSendButton;
        auto& knob = c.delay ? *rig.panel->delaySendKnob : *rig.panel->reverbSendKnob;
        auto& send = c.delay ? rig.mix.delaySend : rig.mix.reverbSend;

        // Moving to 0.9 first ensures the second setValue is a change. A JUCE slider only notifies
        // its listeners when the value actually changes, which matters for the rows at 0.0.
        knob.slider.setValue (0.9, juce::sendNotificationSync);
        knob.slider.setValue (c.level, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (send.load(), (float) c.level);

        // Switching the send off zeroes both the knob and the mix send.
        button.setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (knob.slider.getValue(), 0.0);
        EXPECT_FLOAT_EQ (send.load(), 0.0f);

        // Switching it back on restores the last level turned to, even when that level was 0, not
        // the 0.9 set before it.
        button.setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (knob.slider.getValue(), c.level);
        EXPECT_FLOAT_EQ (send.load(), (float) c.level);
        EXPECT_EQ (knob.valueLabel.getText(), c.text);
    }
}

// The sends are stored as floats, a hair off their decimals (0.45f is 0.44999998...): the readouts
// round to the nearest percent, from the mix as from a turn.
TEST_F (SirenPanelTest, SendReadoutsShowTheNearestPercent)
{
    // 0.994 reads 99% and 0.996 reads 100%, so the readout rounds rather than truncates.
    const struct { float level; const char* text; } cases[] {
        { 0.45f, "45%" }, { 0.58f, "58%" }, { 0.29f, "29%" }, { 0.994f, "99%" }, { 0.996f, "100%" }, { 0.0f, "0%" },
    };

    // One rig serves every row; each row overwrites both sends before refreshing.
    SirenPanelRig rig;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        rig.mix.delaySend = c.level;
        rig.mix.reverbSend = c.level;
        rig.panel->refreshFromEngine();
        EXPECT_EQ (rig.panel->delaySendKnob->valueLabel.getText(), c.text);
        EXPECT_EQ (rig.panel->reverbSendKnob->valueLabel.getText(), c.text);

        // The same readout is checked when the value arrives by turning the knob rather than from
        // the mix; the stop at 0.9 forces a change notification.
        rig.panel->reverbSendKnob->slider.setValue (0.9, juce::sendNotificationSync);
        rig.panel->reverbSendKnob->slider.setValue ((double) c.level, juce::sendNotificationSync);
        EXPECT_EQ (rig.panel->reverbSendKnob->valueLabel.getText(), c.text) << "turned";
    }
}

TEST_F (SirenPanelTest, RefreshFromEngineSetsTheValueHolders)
{
    // Pitch and rate are shown as indices into step tables. Depth is shown clamped: 36 shows 24
    // and -3 shows 0. A row of NaNs leaves the built indices 6 and 5 and the depth 24.
    const struct { float pitch, modRate, modDepth; double pitchIndex, rateIndex, depthShown; } cases[] {
        { 150.0f, 0.35f, 36.0f, 3, 0, 24 },     // 139 Hz is nearer than 165; the depth knob stops at 24
        { 124.5f, 2.0f, 7.4f, 2, 5, 7 },        // halfway between 110 and 139: the lower step
        { 5000.0f, 100.0f, -3.0f, 11, 11, 0 },
        { notANumber, notANumber, notANumber, 6, 5, 24 }, // unusable values leave the holders as built
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pitch) + " Hz");
        SirenPanelRig rig;
        auto& p = *rig.panel;
        rig.engine.pitch = c.pitch;
        rig.engine.modRate = c.modRate;
        rig.engine.modDepth = c.modDepth;
        rig.engine.tone = 0.2f;
        rig.engine.porta = 0.3f;
        rig.engine.decay = 2.5f;
        rig.engine.volume = 0.45f;
        rig.mix.delaySend = 0.25f;
        rig.mix.reverbSend = 0.5f;
        // Set without notification, so only refreshFromEngine could change it; the test expects it
        // to stay off.
        p.delaySendButton.setToggleState (false, juce::dontSendNotification);

        p.refreshFromEngine();

        EXPECT_EQ (p.pitchKnob->slider.getValue(), c.pitchIndex);
        EXPECT_EQ (p.modRateKnob->slider.getValue(), c.rateIndex);
        EXPECT_EQ (p.modDepthKnob->slider.getValue(), c.depthShown);
        EXPECT_NEAR (p.toneKnob->slider.getValue(), 0.2, 1.0e-6);
        EXPECT_NEAR (p.glideKnob->slider.getValue(), 0.3, 1.0e-6);
        EXPECT_NEAR (p.decayKnob->slider.getValue(), 2.5, 1.0e-6);
        EXPECT_NEAR (p.outputKnob->slider.getValue(), 0.45, 1.0e-6);
        EXPECT_NEAR (p.delaySendKnob->slider.getValue(), 0.25, 1.0e-6);
        EXPECT_EQ (p.delaySendKnob->valueLabel.getText(), "25%");
        EXPECT_NEAR (p.reverbSendKnob->slider.getValue(), 0.5, 1.0e-6);

        // Shown, not written back; the toggles are left as they were.
        EXPECT_FLOAT_EQ (rig.mix.delaySend.load(), 0.25f);
        EXPECT_TRUE (sameValue (rig.engine.modDepth.load(), c.modDepth));
        EXPECT_FALSE (p.delaySendButton.getToggleState());
    }
}

// 124.5 is exactly halfway between two pitch steps and takes the lower index, while 124.6 takes
// the upper one. A value below the table's first entry maps to index 0.
TEST_F (SirenPanelTest, NearestStepTakesTheLowerEntryOnATie)
{
    EXPECT_EQ (SirenPanel::nearestStep (SirenPanel::pitchSteps, 124.5), 2);
    EXPECT_EQ (SirenPanel::nearestStep (SirenPanel::pitchSteps, 124.6), 3);
    EXPECT_EQ (SirenPanel::nearestStep (SirenPanel::modRateSteps, 0.35), 0);
    EXPECT_EQ (SirenPanel::nearestStep (SirenPanel::modRateSteps, 1.25), 3);
    EXPECT_EQ (SirenPanel::nearestStep (SirenPanel::modRateSteps, -5.0), 0);
}

TEST_F (SirenPanelTest, StepArrowsWrapThroughThePrograms)
{
    // The table has 27 programs, indices 0 to 26, and the arrows wrap at both ends.
    const auto& table = FactorySirenProgram::table();

    const struct { int from; bool next; int to; const char* name; } cases[] {
        { 26, true, 0, "CLASSIC WAIL" }, { 0, false, 26, "PURE TONE MID" },
        { 0, true, 1, "BELLS ONE" }, { 5, false, 4, "SIREN ALARM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenPanelRig rig;
        auto& p = *rig.panel;
        // Sets the starting program. onClick is then called directly, without a mouse event.
        p.applyFactoryProgram (c.from);

        (c.next ? p.nextButton : p.prevButton).onClick();

        EXPECT_EQ (p.programIndex, c.to);
        EXPECT_EQ (p.presetButton.getButtonText(), c.name);
        EXPECT_EQ (p.presetName, c.name);
        // The arrow must apply the program, not only rename it: the voice pitch and route match
        // the table entry.
        EXPECT_EQ (rig.engine.voice.pitch.load(), table[(size_t) c.to].pitch);
        EXPECT_EQ (rig.engine.voice.route.load(), table[(size_t) c.to].route);
    }
}

TEST_F (SirenPanelTest, AProgramWritesTheVoiceAndVolumeAndKeepsTheRest)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    auto& e = rig.engine;
    // Index 11 is the program named DIVE, as the label checks below confirm.
    const auto& program = FactorySirenProgram::table()[11]; // DIVE: a long fall

    e.decay = 4.2f;
    e.pitch = 440.0f;
    e.voice.drive = 1.0f;
    rig.mix.delaySend = 0.3f;
    e.setGate (true);
    // Set without notification, so the engine pitch stays at 440 and the knob's 9.0 can be checked
    // afterwards.
    p.pitchKnob->slider.setValue (9.0, juce::dontSendNotification);

    p.applyFactoryProgram (11);

    EXPECT_EQ (p.presetButton.getButtonText(), "DIVE");
    EXPECT_FLOAT_EQ (e.voice.pitch.load(), program.pitch);
    EXPECT_FLOAT_EQ (e.voice.depth.load(), program.depth);
    EXPECT_FLOAT_EQ (e.voice.rate.load(), program.rate);
    EXPECT_FLOAT_EQ (e.voice.charge.load(), program.charge);
    EXPECT_FLOAT_EQ (e.voice.fall.load(), program.fall);
    EXPECT_FLOAT_EQ (e.voice.pulseWidth.load(), program.pulseWidth);
    EXPECT_FLOAT_EQ (e.voice.tone.load(), program.tone);
    // Drive is expected at 4.0, a value the test does not read from the program record.
    EXPECT_FLOAT_EQ (e.voice.drive.load(), 4.0f);
    EXPECT_FLOAT_EQ (e.volume.load(), program.volume);

    // The long release stays, as do the stored settings, the gate, the sends and the holders.
    EXPECT_FLOAT_EQ (e.decay.load(), 4.2f);
    EXPECT_FLOAT_EQ (e.pitch.load(), 440.0f);
    EXPECT_TRUE (e.gate.load());
    EXPECT_FLOAT_EQ (rig.mix.delaySend.load(), 0.3f);
    EXPECT_EQ (p.pitchKnob->slider.getValue(), 9.0);

    // The engine-one panel shows the program.
    EXPECT_NEAR (p.drumlinPanel->knobs[DrumlinPanel::frequencyKnob]->slider.getValue(), program.pitch, 1.0e-3);
    EXPECT_TRUE (p.drumlinPanel->routeCells[program.route]->selected);

    // Indices outside the table change nothing.
    for (int index : { -1, 27, 1000 })
    {
        p.applyFactoryProgram (index);
        EXPECT_EQ (p.programIndex, 11);
        EXPECT_EQ (p.presetButton.getButtonText(), "DIVE");
    }
}

TEST_F (SirenPanelTest, PresetLabelShowsTheStoredName)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    p.applyFactoryProgram (3);
    p.presetButton.setButtonText ("SOMETHING ELSE");

    // Restores the label from the stored program index after it was overwritten.
    p.updatePresetLabel();
    EXPECT_EQ (p.presetButton.getButtonText(), "BELLS THREE");

    // A stored record is taken over as it stands (nothing applied); a long file name is shortened
    // on the screen only; an index outside the table means no record.
    const auto voicePitch = rig.engine.voice.pitch.load();
    // The screen column is what the button shows. A long name is cut to 14 characters followed by
    // "..". An empty or missing name shows PRESET. An index outside the table resets to index 0
    // with an empty name.
    const struct { int index; const char* name; int expectedIndex; const char* expectedName, *screen; } cases[] {
        { 11, "DIVE", 11, "DIVE", "DIVE" },
        { 5, "a very long preset file name", 5, "a very long preset file name", "a very long pr.." },
        { 7, "", 7, "", "PRESET" },
        { 27, "DIVE", 0, "", "PRESET" },
        { -1, "DIVE", 0, "", "PRESET" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        p.showStoredProgram (c.index, c.name);
        EXPECT_EQ (p.programIndex, c.expectedIndex);
        EXPECT_EQ (p.presetName, c.expectedName);
        EXPECT_EQ (p.presetButton.getButtonText(), c.screen);
        p.updatePresetLabel();
        EXPECT_EQ (p.presetButton.getButtonText(), c.screen);
        // showStoredProgram only records the name and index; the voice pitch must stay as it was.
        EXPECT_EQ (rig.engine.voice.pitch.load(), voicePitch);
    }
}

TEST_F (SirenPanelTest, ProgramsInitAndFilesReportTheirChange)
{
    SirenPanelRig rig;
    auto& p = *rig.panel;
    std::vector<std::pair<int, juce::String>> reports;
    // Records the index and name at each notification, so the vector lists exactly which calls
    // reported a change.
    p.onProgramChanged = [&] { reports.emplace_back (p.programIndex, p.presetName); };

    p.applyFactoryProgram (11);
    p.nextButton.onClick();
    p.resetToInit();
    p.applyFactoryProgram (40); // ignored, not reported
    p.showStoredProgram (4, "SIREN ALARM"); // taken over, not a change of the instance's own

    // The next arrow from 11 reports 12. resetToInit reports index 0 with an empty name.
    const std::vector<std::pair<int, juce::String>> expected { { 11, "DIVE" }, { 12, "DIP N RISE" }, { 0, "" } };
    EXPECT_EQ (reports, expected);
}

TEST_F (SirenPanelTest, FirstOpenWritesTheDefaultsOtherwiseTheEngineStands)
{
    for (bool firstOpen : { true, false })
    {
        SCOPED_TRACE (firstOpen ? "first open" : "sound already set");
        // Builds the panel without the rig so the engine can be set before construction. mix.delay
        // connects the delay to the mix state.
        SirenEngine engine;
        TapeDelay delay;
        MixState mix;
        mix.delay = &delay;

        engine.pitch = 440.0f;
        engine.modRate = 3.0f;
        engine.tone = 0.9f;
        engine.volume = 0.4f;
        engine.mode = 5;
        engine.lfoWave = 2;
        engine.tremRate = 4.0f;
        engine.voice.pitch = 500.0f;
        engine.voice.route = 0;
        engine.voice.drive = 2.0f;
        delay.enabled = false;

        // The third argument picks between writing the defaults and leaving the engine's sound as
        // it stands.
        SirenPanel panel (&engine, &mix, firstOpen);

        if (firstOpen)
        {
            // A rig helper checks the default sound written on first open.
            expectFirstOpenSound (engine, delay);
            EXPECT_EQ (panel.presetButton.getButtonText(), "CLASSIC WAIL");
        }
        else
        {
            EXPECT_FLOAT_EQ (engine.pitch.load(), 440.0f);
            EXPECT_FLOAT_EQ (engine.modRate.load(), 3.0f);
            EXPECT_FLOAT_EQ (engine.tone.load(), 0.9f);
            EXPECT_FLOAT_EQ (engine.volume.load(), 0.4f);
            EXPECT_EQ (engine.mode.load(), 5);
            EXPECT_EQ (engine.lfoWave.load(), 2);
            EXPECT_FLOAT_EQ (engine.tremRate.load(), 4.0f);
            EXPECT_FLOAT_EQ (engine.voice.pitch.load(), 500.0f);
            EXPECT_EQ (engine.voice.route.load(), 0);
            EXPECT_FLOAT_EQ (engine.voice.drive.load(), 2.0f);
            EXPECT_FALSE (delay.enabled.load());
            // The delay's on switch follows the disabled delay rather than a default.
            EXPECT_FALSE (panel.miniDelay->onButton.getToggleState());

            // The engine-one panel shows the restored voice.
            EXPECT_NEAR (panel.drumlinPanel->knobs[DrumlinPanel::frequencyKnob]->slider.getValue(), 500.0, 1.0e-3);
            EXPECT_TRUE (panel.drumlinPanel->routeCells[0]->selected);
        }

        // Both paths show the engine-one panel and leave the gate closed.
        EXPECT_TRUE (panel.drumlinPanel->isVisible());
        EXPECT_FALSE (engine.gate.load());
    }
}

TEST_F (SirenPanelTest, ClosingInTheMiddleOfAGestureLeavesNothingHeld)
{
    // Each row leaves a gesture in progress, destroys the panel, and checks what the engine and
    // delay are left holding.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        bool mouseTrigger, gateAfter;
        float feedbackAfter;
    } cases[] {
        { "spin held", { { "siren_spin", true } }, false, false, 0.31f },
        { "trigger held", { { "siren_trigger", true } }, false, false, 0.31f },
        { "trigger held with the mouse", {}, true, false, 0.31f },
        { "trigger held under a latched hold", { { "siren_hold", true }, { "siren_trigger", true } }, false, true, 0.31f },
        { "hold latched alone", { { "siren_hold", true } }, false, true, 0.31f },
        { "nothing held", { { "siren_trigger", true }, { "siren_trigger", false } }, false, false, 0.31f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SirenPanelRig rig;

        for (const auto& step : c.steps)
            rig.panel->setAction (step.id, step.pressed);

        if (c.mouseTrigger)
            rig.panel->mouseDown (onTrigger (*rig.panel));

        // Destroys the panel while the rig's engine and delay stay alive to be inspected.
        rig.panel.reset();

        // Only a latched HOLD keeps the gate open after the panel is gone; a held trigger, by key
        // or by mouse, is let go.
        EXPECT_EQ (rig.engine.gate.load(), c.gateAfter);
        EXPECT_FLOAT_EQ (rig.delay.feedback.load(), c.feedbackAfter);

        if (juce::String (c.name) == "spin held")
        {
            // A spin cut off by destruction is ended as a normal release would end it: 1.6 s ramp,
            // delay still enabled.
            EXPECT_FLOAT_EQ (rig.delay.feedbackRampSec.load(), 1.6f) << "glides back as on release";
            EXPECT_TRUE (rig.delay.enabled.load());
        }
    }
}
