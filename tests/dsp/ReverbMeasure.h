#pragma once

#include <vector>

/** Measurements of reverb renders: arrival, decay, spectrum and stereo lag, as a listener hears them. */
namespace ReverbMeasure
{
    /** First index whose magnitude reaches `fraction` of the signal's peak; -1 for silence. */
    int onset (const float* data, int count, float fraction);

    /** RMS level in dB over consecutive windows of `window` samples (-400 for silence). */
    std::vector<double> levelDb (const float* data, int count, int window);

    /**
        Reverberation time in seconds: the slope of the level (10 ms windows) fitted from 5 dB
        below the loudest window down to 35 dB below it (or the end), extrapolated to 60 dB.
    */
    double decayTime (const float* data, int count, double sampleRate);

    /** Mean power between loHz and hiHz from Hann-windowed 4096-point spectra. */
    double bandPower (const float* data, int count, double sampleRate, double loHz, double hiHz);

    /** Power-weighted mean frequency of the signal's spectrum. */
    double spectralCentroid (const float* data, int count, double sampleRate);

    /** The lag (b behind a, in samples, within ±maxLag) that best aligns b with a. */
    int bestLag (const float* a, const float* b, int count, int maxLag);

    /** dB of a power ratio. */
    double powerDb (double ratio);
}
