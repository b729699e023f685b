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

    /** Sets the room size and the tank decay it drives. */
    void setRoomSize (float v) noexcept { roomSize.store (v); tankDecay.store (juce::jlimit (0.0f, 1.0f, v)); }

    std::atomic<float> roomSize { 0.92f };
    std::atomic<float> tankDecay { 0.55f };
    std::atomic<float> wetLevel { 0.8f };

    juce::AudioBuffer<float> sendBuffer;
    std::atomic<bool> sendFilled { false };
    std::atomic<bool> enabled { true };
};
