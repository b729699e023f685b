/*
 * Tests the processor's learn registry. It checks the set of targets, with their display names and
 * toggle or momentary kind. It checks how each setter maps a value onto the engine, whether it
 * raises the dirty flag, and the ramp used when echo freeze ends. It also checks that a controller
 * learned from MIDI in an audio block then drives its target. After each rendered block the tests
 * call timerCallback before checking, so the learn and controller expectations hold only once that
 * call has run.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/OfflineRender.h"

#include <gtest/gtest.h>
#include <cmath>

TEST (ProcessorLearnTargets, AllTwentyFiveAreRegisteredWithTheirNamesAndBehaviour)
{
    struct Row { const char* key; const char* name; bool isToggle, isMomentary; };
    const Row rows[] {
        { "sirenVol", "Siren Level", false, false }, { "dlySend", "Delay Send", false, false },
        { "rvbSend", "Reverb Send", false, false }, { "dr1Pitch", "Frequency", false, false },
        { "dr1Speed", "Speed", false, false }, { "dr1Depth", "Depth", false, false },
        { "echoTime", "Echo Time", false, false }, { "echoFb", "Echo Feedback", false, false },
        { "echoWet", "Echo Wet", false, false }, { "spDecay", "Spring Decay", false, false },
        { "spMix", "Spring Mix", false, false }, { "gate", "Trigger", false, true },
        { "wailFast", "Wail Fast", false, true }, { "wailSlow", "Wail Slow", false, true },
        { "riseHold", "Rise", false, true }, { "diveHold", "Dive", false, true },
        { "crash", "Crash", false, true }, { "dr1Charge", "Charge", false, false },
        { "dr1Fall", "Fall", false, false }, { "dr1Shape", "Shape", false, false },
        { "dr1Tone", "Tone", false, false }, { "dr1Drive", "Drive", false, false },
        { "dr1Decay", "Decay", false, false }, { "inf", "Echo Freeze", true, false },
        { "mute", "Dry Mute", true, false },
    };

    KlaxmoorAudioProcessor processor;
    const auto targets = processor.learnRegistry.getTargets();
    // The row keys are all different. The counts match and every row is found, so the registry
    // holds exactly these 25 keys.
    EXPECT_EQ (targets.size(), std::size (rows));

    for (const auto& row : rows)
    {
        const auto found = targets.find (row.key);
        ASSERT_NE (found, targets.end()) << row.key;
        EXPECT_EQ (found->second.displayName, row.name);
        EXPECT_EQ (found->second.isToggle, row.isToggle) << row.key;
        EXPECT_EQ (found->second.isMomentary, row.isMomentary) << row.key;
        EXPECT_TRUE (found->second.setter && found->second.getter) << row.key;
    }
}

TEST (ProcessorLearnTargets, ValuesMapOntoTheEngineAndReadBack)
{
    struct Case
    {
        const char* key;
        float value;
        std::function<float (KlaxmoorAudioProcessor&)> engine;
        float expected;
        bool raisesDirtyFlag;
    };

    // Builds a reader for one atomic member of the siren's TransistorVoice from a pointer to
    // member, so each case can name the field it expects to change.
    const auto voice = [] (auto member) { return [member] (KlaxmoorAudioProcessor& p) { return (p.sirenEngine.voice.*member).load(); }; };
    using V = TransistorVoice;

    // Worked values from the cases: charge is 5 at 0 and 5·√2400 ≈ 244.9 at 0.5. Fall at 1.7 reads
    // 12000, the same as at 1.0. Tone gives 1000 at 0.25 and stops at 500 for -1.
    const Case cases[] {
        { "dr1Charge", 0.0f, voice (&V::charge), 5.0f, true },
        { "dr1Charge", 0.5f, voice (&V::charge), 5.0f * std::sqrt (2400.0f), true },
        { "dr1Fall", 1.0f, voice (&V::fall), 12000.0f, true },
        { "dr1Fall", 1.7f, voice (&V::fall), 12000.0f, true },     // the curve's input is clamped
        { "dr1Shape", 0.5f, voice (&V::pulseWidth), 0.08f + 0.445f, true },
        { "dr1Tone", 0.25f, voice (&V::tone), 1000.0f, true },
        { "dr1Tone", -1.0f, voice (&V::tone), 500.0f, true },
        { "dr1Drive", 0.5f, voice (&V::drive), 4.5f, true },
        { "dr1Decay", 1.0f, [] (KlaxmoorAudioProcessor& p) { return p.sirenEngine.decay.load(); }, 5.0f, true },
        { "dr1Decay", 0.0f, [] (KlaxmoorAudioProcessor& p) { return p.sirenEngine.decay.load(); }, 0.01f, true },
        { "mute", 0.9f, [] (KlaxmoorAudioProcessor& p) { return p.mix.dryMute.load() ? 1.0f : 0.0f; }, 1.0f, false },
        { "inf", 1.0f, [] (KlaxmoorAudioProcessor& p) { return p.tapeDelay.hold.load() ? 1.0f : 0.0f; }, 1.0f, false },
        { "sirenVol", 0.25f, [] (KlaxmoorAudioProcessor& p) { return p.sirenEngine.volume.load(); }, 0.25f, true },
        { "echoWet", 0.6f, [] (KlaxmoorAudioProcessor& p) { return p.tapeDelay.mix.load(); }, 0.6f, true },
        { "gate", 0.7f, [] (KlaxmoorAudioProcessor& p) { return p.parameters.getRawParameterValue ("gate")->load(); }, 1.0f, false },
        { "crash", 0.4f, [] (KlaxmoorAudioProcessor& p) { return p.parameters.getRawParameterValue ("crash")->load(); }, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " at " + juce::String (c.value));
        // Each case starts from a new processor with the dirty flag cleared, so the flag shows
        // only that one setter's effect.
        KlaxmoorAudioProcessor processor;
        const auto target = processor.learnRegistry.getTargets().at (c.key);
        processor.paramsDirtyFlag = 0;

        target.setter (c.value);

        // The tolerance is relative with a small absolute floor. For example, the charge case at
        // 0.5 allows about 0.0245, and the crash case that expects 0 allows 1e-6.
        EXPECT_NEAR (c.engine (processor), c.expected, 1.0e-4f * std::abs (c.expected) + 1.0e-6f);
        EXPECT_EQ (processor.paramsDirtyFlag.load() != 0, c.raisesDirtyFlag);

        // No row is both a toggle and momentary, so this equality holds only for continuous
        // targets. Read-back is checked only for those, and only for values inside 0..1.
        if (c.value >= 0.0f && c.value <= 1.0f && target.isToggle == target.isMomentary)
        {
            EXPECT_NEAR (target.getter(), c.value, 1.0e-5f) << "the getter reads the value back";
        }
    }
}

TEST (ProcessorLearnTargets, EchoFreezeEndsWithTheLongGlide)
{
    KlaxmoorAudioProcessor processor;
    const auto freeze = processor.learnRegistry.getTargets().at ("inf");

    // Setting 0 while nothing is frozen leaves the feedback ramp at its 0.05 s.
    freeze.setter (0.0f);
    EXPECT_FLOAT_EQ (processor.tapeDelay.feedbackRampSec.load(), 0.05f) << "ending no freeze changes no ramp";

    freeze.setter (1.0f);
    EXPECT_TRUE (processor.tapeDelay.hold.load());
    EXPECT_FLOAT_EQ (processor.tapeDelay.feedbackRampSec.load(), 0.05f);
    EXPECT_EQ (freeze.getter(), 1.0f);

    // 0.2 ends the active freeze. Unlike the call at 0 above, ending a real freeze switches the
    // ramp to 2.2 s.
    freeze.setter (0.2f);
    EXPECT_FALSE (processor.tapeDelay.hold.load());
    EXPECT_FLOAT_EQ (processor.tapeDelay.feedbackRampSec.load(), 2.2f);
}

TEST (ProcessorLearnTargets, AControllerLearnedThroughTheAudioQueueDrivesItsTarget)
{
    KlaxmoorAudioProcessor processor;
    OfflineRender render (processor, 48000.0, 256);

    juce::String learnedKey;
    // Keeps only the key reported on learning and ignores the other two arguments.
    processor.learnRegistry.onLearned = [&] (const juce::String& key, int, int) { learnedKey = key; };
    processor.learnRegistry.arm ("dr1Tone");
    // CC 74 on channel 2 arrives while dr1Tone is armed. The mapping label below shows only the
    // controller number.
    render.addMidi (juce::MidiMessage::controllerEvent (2, 74, 90), 0);
    render.render (256);
    processor.timerCallback();

    EXPECT_EQ (learnedKey, "dr1Tone");
    EXPECT_EQ (processor.learnRegistry.mappingLabel ("dr1Tone"), "CC74");

    render.addMidi (juce::MidiMessage::controllerEvent (2, 74, 127), render.position);
    render.render (256);
    processor.timerCallback();
    // Controller value 127 drives tone to 8000 and value 0 drives it to 500, the same lower bound
    // the setter shows for -1.
    EXPECT_FLOAT_EQ (processor.sirenEngine.voice.tone.load(), 8000.0f);

    render.addMidi (juce::MidiMessage::controllerEvent (2, 74, 0), render.position);
    render.render (256);
    processor.timerCallback();
    EXPECT_FLOAT_EQ (processor.sirenEngine.voice.tone.load(), 500.0f);
}
