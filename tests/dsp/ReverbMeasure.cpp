/*
 * Measures rendered audio for the reverb tests, working on raw float pointers with a count and
 * accumulating in double. Decay time is derived from the windowed dB levels; band power and
 * spectral centroid both read one mean power spectrum, built here from 50%-overlapping
 * Hann-windowed 4096-point frames. Onset and lag are found by direct scans with no windowing.
 */
#include "dsp/ReverbMeasure.h"

#include <juce_dsp/juce_dsp.h>
#include <cmath>

namespace ReverbMeasure
{
// Makes two passes: the first finds the peak magnitude, the second returns the first sample
// reaching fraction times that peak; with a peak of 0.8 and a fraction of 0.5, that is the first
// sample whose magnitude is at least 0.4.
int onset (const float* data, int count, float fraction)
{
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (data[i]));

    // An empty or all-zero signal has no onset.
    if (peak <= 0.0f)
        return -1;

    for (int i = 0; i < count; ++i)
        if (std::abs (data[i]) >= fraction * peak)
            return i;

    return -1;
}

// Uses non-overlapping windows and drops a trailing partial one. Each level is 10·log10 of the
// mean square, so a constant 0.5 gives 0.25, or about -6.02 dB.
std::vector<double> levelDb (const float* data, int count, int window)
{
    std::vector<double> levels;
    for (int start = 0; start + window <= count; start += window)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += (double) data[i] * data[i];

        levels.push_back (sum > 0.0 ? 10.0 * std::log10 (sum / window) : -400.0);
    }
    return levels;
}

double decayTime (const float* data, int count, double sampleRate)
{
    // 480 samples at 48 kHz.
    const int window = (int) (0.01 * sampleRate);
    const auto levels = levelDb (data, count, window);
    if (levels.empty())
        return 0.0;

    // max_element picks the first of equal maxima, and the fit only looks at windows from there
    // on.
    const auto loudest = (size_t) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));
    const double top = levels[loudest];

    // Least-squares line through the windows between -5 dB and -35 dB.
    double sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    int points = 0;
    for (size_t i = loudest; i < levels.size(); ++i)
    {
        // Windows still within 5 dB of the top are skipped wherever they occur; the first window
        // below -35 dB ends the fit.
        if (levels[i] > top - 5.0)
            continue;
        if (levels[i] < top - 35.0)
            break;

        // Time of the window's start, measured from the start of the data.
        const double t = (double) i * window / sampleRate;
        sumT += t;
        sumL += levels[i];
        sumTT += t * t;
        sumTL += t * levels[i];
        ++points;
    }

    // Fewer than two points give no line, and the result is 0.
    if (points < 2)
        return 0.0;

    // Ordinary least-squares slope in dB per second; a fall of 30 dB over 0.5 s gives -60 dB/s,
    // and the result is 60 / 60 = 1.0 s.
    const double slope = (points * sumTL - sumT * sumL) / (points * sumTT - sumT * sumT);
    // A flat or rising fit returns 1e9, a value far beyond any measured time.
    return slope < 0.0 ? -60.0 / slope : 1.0e9;
}

namespace
{
    constexpr int fftOrder = 12;
    constexpr int fftSize = 1 << fftOrder;

    /** Mean power spectrum (fftSize / 2 bins) over Hann-windowed frames. */
    std::vector<double> powerSpectrum (const float* data, int count)
    {
        juce::dsp::FFT fft (fftOrder);
        juce::dsp::WindowingFunction<float> hann ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
        // The frequency-only transform needs a buffer twice the FFT size and leaves its magnitudes
        // in the first half.
        std::vector<float> frame (2 * fftSize);
        std::vector<double> power (fftSize / 2, 0.0);
        int frames = 0;

        // Frames advance by half their length; a signal shorter than 4096 samples gives no frames
        // and an all-zero spectrum.
        for (int start = 0; start + fftSize <= count; start += fftSize / 2)
        {
            // Clearing drops what the previous transform left in the upper half.
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy (data + start, data + start + fftSize, frame.begin());
            hann.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
            fft.performFrequencyOnlyForwardTransform (frame.data());

            for (int k = 0; k < fftSize / 2; ++k)
                power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
            ++frames;
        }

        for (auto& p : power)
            p /= std::max (1, frames);
        return power;
    }
}

double bandPower (const float* data, int count, double sampleRate, double loHz, double hiHz)
{
    const auto power = powerSpectrum (data, count);
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        // Bin k sits at k·rate/4096, about 11.72 Hz per bin at 48 kHz; the range is half-open,
        // including loHz and excluding hiHz.
        const double hz = (double) k * sampleRate / fftSize;
        if (hz >= loHz && hz < hiHz)
            sum += power[k];
    }
    return sum;
}

double spectralCentroid (const float* data, int count, double sampleRate)
{
    const auto power = powerSpectrum (data, count);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        weighted += power[k] * (double) k * sampleRate / fftSize;
        total += power[k];
    }
    // A spectrum with no power has a centroid of 0.
    return total > 0.0 ? weighted / total : 0.0;
}

// Tries every lag from -maxLag to maxLag and scores it by the unnormalised dot product of a[i] and
// b[i + lag]; a positive result means b is later. Strict > keeps the most negative lag among ties,
// and the cost grows with count times maxLag.
int bestLag (const float* a, const float* b, int count, int maxLag)
{
    int best = 0;
    double bestScore = -1.0e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        // These bounds keep both i and i + lag inside 0 to count-1, so larger lags sum fewer
        // terms.
        for (int i = std::max (0, -lag); i < count && i + lag < count; ++i)
            score += (double) a[i] * b[i + lag];

        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double powerDb (double ratio)
{
    // Zero or negative ratios map to -400 dB, the same floor levelDb uses.
    return ratio > 0.0 ? 10.0 * std::log10 (ratio) : -400.0;
}
}
