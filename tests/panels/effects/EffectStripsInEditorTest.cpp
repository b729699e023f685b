/*
 * Tests the effect strips as the editor builds them over a real KlaxmoorAudioProcessor. Opening an
 * editor on a processor whose sound is not yet established switches the delay and spring reverb
 * on, loads ONE SPRING with an open filter, and marks the sound established. A restored session
 * already carries that mark, so the editor leaves its engines as restored. The delay and reverb
 * strips expand and collapse together, and the reverb's output filter either glides or steps
 * between processed blocks.
 */
#include "editor/KlaxmoorAudioProcessorEditor.h"
#include "panels/effects/StripTestSupport.h"
#include "processor/KlaxmoorAudioProcessor.h"

#include <gtest/gtest.h>
#include <memory>

// The strips as the editor builds them for a processor: what opening a window does to the sound.

namespace
{
    // Goes through the host parameter, converting the plain value to its 0 to 1 range, the same
    // way automation from a host arrives.
    void setParameter (KlaxmoorAudioProcessor& processor, const char* id, float plainValue)
    {
        auto* param = processor.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }
}

TEST (EffectStripsInEditor, AFirstSoundSwitchesTheEffectsOnWithOneSpringAndAnOpenFilter)
{
    KlaxmoorAudioProcessor processor;
    ASSERT_FALSE (processor.soundEstablished.load());
    // Values unlike ONE SPRING's, so the editor's changes show.
    processor.tapeDelay.enabled = false;
    processor.springReverb.enabled = false;
    processor.springReverb.outFiltEnabled = true;
    processor.springReverb.setRoomSize (0.1f);

    {
        // The editor lives only inside this block; the established flag must outlast it.
        KlaxmoorAudioProcessorEditor editor (processor);

        const auto& spring = processor.springReverb;
        EXPECT_TRUE (processor.tapeDelay.enabled.load());
        EXPECT_TRUE (spring.enabled.load());
        EXPECT_FALSE (spring.outFiltEnabled.load());
        EXPECT_FLOAT_EQ (spring.outFiltResonance.load(), 0.707f);
        EXPECT_FLOAT_EQ (spring.roomSize.load(), 0.7f);
        EXPECT_FLOAT_EQ (spring.damping.load(), 0.18f);
        EXPECT_FLOAT_EQ (spring.wetLevel.load(), 0.45f);
        EXPECT_FLOAT_EQ (spring.dispersion.load(), 0.83f);
        // Row 1 is ONE SPRING, with the filter off reading "OPEN".
        EXPECT_EQ (editor.reverbPanel->presetIndex, 1);
        EXPECT_EQ (editor.reverbPanel->filterReadout.getText(), "OPEN");
        EXPECT_TRUE (editor.delayPanel->onButton.getToggleState());
    }

    EXPECT_TRUE (processor.soundEstablished.load());
}

TEST (EffectStripsInEditor, ARestoredSessionSurvivesOpeningTheEditorTwice)
{
    juce::MemoryBlock state;
    {
        KlaxmoorAudioProcessor source;
        source.tapeDelay.enabled = false;
        // The stored host parameter has the last word on restore, so the decay goes through it.
        setParameter (source, "spDecay", 0.2f);
        ASSERT_NEAR (source.springReverb.roomSize.load(), 0.2f, 1.0e-6f);

        auto& spring = source.springReverb;
        spring.outFiltEnabled = true;
        spring.outFiltHighPass = false;
        spring.outFiltCutoff = 1030.0f;
        spring.outFiltCutoffTarget = 1030.0f;
        // The saved state carries the delay switched off, the decay through its parameter, and a
        // 1030 Hz low-pass.
        source.getStateInformation (state);
    }

    KlaxmoorAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Restoring a session counts as an established sound, so opening an editor must not apply ONE
    // SPRING.
    ASSERT_TRUE (processor.soundEstablished.load());
    const float dispersion = processor.springReverb.dispersion.load();
    ASSERT_NE (dispersion, 0.83f) << "the session's own, not ONE SPRING's";

    for (int opening = 1; opening <= 2; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        // Opened twice, each time with one timer tick, so the strips refresh from the engines as
        // they would while running.
        auto editor = std::make_unique<KlaxmoorAudioProcessorEditor> (processor);
        editor->timerCallback();

        const auto& spring = processor.springReverb;
        EXPECT_FALSE (processor.tapeDelay.enabled.load());
        EXPECT_NEAR (spring.roomSize.load(), 0.2f, 1.0e-6f);
        EXPECT_EQ (spring.dispersion.load(), dispersion);
        EXPECT_TRUE (spring.outFiltEnabled.load());
        EXPECT_FALSE (spring.outFiltHighPass.load());
        EXPECT_EQ (spring.outFiltCutoff.load(), 1030.0f);

        // The strips show the engines.
        EXPECT_FALSE (editor->delayPanel->onButton.getToggleState());
        EXPECT_FLOAT_EQ (editor->delayPanel->getAlpha(), 0.4f);
        EXPECT_NEAR (editor->reverbPanel->decayKnob->slider.getValue(), 0.2, 1.0e-6);
        // 1030 Hz low-pass reads as "1.0k LP"; index -1 means no built-in row is named.
        EXPECT_EQ (editor->reverbPanel->filterReadout.getText(), "1.0k LP");
        EXPECT_EQ (editor->reverbPanel->presetIndex, -1);
    }
}

TEST (EffectStripsInEditor, BothStripsExpandAndCollapseTogether)
{
    KlaxmoorAudioProcessor processor;
    KlaxmoorAudioProcessorEditor editor (processor);
    auto& delay = *editor.delayPanel;
    auto& reverb = *editor.reverbPanel;

    ASSERT_FALSE (delay.expanded);
    // Collapsed, the strips sit side by side 40 pixels high: delay from x 8, 752 wide, then reverb
    // from 762, 754 wide.
    EXPECT_EQ (delay.getBounds().withY (0), juce::Rectangle<int> (8, 0, 752, 40));
    EXPECT_EQ (reverb.getBounds().withY (0), juce::Rectangle<int> (762, 0, 754, 40));

    // A press near the right end of one strip's header expands both strips to 170 pixels and lays
    // out their knobs.
    StripTestSupport::pressAt (delay, { delay.getWidth() - 10, 15 });
    EXPECT_TRUE (reverb.expanded);
    EXPECT_EQ (delay.getHeight(), 170);
    EXPECT_EQ (reverb.getHeight(), 170);
    EXPECT_EQ (reverb.decayKnob->getBounds(), juce::Rectangle<int> (18, 64, 66, 98)) << "laid out expanded";

    StripTestSupport::pressAt (reverb, { reverb.getWidth() - 10, 10 });
    EXPECT_FALSE (delay.expanded);
    EXPECT_EQ (delay.getHeight(), 40);
    // A collapsed strip gives its knobs empty bounds.
    EXPECT_TRUE (delay.timeKnob->getBounds().isEmpty()) << "laid out collapsed";
}

// The output filter as the processor runs it: with STEP off a turn of the knob glides the running
// cutoff over a few blocks; with STEP on it jumps at the next block.
TEST (EffectStripsInEditor, AStepOffTurnGlidesTheRunningCutoffWhereAStepJumps)
{
    KlaxmoorAudioProcessor processor;
    // At 48 kHz with 32-sample blocks, one block is about 0.67 ms, so 41 blocks cover the whole
    // glide.
    processor.prepareToPlay (48000.0, 32);
    KlaxmoorAudioProcessorEditor editor (processor);
    auto& strip = *editor.reverbPanel;
    const auto& spring = processor.springReverb;

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    const auto block = [&] { buffer.clear(); processor.processBlock (buffer, midi); };

    // STEP starts on; this click turns it off so the knob moves continuously.
    StripTestSupport::click (strip.stepButton);   // STEP off
    StripTestSupport::turnKnob (*strip.filterKnob, -0.3);
    block();
    const float first = spring.cutoffNow;
    // A filter just coming on starts at its cutoff rather than gliding in from another value.
    EXPECT_NEAR (first, 2928.1f, 0.5f) << "coming on, the filter starts at its cutoff";

    StripTestSupport::turnKnob (*strip.filterKnob, -0.31);
    const float second = spring.outFiltCutoffTarget.load();
    EXPECT_LT (second, first - 100.0f) << "a hundredth of the travel moves the cutoff";

    block();
    EXPECT_LT (spring.cutoffNow, first - 1.0f) << "on its way";
    EXPECT_GT (spring.cutoffNow, second + 1.0f) << "but not there at once";

    // Forty more blocks bring the running cutoff to within 0.01 Hz of the target.
    for (int i = 0; i < 40; ++i)
        block();

    EXPECT_NEAR (spring.cutoffNow, second, 0.01f) << "arrived";

    // STEP on: the knob takes its detents and every point is reached at the next block.
    StripTestSupport::click (strip.stepButton);
    StripTestSupport::turnKnob (*strip.filterKnob, -0.5);
    block();
    EXPECT_EQ (spring.cutoffNow, 2200.0f);
    StripTestSupport::turnKnob (*strip.filterKnob, -0.75);
    block();
    EXPECT_EQ (spring.cutoffNow, 330.0f);
}
