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

    std::atomic<bool> enabled { true };
    std::atomic<bool> hold { false };
    std::atomic<float> feedbackRampSec { 0.05f };
};
