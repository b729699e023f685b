#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <string>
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

    /** Empty when both renders hold the same bits in every sample; otherwise where they first part
        (or how their shapes differ), for a failure message. */
    std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

    /** Fundamental frequency from the average period between rising zero crossings (interpolated). */
    double zeroCrossingFrequency (const float* data, int count, double sampleRate);

    /** Positions of rising zero crossings, interpolated to fractions of a sample. */
    std::vector<double> risingCrossings (const float* data, int count);

    /** Frequency over short windows: one estimate per `window` samples, from its crossings. */
    std::vector<double> frequencyTrack (const float* data, int count, double sampleRate, int window);

    /** Peak level over consecutive windows of `window` samples. */
    std::vector<float> peakEnvelope (const float* data, int count, int window);

    /** A frequency estimate at a moment of the signal. */
    struct FrequencyPoint
    {
        double seconds;
        double hz;
    };

    /** One estimate per period, each from the rising crossings `periods` periods apart and placed
        at their middle: fine enough to follow a sweep or a glide. Spanning a few periods evens out
        the sub-sample error of each crossing. */
    std::vector<FrequencyPoint> periodFrequencies (const float* data, int count, double sampleRate,
                                                   int periods = 1);

    /** Mean of the estimates that lie in [fromSeconds, toSeconds); 0 when none do. */
    double meanFrequency (const std::vector<FrequencyPoint>& track, double fromSeconds, double toSeconds);

    /** The track's value at `seconds`, interpolated between the neighbouring estimates; 0 outside it. */
    double frequencyAt (const std::vector<FrequencyPoint>& track, double seconds);

    /** Moments at which the track rises through `thresholdHz`, interpolated between estimates.
        After each one the track must fall below `rearmBelowHz` (when lower) before the next counts,
        so a wobble at the threshold is not taken for a new rise. */
    std::vector<double> upwardCrossingTimes (const std::vector<FrequencyPoint>& track, double thresholdHz,
                                             double rearmBelowHz = 0.0);

    /** Fraction of the samples that are above zero. */
    double positiveFraction (const float* data, int count);
}
