#include "dsp/MasterLimiter.h"
#include <algorithm>
#include <cmath>

namespace
{
    float finiteOrSilence (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    double usableRate (double rate) noexcept
    {
        return (rate > 0.0 && std::isfinite (rate)) ? rate : 44100.0;
    }
}

int MasterLimiter::lookaheadForSampleRate (double rate) noexcept
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return 8;

    return juce::jmax (8, (int) std::ceil (0.003 * rate));
}

float MasterLimiter::releaseCoefficientFor (float releaseMilliseconds, double rate) noexcept
{
    const float ms = juce::jlimit (minReleaseMs, maxReleaseMs, std::isfinite (releaseMilliseconds) ? releaseMilliseconds : 100.0f);
    return std::exp (-1.0f / (ms * (float) usableRate (rate) * 0.001f));
}

void MasterLimiter::prepare (double newSampleRate, int lookaheadSamples)
{
    const double rate = usableRate (newSampleRate);
    sampleRate.store (rate);
    lookahead = juce::jmax (1, lookaheadSamples);

    const auto size = (size_t) lookahead;
    delayLeft.assign (size, 0.0f);
    delayRight.assign (size, 0.0f);
    gainHistory.assign (size, 1.0f);
    dequeGains.assign (size + 1, 1.0f);
    dequeTimes.assign (size + 1, 0);

    reset();
    releaseCoef.store (releaseCoefficientFor (releaseMs.load(), rate));
}

void MasterLimiter::reset()
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    std::fill (gainHistory.begin(), gainHistory.end(), 1.0f);
    smoothedGain = 1.0f;
    writeIndex = 0;
    dequeHead = 0;
    dequeCount = 0;
    sampleCounter = 0;
    windowSum = 1.0;
    window = 1;
}

void MasterLimiter::process (float* left, float* right, int count) noexcept
{
    if (left == nullptr || count <= 0)
        return;

    const int L = lookahead;

    if (L < 1 || delayLeft.size() != (size_t) L || dequeGains.size() != (size_t) L + 1)
    {
        // Not prepared: nothing to limit with, but nothing unplayable passes either.
        for (int i = 0; i < count; ++i)
        {
            left[i] = finiteOrSilence (left[i]);
            if (right != nullptr)
                right[i] = finiteOrSilence (right[i]);
        }
        return;
    }

    const double rate = sampleRate.load (std::memory_order_relaxed);
    const bool limiting = enabled.load (std::memory_order_relaxed);

    const float rawCeiling = ceiling.load (std::memory_order_relaxed);
    const float limit = juce::jlimit (minCeiling, maxCeiling, std::isfinite (rawCeiling) ? rawCeiling : fallbackCeiling);

    const float rawAttack = attackMs.load (std::memory_order_relaxed);
    const float attack = juce::jlimit (minAttackMs, maxAttackMs, std::isfinite (rawAttack) ? rawAttack : 0.5f);

    float coef = releaseCoef.load (std::memory_order_relaxed);
    if (! (coef >= 0.0f && coef < 1.0f))
        coef = releaseCoefficientFor (releaseMs.load (std::memory_order_relaxed), rate);

    // A new attack time rebuilds the running sum from the stored history, so the gain does not jump.
    long w = std::lround (rate * 0.001 * attack);
    w = w < 1 ? 1 : juce::jmin (w, (long) L);

    if (w != window)
    {
        window = (int) w;
        windowSum = 0.0;
        for (int k = 1; k <= window; ++k)
            windowSum += gainHistory[(size_t) ((writeIndex - k + L) % L)];
    }

    const int slots = L + 1;
    const double inverseWindow = 1.0 / window;

    // Working copies: the channel pointers cannot alias them, so they stay in registers.
    float* const queueGains = dequeGains.data();
    std::int64_t* const queueTimes = dequeTimes.data();
    float* const history = gainHistory.data();
    float* const lineL = delayLeft.data();
    float* const lineR = delayRight.data();
    int head = dequeHead, queued = dequeCount, position = writeIndex;
    int oldest = position - window;   // the history entry leaving the moving average
    if (oldest < 0) oldest += L;
    std::int64_t counter = sampleCounter;
    float smoothed = smoothedGain;
    double sum = windowSum;

    for (int i = 0; i < count; ++i)
    {
        const float xL = finiteOrSilence (left[i]);
        const float xR = right != nullptr ? finiteOrSilence (right[i]) : xL;
        const float peak = juce::jmax (std::abs (xL), std::abs (xR));
        const float required = (limiting && peak > limit) ? limit / peak : 1.0f;

        // Minimum of the required gains of the last L incoming samples (monotonic queue).
        if (queued > 0 && queueTimes[head] <= counter - L)
        {
            if (++head == slots) head = 0;
            --queued;
        }

        int back = head + queued - 1;
        if (back >= slots) back -= slots;
        if (back < 0) back += slots;

        while (queued > 0 && queueGains[back] >= required)
        {
            --queued;
            if (--back < 0) back += slots;
        }

        const int slot = back + 1 == slots ? 0 : back + 1;
        queueGains[slot] = required;
        queueTimes[slot] = counter;
        ++queued;
        ++counter;

        const float minimum = queueGains[head];

        if (smoothed > minimum)
            smoothed = minimum;
        else
            smoothed = (1.0f - coef) * minimum + coef * smoothed;

        sum += smoothed - history[oldest];
        history[position] = smoothed;
        float gain = (float) juce::jlimit (0.0, 1.0, sum * inverseWindow);

        // The sample leaving the line entered L steps ago, just outside the window above, and the
        // running average lags a release by a step: never give it more than it needs itself.
        const float outL = lineL[position];
        const float outR = right != nullptr ? lineR[position] : outL;
        const float leavingPeak = juce::jmax (std::abs (outL), std::abs (outR));
        if (limiting && leavingPeak > limit)
            gain = juce::jmin (gain, limit / leavingPeak);

        left[i] = outL * gain;
        lineL[position] = xL;

        if (right != nullptr)
        {
            right[i] = outR * gain;
            lineR[position] = xR;
        }

        if (++position == L) position = 0;
        if (++oldest == L) oldest = 0;
    }

    dequeHead = head;
    dequeCount = queued;
    writeIndex = position;
    sampleCounter = counter;
    smoothedGain = smoothed;
    windowSum = sum;
}
