#include "dsp/MasterLimiter.h"
#include "dsp/SilentSamples.h"
#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/Sse2Support.h"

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

    /** Instant attack down to the window minimum, exponential release up to it (recovery = 1 - coef). */
    float followMinimum (float smoothed, float minimum, float coef, float recovery) noexcept
    {
        return smoothed > minimum ? minimum : recovery * minimum + coef * smoothed;
    }

    /** How many of the `length` entries just before `end` equal `value`, counted back from `end`.
        Groups of eight are compared in a loop that vectorises; the first group that differs is
        walked one entry at a time. */
    int trailingEqual (const float* end, int length, float value) noexcept
    {
        constexpr int group = 8;
        int same = 0;

       #if VELTRANE_SSE2
        const __m128 wanted = _mm_set1_ps (value);

        for (; length - same >= group; same += group)
        {
            const float* const entries = end - same - group;
            const __m128 differ = _mm_or_ps (_mm_cmpneq_ps (_mm_loadu_ps (entries), wanted),
                                             _mm_cmpneq_ps (_mm_loadu_ps (entries + 4), wanted));
            if (_mm_movemask_ps (differ) != 0)
                break;
        }
       #else
        for (; length - same >= group; same += group)
        {
            const float* const entries = end - same - group;
            int differ = 0;
            for (int j = 0; j < group; ++j)
                differ |= entries[j] != value ? 1 : 0;

            if (differ != 0)
                break;
        }
       #endif

        while (same < length && end[-same - 1] == value)
            ++same;

        return same;
    }

    /** gains[i] = (float) jlimit (0.0, 1.0, sums[i] * inverseWindow), four at a time where SSE2 is there. */
    void averageGains (const double* sums, double inverseWindow, float* gains, int count) noexcept
    {
        int i = 0;

       #if VELTRANE_SSE2
        const __m128d scale = _mm_set1_pd (inverseWindow), zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0);

        // Below zero gives +0 and above one gives 1, as the limit does; anything else (a NaN
        // among them) passes as it is.
        const auto limited = [&] (__m128d x) noexcept
        {
            const __m128d above = _mm_cmplt_pd (one, x);
            const __m128d upper = _mm_or_pd (_mm_and_pd (above, one), _mm_andnot_pd (above, x));
            return _mm_andnot_pd (_mm_cmplt_pd (x, zero), upper);
        };

        for (; i + 4 <= count; i += 4)
        {
            const __m128 low = _mm_cvtpd_ps (limited (_mm_mul_pd (_mm_loadu_pd (sums + i), scale)));
            const __m128 high = _mm_cvtpd_ps (limited (_mm_mul_pd (_mm_loadu_pd (sums + i + 2), scale)));
            _mm_storeu_ps (gains + i, _mm_movelh_ps (low, high));
        }
       #endif

        for (; i < count; ++i)
            gains[i] = (float) juce::jlimit (0.0, 1.0, sums[i] * inverseWindow);
    }

    /** The input as it enters the line: silence where it is not finite. */
    float finiteSample (float x) noexcept
    {
        return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    }

    /** The gain that holds a peak under the limit: exactly 1 where it is within it. */
    float allowedGain (float limit, float peak) noexcept
    {
        return limit / (peak > limit ? peak : limit);
    }

    /** Moves a stereo run through the lines: what leaves them goes out with its gain (never more
        than it needs itself when limiting), and the input takes its place. The channels, lines and
        gains never overlap; saying so spares the loop the overlap tests it would make every call. */
    void passStereo (float* __restrict outL, float* __restrict outR, float* __restrict lineL, float* __restrict lineR,
                     const float* __restrict gain, int run, bool limiting, float limit) noexcept
    {
        for (int i = 0; i < run; ++i)
        {
            const float leftLeaving = lineL[i], rightLeaving = lineR[i];
            const float a = std::abs (leftLeaving), b = std::abs (rightLeaving);
            const float g = limiting ? std::min (gain[i], allowedGain (limit, a < b ? b : a)) : gain[i];
            lineL[i] = finiteSample (outL[i]);
            lineR[i] = finiteSample (outR[i]);
            outL[i] = leftLeaving * g;
            outR[i] = rightLeaving * g;
        }
    }

    /** Calls `visit (offset, position, length)` for each run of `count` samples along a ring of `size` from `from`. */
    template <typename Visit>
    void forRingRuns (int from, int count, int size, Visit&& visit)
    {
        for (int done = 0, position = from; done < count;)
        {
            const int run = std::min (count - done, size - position);
            visit (done, position, run);
            done += run;
            position = position + run == size ? 0 : position + run;
        }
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
    silentInputs = lookahead;
    steadyGains = lookahead;
}

bool MasterLimiter::atRest (const float* left, const float* right, int count, float coef) const noexcept
{
    const int L = lookahead;

    // With L = 1 the queue's only entry is dropped and re-added every sample; not worth a case.
    if (! skipWhenQuiet || L < 2 || silentInputs < L || steadyGains < window)
        return false;

    // The queue holds just the newest sample's unity gain, so a silent sample replaces it in place.
    if (dequeCount != 1 || dequeGains[(size_t) dequeHead] != 1.0f || dequeTimes[(size_t) dequeHead] != sampleCounter - 1)
        return false;

    // The smoothed gain has settled (a release can end just below 1, where its step rounds away),
    // and the running sum, which then gains exact zeros, gives a usable gain.
    if (followMinimum (smoothedGain, 1.0f, coef, 1.0f - coef) != smoothedGain || ! (windowSum >= 0.0))
        return false;

    return SilentSamples::check (left, count) && (right == nullptr || SilentSamples::check (right, count));
}

void MasterLimiter::passThrough (float* left, float* right, int count) noexcept
{
    // Every sample leaving the line is a zero (of either sign), which any gain in 0..1 leaves as
    // it is; the silent input takes its place in the line.
    const int L = lookahead;
    forRingRuns (writeIndex, count, L, [&] (int offset, int position, int run)
    {
        std::swap_ranges (left + offset, left + offset + run, delayLeft.data() + position);
        if (right != nullptr)
            std::swap_ranges (right + offset, right + offset + run, delayRight.data() + position);
    });

    forRingRuns (writeIndex, std::min (count, L), L, [this] (int, int position, int run)
    {
        std::fill_n (gainHistory.data() + position, run, smoothedGain);
    });

    sampleCounter += count;
    dequeTimes[(size_t) dequeHead] = sampleCounter - 1;
    writeIndex = (int) ((writeIndex + (std::int64_t) count) % L);
    silentInputs = std::min (L, silentInputs + count);
    steadyGains = std::min (L, steadyGains + count);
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
    // The rounding is a library call: it is made again only when the attack time or the rate moves.
    if (attack != roundedAttack || rate != roundedRate)
    {
        roundedAttack = attack;
        roundedRate = rate;
        roundedWindow = std::lround (rate * 0.001 * attack);
    }

    long w = roundedWindow;
    w = w < 1 ? 1 : juce::jmin (w, (long) L);

    if (w != window)
    {
        window = (int) w;
        windowSum = 0.0;
        for (int k = 1; k <= window; ++k)
            windowSum += gainHistory[(size_t) ((writeIndex - k + L) % L)];
    }

    if ((right == nullptr) != lastBlockMono)
    {
        lastBlockMono = right == nullptr;
        silentInputs = 0;
    }

    skipped = atRest (left, right, count, coef);

    if (skipped)
    {
        passThrough (left, right, count);
        return;
    }

    const int slots = L + 1;
    const double inverseWindow = 1.0 / window;

    // Working copies: the channel pointers cannot alias them, so they stay in registers.
    float* const queueGains = dequeGains.data();
    std::int64_t* const queueTimes = dequeTimes.data();
    float* const history = gainHistory.data();
    int head = dequeHead, queued = dequeCount, position = writeIndex;
    int oldest = position - window;   // the history entry leaving the moving average
    if (oldest < 0) oldest += L;
    std::int64_t counter = sampleCounter;
    float smoothed = smoothedGain;
    double sum = windowSum;
    const float smoothedBefore = smoothed;

    // Counted here rather than in the loop, which they would slow down: the last input that was
    // not a zero (a damaged one counts, though it enters the line as silence).
    int lastSound = count - 1;
    while (lastSound >= 0 && left[lastSound] == 0.0f && (right == nullptr || right[lastSound] == 0.0f))
        --lastSound;

    // Only the gain follower is a recursion from sample to sample. The gains each incoming sample
    // needs, and the delay line with the gain applied to what leaves it, are worked out on their
    // own, per chunk, in loops that vectorise; they are the same operations on the same values.
    // Where a sample is within the ceiling, limit / max (peak, limit) is exactly 1 and a gain of
    // at most 1 stays as it is under min (gain, 1), so no branch is needed.
    const float recovery = 1.0f - coef;

    constexpr int chunk = 256;
    float required[chunk], gains[chunk];
    double sums[chunk];

    const auto sanitise = [] (float x) noexcept { return finiteSample (x); };
    const auto allowed = [limit] (float peak) noexcept { return allowedGain (limit, peak); };

    for (int done = 0; done < count; done += chunk)
    {
        const int n = std::min (chunk, count - done);
        float* const chunkLeft = left + done;
        float* const chunkRight = right != nullptr ? right + done : nullptr;

        // The input enters the line as silence where it is not finite (below, as it enters).
        if (chunkRight != nullptr)
        {
            for (int i = 0; i < n; ++i)
            {
                const float a = std::abs (sanitise (chunkLeft[i])), b = std::abs (sanitise (chunkRight[i]));
                required[i] = limiting ? allowed (a < b ? b : a) : 1.0f;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                required[i] = limiting ? allowed (std::abs (sanitise (chunkLeft[i]))) : 1.0f;
        }

        // In runs along which neither the newest nor the oldest history position wraps.
        for (int i = 0; i < n;)
        {
            const int runEnd = i + std::min ({ n - i, L - position, L - oldest });
            for (; i < runEnd; ++i, ++position, ++oldest)
            {
                const float need = required[i];

                // Minimum of the required gains of the last L incoming samples (monotonic queue).
                // Its one entry is always the previous sample's, which with L >= 2 is still in the
                // window: a gain that needs no less takes its place, which is what the steps below
                // come to, without them.
                if (queued == 1 && L >= 2 && queueGains[head] >= need)
                {
                    queueGains[head] = need;
                    queueTimes[head] = counter;
                }
                else
                {
                    if (queued > 0 && queueTimes[head] <= counter - L)
                    {
                        if (++head == slots) head = 0;
                        --queued;
                    }

                    int back = head + queued - 1;
                    if (back >= slots) back -= slots;
                    if (back < 0) back += slots;

                    while (queued > 0 && queueGains[back] >= need)
                    {
                        --queued;
                        if (--back < 0) back += slots;
                    }

                    const int slot = back + 1 == slots ? 0 : back + 1;
                    queueGains[slot] = need;
                    queueTimes[slot] = counter;
                    ++queued;
                }

                ++counter;

                const float minimum = queueGains[head];

                smoothed = followMinimum (smoothed, minimum, coef, recovery);

                sum += smoothed - history[oldest];
                history[position] = smoothed;
                sums[i] = sum;
            }

            if (position == L) position = 0;
            if (oldest == L) oldest = 0;
        }

        // The average of each running sum, kept within 0..1, apart from the recursion above.
        averageGains (sums, inverseWindow, gains, n);

        // The sample leaving the line entered L steps ago, just outside the window above, and the
        // running average lags a release by a step: never give it more than it needs itself.
        forRingRuns (writeIndex, n, L, [&] (int offset, int at, int run)
        {
            float* const outL = chunkLeft + offset;
            float* const lineL = delayLeft.data() + at;
            const float* const gain = gains + offset;

            if (chunkRight != nullptr)
            {
                passStereo (outL, chunkRight + offset, lineL, delayRight.data() + at, gain, run, limiting, limit);
            }
            else
            {
                for (int i = 0; i < run; ++i)
                {
                    const float leaving = lineL[i];
                    const float g = limiting ? std::min (gain[i], allowed (std::abs (leaving))) : gain[i];
                    lineL[i] = sanitise (outL[i]);
                    outL[i] = leaving * g;
                }
            }
        });

        writeIndex = position;
    }

    dequeHead = head;
    dequeCount = queued;
    writeIndex = position;
    sampleCounter = counter;
    smoothedGain = smoothed;
    windowSum = sum;
    silentInputs = std::min (L, lastSound >= 0 ? count - 1 - lastSound : silentInputs + count);

    // The newest gains that equal the last one, looking back no further than this block and L:
    // the part of the history before the write position, then the part wrapped to its end.
    const int reach = std::min (count, L);
    int same = trailingEqual (history + position, std::min (reach, position), smoothed);
    if (same == position && reach > position)
        same += trailingEqual (history + L, reach - position, smoothed);

    if (same < reach)
        steadyGains = same;
    else if (count >= L)
        steadyGains = L;
    else
        steadyGains = smoothedBefore == smoothed ? std::min (L, steadyGains + count) : count;
}
