/*
 * Drives the editor as a user would, through knob turns, route cell clicks, the master strip's
 * level callback and the pad bank's save menu, then checks what reaches the processor: its slot
 * bank, its siren engine's atomics and its saved state. A save writes one slot and leaves the
 * others as they were. Holding a slot pad recalls that slot's sound and opens the gate, and
 * letting go closes the gate while the recalled sound stays. An offline render at 48 kHz in
 * 512-sample blocks measures pitch and release level from the audio itself, and the last test
 * carries a slot through closing the editor and restoring the session.
 */
#include "editor/EditorRig.h"
#include "processor/FactorySirenProgram.h"
#include "support/OfflineRender.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    // Rounds to the nearest sample, so 0.25 s is 12000 samples and 0.4 s is 19200.
    int samplesFor (double seconds) { return (int) std::lround (seconds * sampleRate); }

    float peakBetween (const juce::AudioBuffer<float>& audio, double from, double to)
    {
        const int start = samplesFor (from);
        // Reads channel 0 only; from 0.4 to 0.5 s this starts at sample 19200 and covers 4800
        // samples.
        return SignalMeasure::peak (audio.getReadPointer (0) + start, samplesFor (to) - start);
    }

    // The engine-one panel's controls, as a user sets them.
    void turn (KlaxmoorAudioProcessorEditor& editor, DrumlinPanel::KnobIndex knob, double value)
    {
        editor.sirenPanel->drumlinPanel->knobs[knob]->slider.setValue (value, juce::sendNotificationSync);
    }

    void chooseSweep (KlaxmoorAudioProcessorEditor& editor, int route)
    {
        editor.sirenPanel->drumlinPanel->routeCells[route]->onClick();
    }

    // A steady 500 Hz tone with a two-second release, LEVEL at 0.4 and nothing sent to the effects,
    // saved from S3's menu.
    void saveSteadyToneToS3 (KlaxmoorAudioProcessorEditor& editor)
    {
        auto& siren = *editor.sirenPanel;
        // Route cell 0 is chosen so the saved slot's tvRoute is 0, which expectSteadyTone checks.
        chooseSweep (editor, 0);
        turn (editor, DrumlinPanel::frequencyKnob, 500.0);
        turn (editor, DrumlinPanel::decayKnob, 2.0);
        editor.masterStrip->onSetLevel (0.4f);
        siren.delaySendKnob->slider.setValue (0.0, juce::sendNotificationSync);
        siren.reverbSendKnob->slider.setValue (0.0, juce::sendNotificationSync);

        // The tests read this save back from slot index 2, so S3 is the third of the four slots.
        editor.padBank->saveMenuChosen (PadBank::padS3, 1);
    }

    void expectSteadyTone (const SirenSlot& slot)
    {
        EXPECT_TRUE (slot.valid);
        EXPECT_EQ (slot.tvRoute, 0);
        EXPECT_FLOAT_EQ (slot.tvPitch, 500.0f);
        EXPECT_FLOAT_EQ (slot.decayTime, 2.0f);
        EXPECT_FLOAT_EQ (slot.volume, 0.4f);
        EXPECT_EQ (slot.delaySend, 0.0f);
        EXPECT_EQ (slot.reverbSend, 0.0f);
    }
}

TEST (SirenSlotsInEditor, ASaveFromThePadBankStoresThePanelsSlotInTheProcessor)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& bank = rig.processor.slotBank;
    ASSERT_FALSE (bank.isInUse());
    // Copied before the save so the three untouched slots can be compared with their defaults
    // afterwards.
    const auto defaults = editor.sirenPanel->slots;

    saveSteadyToneToS3 (editor);

    EXPECT_TRUE (bank.isInUse());
    // The processor's bank and the panel's own copy must agree on the saved slot.
    EXPECT_EQ (bank.getSlot (2), editor.sirenPanel->slots[2]);
    expectSteadyTone (bank.getSlot (2));
    EXPECT_EQ (editor.sirenPanel->assignedBadgeSlot, 2);
    EXPECT_TRUE (editor.padBank->isPadLit (PadBank::padS3)) << "the save flashes its pad";

    for (int other : { 0, 1, 3 })
        EXPECT_EQ (bank.getSlot (other), defaults[(size_t) other]) << "slot " << other;
}

TEST (SirenSlotsInEditor, AHeldSlotPadPlaysTheSavedSoundAndItsRelease)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& engine = rig.processor.sirenEngine;
    OfflineRender render (rig.processor, sampleRate, 512);
    saveSteadyToneToS3 (editor);

    // Another sound meanwhile: a sweep from 200 Hz, a short release, full level.
    chooseSweep (editor, 2);
    turn (editor, DrumlinPanel::frequencyKnob, 200.0);
    turn (editor, DrumlinPanel::decayKnob, 0.3);
    editor.masterStrip->onSetLevel (1.0f);

    editor.triggerPad (PadBank::padS3, true);
    EXPECT_TRUE (engine.gate.load());
    const auto held = render.render (samplesFor (0.5));
    const int tail = samplesFor (0.25);
    // `tail` is both the offset and the count, so only the last 0.25 s of the held half second is
    // measured, leaving out the start of the note.
    EXPECT_NEAR (SignalMeasure::zeroCrossingFrequency (held.getReadPointer (0) + tail, tail, sampleRate), 500.0, 3.0);
    const float heldPeak = peakBetween (held, 0.4, 0.5);
    // ASSERT rather than EXPECT, because the release checks below divide by this peak.
    ASSERT_GT (heldPeak, 0.05f);

    editor.triggerPad (PadBank::padS3, false);
    EXPECT_FALSE (engine.gate.load());
    EXPECT_FLOAT_EQ (engine.voice.pitch.load(), 500.0f) << "the recalled sound stays";
    EXPECT_EQ (engine.voice.route.load(), 0);
    EXPECT_FLOAT_EQ (engine.volume.load(), 0.4f);

    // The slot's two-second release: about half the level a second after letting go, then silence.
    const auto released = render.render (samplesFor (2.5));
    // The window 0.95 to 1.05 s sits one second into a two-second release, where the level should
    // be near half.
    EXPECT_NEAR (peakBetween (released, 0.95, 1.05) / heldPeak, 0.5f, 0.1f);
    // From 2.2 s on the release is over, so less than 1% of the held peak may remain.
    EXPECT_LT (peakBetween (released, 2.2, 2.5), heldPeak * 0.01f);
}

TEST (SirenSlotsInEditor, TheS2PadRecallsTheBellOpensTheGateAndReleasingKeepsIt)
{
    EditorRig rig;
    auto& editor = rig.open();
    auto& engine = rig.processor.sirenEngine;
    // S2 plays factory program 1; the name check catches a reordered table before the values are
    // compared.
    const auto& bells = FactorySirenProgram::table()[1];
    ASSERT_STREQ (bells.name, "BELLS ONE");

    editor.triggerPad (PadBank::padS2, true);
    EXPECT_TRUE (engine.gate.load());
    EXPECT_EQ (engine.voice.route.load(), bells.route);
    EXPECT_FLOAT_EQ (engine.voice.pitch.load(), bells.pitch);
    EXPECT_FLOAT_EQ (engine.voice.rate.load(), bells.rate);
    // The level of 0.62 and the delay send of 0.5 come from S2's default slot, not from the
    // program table.
    EXPECT_FLOAT_EQ (engine.volume.load(), 0.62f);
    EXPECT_FLOAT_EQ (rig.processor.mix.delaySend.load(), 0.5f);

    editor.triggerPad (PadBank::padS2, false);
    EXPECT_FALSE (engine.gate.load());
    EXPECT_EQ (engine.voice.route.load(), bells.route);
    EXPECT_FLOAT_EQ (engine.voice.pitch.load(), bells.pitch);
    EXPECT_FLOAT_EQ (engine.volume.load(), 0.62f);
    // Only a save marks the bank in use; recalling through a pad leaves it untouched.
    EXPECT_FALSE (rig.processor.slotBank.isInUse()) << "playing a slot stores nothing";
}

TEST (SirenSlotsInEditor, ASavedSlotOutlivesTheWindowAndTheSession)
{
    juce::MemoryBlock session;
    {
        EditorRig rig;
        saveSteadyToneToS3 (rig.open());
        // The editor is closed before saving, so the slot must be held by the processor and not
        // only by the panel.
        rig.close();
        session = rig.saveState();
    }

    EditorRig rig;
    // State is restored before the editor opens, so the new panel is built from the restored
    // slots.
    rig.processor.setStateInformation (session.getData(), (int) session.getSize());
    auto& editor = rig.open();
    expectSteadyTone (editor.sirenPanel->slots[2]);

    editor.triggerPad (PadBank::padS3, true);
    EXPECT_FLOAT_EQ (rig.processor.sirenEngine.voice.pitch.load(), 500.0f);
    // The two-second decay reaching the engine shows that the release travels with the slot as
    // well as the pitch.
    EXPECT_FLOAT_EQ (rig.processor.sirenEngine.decay.load(), 2.0f);
    editor.triggerPad (PadBank::padS3, false);
}
