#pragma once

#include <juce_dsp/juce_dsp.h>
#include <atomic>

/**
    The stereo spring reverb. The processor writes the block's send into `sendBuffer` and raises
    `sendFilled`; `process` consumes it and adds the wet signal into the block in place.
*/
class SpringReverb
{
public:
    SpringReverb() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Excites the springs with a burst; strength 0..1. Safe from any thread. */
    void crash (float strength) noexcept;

    juce::AudioBuffer<float> sendBuffer;
    std::atomic<bool> sendFilled { false };
    std::atomic<bool> enabled { true };
};
