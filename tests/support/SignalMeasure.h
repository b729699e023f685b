#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** Measurements of rendered audio, the way a listener or a meter would take them. */
namespace SignalMeasure
{
    float peak (const float* data, int count);
    float rms (const float* data, int count);

    /** True when every sample of every channel is finite. */
    bool allFinite (const juce::AudioBuffer<float>& buffer);

    /** True when any sample is a subnormal number. */
    bool anySubnormal (const juce::AudioBuffer<float>& buffer);

    /** Fundamental frequency from the average period between rising zero crossings (interpolated). */
    double zeroCrossingFrequency (const float* data, int count, double sampleRate);

    /** Positions of rising zero crossings, interpolated to fractions of a sample. */
    std::vector<double> risingCrossings (const float* data, int count);

    /** Frequency over short windows: one estimate per `window` samples, from its crossings. */
    std::vector<double> frequencyTrack (const float* data, int count, double sampleRate, int window);

    /** Peak level over consecutive windows of `window` samples. */
    std::vector<float> peakEnvelope (const float* data, int count, int window);
}
