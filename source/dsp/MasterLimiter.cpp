#include "dsp/MasterLimiter.h"
#include <cmath>

int MasterLimiter::lookaheadForSampleRate (double rate) noexcept
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return 8;

    return juce::jmax (8, (int) std::ceil (0.003 * rate));
}

void MasterLimiter::prepare (double newSampleRate, int lookaheadSamples)
{
    sampleRate = newSampleRate;
    lookahead = juce::jmax (1, lookaheadSamples);
    delayLeft.assign ((size_t) lookahead, 0.0f);
    delayRight.assign ((size_t) lookahead, 0.0f);
    reset();
    releaseCoef.store ((float) std::exp (-1.0 / (releaseMs.load() * sampleRate * 0.001)));
}

void MasterLimiter::reset()
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    writeIndex = 0;
}

void MasterLimiter::process (float* left, float* right, int count) noexcept
{
    // Placeholder: pure look-ahead delay, so the reported latency already holds.
    if (lookahead < 1 || left == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        const float xL = left[i];
        left[i] = delayLeft[(size_t) writeIndex];
        delayLeft[(size_t) writeIndex] = xL;

        if (right != nullptr)
        {
            const float xR = right[i];
            right[i] = delayRight[(size_t) writeIndex];
            delayRight[(size_t) writeIndex] = xR;
        }

        writeIndex = (writeIndex + 1) % lookahead;
    }
}
