#pragma once

#include <juce_dsp/juce_dsp.h>
#include <atomic>

/**
    The stereo tape echo. Senders add into the input ring; `process` adds the wet echo into the
    block in place.
*/
class TapeDelay
{
public:
    TapeDelay() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** Audio thread: adds `gain` times the block (stereo or mono) into the input ring. */
    void addToInput (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept;

    /** Audio thread: adds the echo into `block`. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    juce::AudioBuffer<float> tape, input;
    int writeIndex = 0;
    int length = 1;
    double sampleRate = 44100.0;

    /** After `delayMs` changes: recomputes the delay in samples. */
    void updateDelaySamples() noexcept {}

    /** Sets the feedback amount (clamped to 0..1.15) with a 50 ms glide. */
    void setFeedback (float x) noexcept { feedback.store (juce::jlimit (0.0f, 1.15f, x)); feedbackRampSec.store (0.05f); }

    std::atomic<float> delayMs { 375.0f };
    std::atomic<float> feedback { 0.31f };
    std::atomic<float> mix { 1.0f };
    std::atomic<bool> enabled { true };
    std::atomic<bool> hold { false };
    std::atomic<float> feedbackRampSec { 0.05f };
};
