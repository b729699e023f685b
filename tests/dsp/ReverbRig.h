#pragma once

#include "dsp/SpringReverb.h"

#include <functional>
#include <vector>

/**
    Drives a `SpringReverb` the way the processor does: block by block, filling the send buffer
    (and raising `sendFilled`) only for blocks that carry signal, then letting the reverb add its
    wet signal into a cleared output block.
*/
class ReverbRig
{
public:
    ReverbRig (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2);

    /** Renders `numSamples` with `send` (mono, both send channels) as input; missing samples are silence. */
    juce::AudioBuffer<float> render (const std::vector<float>& send, int numSamples);

    /** Renders silence. */
    juce::AudioBuffer<float> renderSilence (int numSamples) { return render ({}, numSamples); }

    /** Called before each block with the block's start position (for setting changes mid-render). */
    std::function<void (juce::int64)> beforeBlock;

    SpringReverb reverb;
    const double sampleRate;
    const int blockSize;
    const int numChannels;
    juce::int64 position = 0;
};
