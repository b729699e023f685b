#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>

/**
    Look-ahead peak limiter at the end of the audio path. The signal is delayed by `lookahead`
    samples; the processor reports that delay as the plug-in's latency.
*/
class MasterLimiter
{
public:
    MasterLimiter() = default;

    /** Sizes the buffers for a look-ahead of L samples at the given rate, then resets. */
    void prepare (double newSampleRate, int lookaheadSamples);
    void reset();

    /** Limits `count` samples in place; `right` may be null for a mono bus. */
    void process (float* left, float* right, int count) noexcept;

    /** The look-ahead used at a sample rate: max(8, ceil(0.003 * rate)). */
    static int lookaheadForSampleRate (double rate) noexcept;

    std::atomic<float> ceiling { 0.977f };
    std::atomic<bool> enabled { true };
    std::atomic<float> attackMs { 0.5f };
    std::atomic<float> releaseMs { 100.0f };
    std::atomic<float> releaseCoef { 0.999f };
    double sampleRate = 44100.0;
    int lookahead = 0;
    int writeIndex = 0;

    std::vector<float> delayLeft, delayRight;
};
