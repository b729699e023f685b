/*
 * Measures rendered audio for tests: levels (peak, RMS), sanity checks for non-finite or subnormal
 * samples, the first bitwise difference between two renders, and pitch estimates built on rising
 * zero crossings. risingCrossings feeds every pitch function: zeroCrossingFrequency averages the
 * period over all crossings, frequencyTrack and peakEnvelope measure consecutive whole windows,
 * and periodFrequencies yields time-stamped FrequencyPoint tracks that meanFrequency, frequencyAt
 * and upwardCrossingTimes read. No function keeps state between calls.
 */
#include "support/SignalMeasure.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SignalMeasure
{
float peak (const float* data, int count)
{
    // Starting at zero means an empty input (count zero or negative) reports a peak of 0; std::abs
    // lets negative excursions count.
    float p = 0.0f;
    for (int i = 0; i < count; ++i)
        p = std::max (p, std::abs (data[i]));
    return p;
}

float rms (const float* data, int count)
{
    // Guards the division below; the sum is kept in double so long buffers do not lose small
    // samples.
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

std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "shapes differ: " + std::to_string (a.getNumChannels()) + " x " + std::to_string (a.getNumSamples())
             + " against " + std::to_string (b.getNumChannels()) + " x " + std::to_string (b.getNumSamples());

    for (int c = 0; c < a.getNumChannels(); ++c)
    {
        const float* x = a.getReadPointer (c);
        const float* y = b.getReadPointer (c);

        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (x + i, y + i, sizeof (float)) != 0)
            {
                char values[64];
                // Nine significant digits are enough to tell any two distinct floats apart in the
                // message.
                std::snprintf (values, sizeof (values), "%.9g against %.9g", (double) x[i], (double) y[i]);
                return "channel " + std::to_string (c) + " sample " + std::to_string (i) + ": " + values;
            }
    }

    return {};
}

std::vector<double> risingCrossings (const float* data, int count)
{
    std::vector<double> crossings;
    // Starts at 1 so each sample has a predecessor; a crossing needs a strictly negative sample
    // followed by one at or above zero, which also keeps the divisor below positive.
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

    // Counts whole periods between the first and last crossing: crossings at 0, 100, 200, 300 and
    // 400 at 48000 Hz give 48000 * 4 / 400 = 480 Hz. Fewer than two crossings yield 0.
    return sampleRate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

std::vector<double> frequencyTrack (const float* data, int count, double sampleRate, int window)
{
    std::vector<double> track;
    // Only whole windows are measured, so a trailing remainder shorter than window is ignored; a
    // window holding fewer than two crossings contributes 0.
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

std::vector<FrequencyPoint> periodFrequencies (const float* data, int count, double sampleRate, int periods)
{
    const auto crossings = risingCrossings (data, count);
    // A periods value below 1 is treated as 1.
    const auto span = (size_t) std::max (periods, 1);
    std::vector<FrequencyPoint> track;

    // Each point pairs crossings span apart: with span 2, crossings at 100 and 300 at 48000 Hz
    // give a point at 200 / 48000 s and 48000 * 2 / 200 = 480 Hz.
    for (size_t i = span; i < crossings.size(); ++i)
        track.push_back ({ 0.5 * (crossings[i - span] + crossings[i]) / sampleRate,
                           sampleRate * (double) span / (crossings[i] - crossings[i - span]) });
    return track;
}

double meanFrequency (const std::vector<FrequencyPoint>& track, double fromSeconds, double toSeconds)
{
    double sum = 0.0;
    int n = 0;

    for (const auto& point : track)
    {
        // Half-open range, so a point exactly at toSeconds belongs to the next range.
        if (point.seconds >= fromSeconds && point.seconds < toSeconds)
        {
            sum += point.hz;
            ++n;
        }
    }
    return n > 0 ? sum / n : 0.0;
}

double frequencyAt (const std::vector<FrequencyPoint>& track, double seconds)
{
    // Expects the track in time order; the first pair that brackets the moment wins, and a track
    // of fewer than two points gives 0.
    for (size_t i = 1; i < track.size(); ++i)
    {
        const auto& a = track[i - 1];
        const auto& b = track[i];

        // When both points share a time the left value is returned instead of dividing by zero.
        if (a.seconds <= seconds && seconds <= b.seconds)
            return b.seconds > a.seconds ? a.hz + (b.hz - a.hz) * (seconds - a.seconds) / (b.seconds - a.seconds)
                                         : a.hz;
    }
    return 0.0;
}

std::vector<double> upwardCrossingTimes (const std::vector<FrequencyPoint>& track, double thresholdHz,
                                         double rearmBelowHz)
{
    // A rearm level above the threshold is lowered to it, and zero or less means the track only
    // has to drop below the threshold itself. With 440 Hz and 400 Hz, a rise through 440, a dip to
    // 430 and a second rise record one time.
    const double rearm = rearmBelowHz > 0.0 ? std::min (rearmBelowHz, thresholdHz) : thresholdHz;
    std::vector<double> times;
    bool armed = true;

    for (size_t i = 1; i < track.size(); ++i)
    {
        const auto& a = track[i - 1];
        const auto& b = track[i];

        if (b.hz < rearm)
            armed = true;

        if (armed && a.hz < thresholdHz && b.hz >= thresholdHz)
        {
            // Both neighbours straddle the threshold here, so b.hz exceeds a.hz and the fraction
            // lies in (0, 1].
            times.push_back (a.seconds + (b.seconds - a.seconds) * (thresholdHz - a.hz) / (b.hz - a.hz));
            armed = false;
        }
    }
    return times;
}

double positiveFraction (const float* data, int count)
{
    if (count <= 0)
        return 0.0;

    int positive = 0;
    for (int i = 0; i < count; ++i)
        if (data[i] > 0.0f)
            ++positive;
    return (double) positive / count;
}
}
