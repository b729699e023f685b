#include "support/SignalMeasure.h"
#include <cmath>

namespace SignalMeasure
{
float peak (const float* data, int count)
{
    float p = 0.0f;
    for (int i = 0; i < count; ++i)
        p = std::max (p, std::abs (data[i]));
    return p;
}

float rms (const float* data, int count)
{
    if (count <= 0)
        return 0.0f;

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) data[i] * data[i];
    return (float) std::sqrt (sum / count);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

bool anySubnormal (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::fpclassify (buffer.getSample (c, i)) == FP_SUBNORMAL)
                return true;
    return false;
}

std::vector<double> risingCrossings (const float* data, int count)
{
    std::vector<double> crossings;
    for (int i = 1; i < count; ++i)
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
            crossings.push_back ((i - 1) + (double) -data[i - 1] / ((double) data[i] - data[i - 1]));
    return crossings;
}

double zeroCrossingFrequency (const float* data, int count, double sampleRate)
{
    const auto crossings = risingCrossings (data, count);
    if (crossings.size() < 2)
        return 0.0;

    return sampleRate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

std::vector<double> frequencyTrack (const float* data, int count, double sampleRate, int window)
{
    std::vector<double> track;
    for (int start = 0; start + window <= count; start += window)
        track.push_back (zeroCrossingFrequency (data + start, window, sampleRate));
    return track;
}

std::vector<float> peakEnvelope (const float* data, int count, int window)
{
    std::vector<float> envelope;
    for (int start = 0; start + window <= count; start += window)
        envelope.push_back (peak (data + start, window));
    return envelope;
}
}
