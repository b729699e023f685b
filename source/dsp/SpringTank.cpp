#include "dsp/SpringTank.h"
#include "dsp/SpringMath.h"

#include <algorithm>
#include <cmath>

#if VELTRANE_SSE2 && (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 #define VELTRANE_SPRING_AVX 1
 #define VELTRANE_AVX_FUNCTION __attribute__ ((target ("avx")))
 #define VELTRANE_AVX_INLINE __attribute__ ((target ("avx"), always_inline)) inline
#else
 #define VELTRANE_SPRING_AVX 0
#endif

using SpringMath::flushTiny;

void SpringTank::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;

    stages = std::clamp (requestedStages, 1, SpringLine::maxStages);
    sampleRate = newSampleRate;
    stageLength = (int) std::clamp (std::lround (sampleRate / (2.0 * stageSpacingHz)), 1L, (long) SpringLine::maxStageLength);

    double s = spread.load (std::memory_order_relaxed);
    s = std::isfinite (s) ? std::clamp (s, 0.0, 0.5) : 0.03;

    left.prepare (sampleRate, (1.0 - s) * nominalDelaySeconds, leftSeed);
    right.prepare (sampleRate, (1.0 + s) * nominalDelaySeconds, rightSeed);
    clearChains();

    leftToneCoef = rightToneCoef = (float) SpringMath::onePoleStep (5200.0, sampleRate);
    leftBassCoef = rightBassCoef = (float) SpringMath::onePoleStep (180.0, sampleRate);

    const auto setUp = [this] (juce::SmoothedValue<float>& smoother, const std::atomic<float>& control, float fallback)
    {
        smoother.reset ((int) std::floor (0.02 * sampleRate));
        smoother.setCurrentAndTargetValue (SpringMath::finiteClamp (control.load (std::memory_order_relaxed), 0.0f, 1.0f, fallback));
    };

    setUp (dwellSmoother, dwell, 0.25f);
    setUp (decaySmoother, tankDecay, 0.55f);
    setUp (dampingSmoother, tankDamping, 0.35f);
    setUp (dispersionSmoother, dispersionAmount, 0.62f);

    leftToneState = rightToneState = leftBassState = rightBassState = 0.0f;
    controls = {};
    runLimit = std::min ({ maxRun, left.longestRun(), right.longestRun() });

   #if VELTRANE_SPRING_AVX
    __builtin_cpu_init();
    wideVectorsAvailable = __builtin_cpu_supports ("avx");
   #endif
    quiet = false;
    prepared = true;
}

void SpringTank::reset() noexcept
{
    left.clear();
    right.clear();
    clearChains();
    leftToneState = rightToneState = leftBassState = rightBassState = 0.0f;
    quiet = false;
}

void SpringTank::clearChains() noexcept
{
    std::fill (std::begin (chainHistory), std::end (chainHistory), 0.0f);
    chainIndex = 0;
}

void SpringTank::startCrash (float amplitude) noexcept
{
    left.startCrash (amplitude);
    right.startCrash (amplitude);
}

void SpringTank::retargetSmoothers() noexcept
{
    const auto retarget = [] (juce::SmoothedValue<float>& smoother, const std::atomic<float>& control)
    {
        const float v = control.load (std::memory_order_relaxed);
        if (std::isfinite (v))
            smoother.setTargetValue (std::clamp (v, 0.0f, 1.0f));
    };

    retarget (dwellSmoother, dwell);
    retarget (decaySmoother, tankDecay);
    retarget (dampingSmoother, tankDamping);
    retarget (dispersionSmoother, dispersionAmount);
}

void SpringTank::advanceControls() noexcept
{
    auto& c = controls;

    if (const float v = dwellSmoother.getNextValue(); v != c.dwell)
    {
        c.dwell = v;
        c.drive = 1.0f + 19.0f * v;
        c.tanhOfDrive = std::tanh (c.drive);
    }

    if (const float v = decaySmoother.getNextValue(); v != c.decay)
    {
        c.decay = v;
        c.feedback = 0.55f + 0.42f * v;
    }

    if (const float v = dampingSmoother.getNextValue(); v != c.damping)
    {
        c.damping = v;
        c.toneStep = left.toneStep (2500.0f + 2500.0f * v);
    }

    if (const float v = dispersionSmoother.getNextValue(); v != c.dispersion)
    {
        c.dispersion = v;
        c.allpassCoef = 0.22f + 0.46f * v;
    }
}

float SpringTank::outputStage (float y, float& tone, float toneCoef, float& bass, float bassCoef) noexcept
{
    tone += (y - tone) * toneCoef;
    bass += (tone - bass) * bassCoef;
    return 0.75f * SpringMath::tanhApprox ((tone + 0.35f * bass) * 1.4f);
}

void SpringTank::processBySample (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    if (! prepared || input == nullptr || outLeft == nullptr || outRight == nullptr || count <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    retargetSmoothers();
    quiet = false;

    for (int i = 0; i < count; ++i)
    {
        advanceControls();
        const auto& c = controls;

        // A damaged sample would otherwise ring in the springs for ever.
        const float x = SpringMath::safeSample (input[i]);

        const float uL = chainSample (0, left.chainInput (x, c.drive, c.tanhOfDrive), c.allpassCoef);
        const float yL = left.takeChainOutput (uL, c.feedback, c.toneStep);
        const float uR = chainSample (1, right.chainInput (x, c.drive, c.tanhOfDrive), c.allpassCoef);
        const float yR = right.takeChainOutput (uR, c.feedback, c.toneStep);

        if (++chainIndex >= stageLength)
            chainIndex = 0;

        outLeft[i] = outputStage (yL, leftToneState, leftToneCoef, leftBassState, leftBassCoef);
        outRight[i] = outputStage (yR, rightToneState, rightToneCoef, rightBassState, rightBassCoef);
    }

    settleTinyStates();
}

void SpringTank::process (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    if (! prepared || input == nullptr || outLeft == nullptr || outRight == nullptr || count <= 0)
        return;

    if (quiet && skipSilentInput (input, outLeft, outRight, count))
        return;

   #if VELTRANE_SSE2
    const bool blockForm = runLimit > 0;
   #else
    const bool blockForm = false;
   #endif

    if (! blockForm)
    {
        processBySample (input, outLeft, outRight, count);
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    retargetSmoothers();

    quiet = false;

    for (int start = 0; start < count; start += runLimit)
        processRun (input + start, outLeft + start, outRight + start, std::min (runLimit, count - start));

    settleTinyStates();
}

void SpringTank::settleTinyStates() noexcept
{
    // Once per block rather than per sample, to keep the flush out of the recursions' critical path.
    left.hpState = flushTiny (left.hpState);
    right.hpState = flushTiny (right.hpState);
    leftToneState = flushTiny (leftToneState);
    rightToneState = flushTiny (rightToneState);
    leftBassState = flushTiny (leftBassState);
    rightBassState = flushTiny (rightBassState);

    if (! quiet)
        quiet = settleSpring (0) && settleSpring (1)
             && leftToneState == 0.0f && rightToneState == 0.0f && leftBassState == 0.0f && rightBassState == 0.0f;
}

float SpringTank::chainSample (int lane, float u, float coef) noexcept
{
    // Every stage's history at this sample's column; row s + 1 is stage s's output history and
    // stage s + 1's input history, read before it is overwritten.
    float* const column = chainHistory + chainColumn (chainIndex, lane);
    float xd = column[0];

    for (int s = 0; s < stages; ++s)
    {
        const float yd = column[(s + 1) * chainRowFloats];
        column[s * chainRowFloats] = u;
        u = coef * u + xd - coef * yd;
        xd = yd;
    }

    column[stages * chainRowFloats] = u;
    return u;
}

bool SpringTank::settleSpring (int lane) noexcept
{
    SpringLine& line = lane == 0 ? left : right;
    if (! line.statesSilent())
        return false;

    float largest = 0.0f;
    for (int s = 0; s <= stages; ++s)
        for (int column = 0; column < stageLength; ++column)
            largest = std::max (largest, std::abs (chainHistory[s * chainRowFloats + chainColumn (column, lane)]));

    if (! (largest < SpringMath::tinyState) || ! line.settleIfSilent())
        return false;

    for (int row = 0; row <= SpringLine::maxStages; ++row)
        for (int v = 0; v < chainRowFloats; v += 8)
            std::fill_n (chainHistory + row * chainRowFloats + v + 4 * lane, 4, 0.0f);

    return true;
}

bool SpringTank::skipSilentInput (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        if (SpringMath::safeSample (input[k]) != 0.0f)
            return false;

    if (! skipSilence (count))
        return false;

    std::fill (outLeft, outLeft + count, 0.0f);
    std::fill (outRight, outRight + count, 0.0f);
    return true;
}

bool SpringTank::skipSilence (int count) noexcept
{
    if (! skipWhenQuiet || ! prepared || ! quiet || left.crashActive() || right.crashActive() || count <= 0)
        return false;

    retargetSmoothers();
    advanceSilent (count);
    return true;
}

void SpringTank::advanceSilent (int count) noexcept
{
    // The controls glide on; their derived values are recomputed from the smoothers when needed.
    for (auto* smoother : { &dwellSmoother, &decaySmoother, &dampingSmoother, &dispersionSmoother })
        for (int i = 0; i < count && smoother->isSmoothing(); ++i)
            smoother->getNextValue();

   #if VELTRANE_SSE2
    // Both springs' wander noise and low-pass side by side, with the same operations as readRun.
    __m128i seed = _mm_setr_epi32 ((int) left.wanderSeed, (int) right.wanderSeed, 0, 0);
    __m128 wander = _mm_setr_ps (left.wanderState, right.wanderState, 0.0f, 0.0f);
    const __m128 wanderCoef = _mm_setr_ps (left.wanderCoef, right.wanderCoef, 0.0f, 0.0f);
    const __m128i low24 = _mm_set1_epi32 (0xFFFFFF);
    const __m128 noiseScale = _mm_set1_ps (8388607.5f), one = _mm_set1_ps (1.0f);

    for (int k = 0; k < count; ++k)
    {
        seed = _mm_xor_si128 (seed, _mm_slli_epi32 (seed, 13));
        seed = _mm_xor_si128 (seed, _mm_srli_epi32 (seed, 17));
        seed = _mm_xor_si128 (seed, _mm_slli_epi32 (seed, 5));
        const __m128 noise = _mm_sub_ps (_mm_div_ps (_mm_cvtepi32_ps (_mm_and_si128 (seed, low24)), noiseScale), one);
        wander = _mm_add_ps (wander, _mm_mul_ps (_mm_sub_ps (noise, wander), wanderCoef));
    }

    alignas (16) float wanders[4];
    _mm_store_ps (wanders, wander);
    left.wanderState = wanders[0];
    right.wanderState = wanders[1];
    left.wanderSeed = (std::uint32_t) _mm_cvtsi128_si32 (seed);
    right.wanderSeed = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (seed, 1));
   #else
    for (int k = 0; k < count; ++k)
    {
        left.nextDelay();
        right.nextDelay();
    }
   #endif

    left.advancePositions (count);
    right.advancePositions (count);
    chainIndex = (chainIndex + count % stageLength) % stageLength;
}

//==============================================================================
#if VELTRANE_SSE2
namespace
{
    constexpr int historyRow = SpringTank::chainRowFloats;

    /** Which columns a run's first or last row reaches: per column and per vector of four. */
    struct EdgeRow
    {
        enum Reach : std::int32_t { none, all, some };

        alignas (16) std::uint32_t bits[SpringLine::maxStageLength]; // all ones where the run reaches the column
        std::int32_t reach[SpringLine::maxStageLength / 4];          // of each vector's columns, padding aside

        /** The row reaches the columns from `begin` up to `end` of a stage `length` long. */
        void set (int begin, int end, int length) noexcept
        {
            for (int column = 0; column < SpringLine::maxStageLength; ++column)
                bits[column] = column >= begin && column < end ? 0xFFFFFFFFu : 0u;

            for (int v = 0; 4 * v < length; ++v)
            {
                const int from = 4 * v, to = std::min (4 * v + 4, length);
                const int reached = std::max (0, std::min (to, end) - std::max (from, begin));
                reach[v] = reached == 0 ? none : reached == to - from ? all : some;
            }
        }
    };

    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /**
        K consecutive all-pass stages over rows of one stage length L (padded to V vectors). Sample n
        depends only on sample n - L, i.e. the same column one row up, so a whole row is computed at
        once from the previous row, which stays in registers. One stage's output is the next one's
        input, so the previous row's output of stage j is both the y history of stage j and the x
        history of stage j + 1 (one history row, s0 + j + 1): a group of stages needs K + 1 held
        rows, and only the group's input is loaded and its output stored. The group's last history
        row is the next group's first, which still needs its old values: only the last group of the
        chain stores it. The first and last rows of a run are partial: their masks keep the
        history of the columns the run does not reach. What those columns compute is never read
        (it stays finite: each stage is a bounded sum), so it is not cleared.

        Rows and histories hold both springs side by side (four columns of the left spring, then
        the same four of the right): `lane0` is the first spring of the pass.
    */
    template <int V, int Lines, int K, bool PerSampleCoef>
    void runStageGroup (float* history, int s0, int lane0, float* rowData, int rows,
                        const __m128* firstMask, const __m128* lastMask, const float* coefs, __m128 constantCoef,
                        bool storeLast) noexcept
    {
        constexpr int rowLength = 8 * V;
        __m128 held[(size_t) Lines][(size_t) K + 1][(size_t) V];
        float* const historyAt = history + s0 * historyRow + 4 * lane0;

        for (int l = 0; l < Lines; ++l)
            for (int j = 0; j <= K; ++j)
                for (int v = 0; v < V; ++v)
                    held[l][j][v] = _mm_load_ps (historyAt + j * historyRow + 8 * v + 4 * l);

        const auto step = [&] (int row, const __m128* mask)
        {
            for (int v = 0; v < V; ++v)
            {
                const __m128 a = PerSampleCoef ? _mm_load_ps (coefs + row * 4 * V + 4 * v) : constantCoef;

                for (int l = 0; l < Lines; ++l)
                {
                    float* at = rowData + row * rowLength + 8 * v + 4 * (lane0 + l);
                    __m128 in = _mm_load_ps (at);

                    for (int j = 0; j < K; ++j)
                    {
                        __m128 out = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (a, in), held[l][j][v]), _mm_mul_ps (a, held[l][j + 1][v]));

                        held[l][j][v] = mask != nullptr ? select (mask[v], in, held[l][j][v]) : in;

                        in = out;
                    }

                    held[l][K][v] = mask != nullptr ? select (mask[v], in, held[l][K][v]) : in;
                    _mm_store_ps (at, in);
                }
            }
        };

        step (0, firstMask);
        for (int row = 1; row < rows - 1; ++row)
            step (row, nullptr);
        if (rows > 1)
            step (rows - 1, lastMask);

        for (int l = 0; l < Lines; ++l)
            for (int j = 0; j < (storeLast ? K + 1 : K); ++j)
                for (int v = 0; v < V; ++v)
                    _mm_store_ps (historyAt + j * historyRow + 8 * v + 4 * l, held[l][j][v]);
    }

    template <int V, int Lines, int K, bool PerSampleCoef>
    void runStages (float* history, int numStages, int lane0, float* rowData, int rows,
                    const __m128* firstMask, const __m128* lastMask, const float* coefs, float coef) noexcept
    {
        const __m128 constantCoef = _mm_set1_ps (coef);
        int s = 0;
        for (; s + K <= numStages; s += K)
            runStageGroup<V, Lines, K, PerSampleCoef> (history, s, lane0, rowData, rows, firstMask, lastMask, coefs, constantCoef, s + K == numStages);
        for (; s < numStages; ++s)
            runStageGroup<V, Lines, 1, PerSampleCoef> (history, s, lane0, rowData, rows, firstMask, lastMask, coefs, constantCoef, s + 1 == numStages);
    }

    template <int V, bool PerSampleCoef>
    void runBothLines (float* history, int numStages, float* rowData, int rows,
                       const __m128* firstMask, const __m128* lastMask, const float* coefs, float coef) noexcept
    {
        // Stages per pass and springs per pass so that the held rows ((K + 1) x V x springs) about
        // fill the 16 SSE registers; short rows take both springs in one pass for more independent
        // work. Chosen by measurement.
        constexpr int lines = V <= 2 ? 2 : 1;
        constexpr int K = V == 1 ? 5 : V == 2 ? 2 : V == 3 ? 4 : V == 4 ? 2 : 1;
        if constexpr (lines == 2)
        {
            runStages<V, 2, K, PerSampleCoef> (history, numStages, 0, rowData, rows, firstMask, lastMask, coefs, coef);
        }
        else
        {
            for (int l = 0; l < 2; ++l)
                runStages<V, 1, K, PerSampleCoef> (history, numStages, l, rowData, rows, firstMask, lastMask, coefs, coef);
        }
    }

    template <bool PerSampleCoef>
    void runBothLines (int vectorsPerRow, float* history, int numStages, float* rowData, int rows,
                       const __m128* firstMask, const __m128* lastMask, const float* coefs, float coef) noexcept
    {
        switch (vectorsPerRow)
        {
            case 1:  runBothLines<1, PerSampleCoef> (history, numStages, rowData, rows, firstMask, lastMask, coefs, coef); break;
            case 2:  runBothLines<2, PerSampleCoef> (history, numStages, rowData, rows, firstMask, lastMask, coefs, coef); break;
            case 3:  runBothLines<3, PerSampleCoef> (history, numStages, rowData, rows, firstMask, lastMask, coefs, coef); break;
            case 4:  runBothLines<4, PerSampleCoef> (history, numStages, rowData, rows, firstMask, lastMask, coefs, coef); break;
            case 5:  runBothLines<5, PerSampleCoef> (history, numStages, rowData, rows, firstMask, lastMask, coefs, coef); break;
            default: runBothLines<6, PerSampleCoef> (history, numStages, rowData, rows, firstMask, lastMask, coefs, coef); break;
        }
    }

   #if VELTRANE_SPRING_AVX
    /*
        The same stage groups with 256-bit registers: the low half holds a row vector of the left
        spring, the high half the same vector of the right one, as rows and histories lie in
        memory. The AVX encoding also spares the register copies that two-operand SSE needs. Same
        operations, same numbers.
    */

    /**
        Takes `a` where the mask is set, `b` elsewhere. The blend instruction is written out: GCC
        turns the blendv intrinsic into a sign test, which AVX without AVX2 can only do one element
        at a time.
    */
    VELTRANE_AVX_INLINE __m256 wideSelect (__m256 mask, __m256 a, __m256 b) noexcept
    {
        __m256 r;
        asm ("vblendvps %3, %1, %2, %0" : "=x" (r) : "x" (a), "x" (b), "x" (mask));
        return r;
    }

    /** One vector of a row through the group's K stages; `Select` keeps the history where `mask` is clear. */
    template <int V, int K, bool Select>
    VELTRANE_AVX_INLINE void wideVector (__m256 (&held)[(size_t) K + 1][(size_t) V], int v, float* at, __m256 a, __m256 mask) noexcept
    {
        __m256 in = _mm256_load_ps (at);

        for (int j = 0; j < K; ++j)
        {
            __m256 out = _mm256_sub_ps (_mm256_add_ps (_mm256_mul_ps (a, in), held[j][v]), _mm256_mul_ps (a, held[j + 1][v]));
            held[j][v] = Select ? wideSelect (mask, in, held[j][v]) : in;
            in = out;
        }

        held[K][v] = Select ? wideSelect (mask, in, held[K][v]) : in;
        _mm256_store_ps (at, in);
    }

    template <int V, int K, bool PerSampleCoef>
    VELTRANE_AVX_INLINE void wideRow (__m256 (&held)[(size_t) K + 1][(size_t) V], float* row,
                                      const float* coefs, __m256 constantCoef, const EdgeRow* edge) noexcept
    {
        for (int v = 0; v < V; ++v)
        {
            // Of a partial row, a vector the run does not reach is left alone (its history stays and
            // its output is never read), and one it fully reaches needs no select.
            const int reach = edge != nullptr ? edge->reach[v] : EdgeRow::all;
            if (reach == EdgeRow::none)
                continue;

            const __m256 a = PerSampleCoef ? _mm256_broadcast_ps (reinterpret_cast<const __m128*> (coefs + 4 * v)) : constantCoef;

            if (reach == EdgeRow::all)
                wideVector<V, K, false> (held, v, row + 8 * v, a, __m256 {});
            else
                wideVector<V, K, true> (held, v, row + 8 * v, a, _mm256_broadcast_ps (reinterpret_cast<const __m128*> (edge->bits + 4 * v)));
        }
    }

    template <int V, int K, bool PerSampleCoef>
    VELTRANE_AVX_FUNCTION void wideGroup (float* history, int s0, float* rowData, int rows, const EdgeRow* firstEdge, const EdgeRow* lastEdge,
                                          const float* coefs, float coef, bool storeLast) noexcept
    {
        constexpr int rowLength = 8 * V;
        __m256 held[(size_t) K + 1][(size_t) V];
        float* const historyAt = history + s0 * historyRow;

        for (int j = 0; j <= K; ++j)
            for (int v = 0; v < V; ++v)
                held[j][v] = _mm256_load_ps (historyAt + j * historyRow + 8 * v);

        const __m256 constantCoef = _mm256_set1_ps (coef);
        const auto coefsAt = [coefs] (int row) { return PerSampleCoef ? coefs + row * 4 * V : nullptr; };

        wideRow<V, K, PerSampleCoef> (held, rowData, coefsAt (0), constantCoef, firstEdge);
        for (int row = 1; row < rows - 1; ++row)
            wideRow<V, K, PerSampleCoef> (held, rowData + row * rowLength, coefsAt (row), constantCoef, nullptr);
        if (rows > 1)
            wideRow<V, K, PerSampleCoef> (held, rowData + (rows - 1) * rowLength, coefsAt (rows - 1), constantCoef, lastEdge);

        for (int j = 0; j < K; ++j)
            for (int v = 0; v < V; ++v)
                _mm256_store_ps (historyAt + j * historyRow + 8 * v, held[j][v]);

        if (storeLast)
            for (int v = 0; v < V; ++v)
                _mm256_store_ps (historyAt + K * historyRow + 8 * v, held[K][v]);
    }

    template <int V, int K, bool PerSampleCoef>
    VELTRANE_AVX_FUNCTION void wideStages (float* history, int numStages, float* rowData, int rows,
                                           const EdgeRow* firstEdge, const EdgeRow* lastEdge, const float* coefs, float coef) noexcept
    {
        int s = 0;
        for (; s + K <= numStages; s += K)
            wideGroup<V, K, PerSampleCoef> (history, s, rowData, rows, firstEdge, lastEdge, coefs, coef, s + K == numStages);
        for (; s < numStages; ++s)
            wideGroup<V, 1, PerSampleCoef> (history, s, rowData, rows, firstEdge, lastEdge, coefs, coef, s + 1 == numStages);
    }

    constexpr int shortRunRows = 8;

    template <bool PerSampleCoef>
    void runWide (int vectorsPerRow, float* history, int numStages, float* rowData, int rows,
                  const EdgeRow* firstEdge, const EdgeRow* lastEdge, const float* coefs, float coef) noexcept
    {
        // Stages per pass so that the held rows ((K + 1) x V) about fill the 16 AVX registers. A short
        // run (a few rows) pays more for the passes than for registers spilled: it takes more stages
        // per pass. Chosen by measurement.
        const bool fewRows = rows <= shortRunRows;
        switch (vectorsPerRow)
        {
            case 1:  wideStages<1, 8, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef); break;
            case 2:  wideStages<2, 5, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef); break;
            case 3:
                if (fewRows)
                    wideStages<3, 5, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef);
                else
                    wideStages<3, 3, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef);
                break;
            case 4:  wideStages<4, 2, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef); break;
            case 5:  wideStages<5, 1, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef); break;
            default: wideStages<6, 1, PerSampleCoef> (history, numStages, rowData, rows, firstEdge, lastEdge, coefs, coef); break;
        }
    }

    /** `SpringMath::tanhApprox` for eight values: the same operations, so the same numbers. */
    VELTRANE_AVX_INLINE __m256 wideTanh (__m256 x) noexcept
    {
        using namespace SpringMath::TanhApprox;
        const __m256 signMask = _mm256_set1_ps (-0.0f);
        const __m256 sign = _mm256_and_ps (x, signMask);
        const __m256 a = _mm256_andnot_ps (signMask, x);

        const __m256 t = _mm256_mul_ps (x, x);
        __m256 p = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (p5), t), _mm256_set1_ps (p4));
        p = _mm256_add_ps (_mm256_mul_ps (p, t), _mm256_set1_ps (p3));
        p = _mm256_add_ps (_mm256_mul_ps (p, t), _mm256_set1_ps (p2));
        p = _mm256_add_ps (_mm256_mul_ps (p, t), _mm256_set1_ps (p1));
        p = _mm256_add_ps (_mm256_mul_ps (p, t), _mm256_set1_ps (p0));
        const __m256 small = _mm256_mul_ps (x, p);

        const __m256 y = _mm256_mul_ps (_mm256_min_ps (a, _mm256_set1_ps (largeLimit)), _mm256_set1_ps (twoLog2e));
        const __m256i n = _mm256_cvttps_epi32 (_mm256_add_ps (y, _mm256_set1_ps (0.5f)));
        const __m256 f = _mm256_sub_ps (y, _mm256_cvtepi32_ps (n));
        __m256 q = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (e6), f), _mm256_set1_ps (e5));
        q = _mm256_add_ps (_mm256_mul_ps (q, f), _mm256_set1_ps (e4));
        q = _mm256_add_ps (_mm256_mul_ps (q, f), _mm256_set1_ps (e3));
        q = _mm256_add_ps (_mm256_mul_ps (q, f), _mm256_set1_ps (e2));
        q = _mm256_add_ps (_mm256_mul_ps (q, f), _mm256_set1_ps (e1));
        q = _mm256_add_ps (_mm256_mul_ps (q, f), _mm256_set1_ps (e0));

        // The exponent bits in two halves: AVX without AVX2 has no 256-bit integer arithmetic.
        const __m128i bias = _mm_set1_epi32 (127);
        const __m128i low = _mm_slli_epi32 (_mm_add_epi32 (_mm256_castsi256_si128 (n), bias), 23);
        const __m128i high = _mm_slli_epi32 (_mm_add_epi32 (_mm256_extractf128_si256 (n, 1), bias), 23);
        const __m256 scale = _mm256_castsi256_ps (_mm256_insertf128_si256 (_mm256_castsi128_si256 (low), high, 1));

        const __m256 one = _mm256_set1_ps (1.0f);
        const __m256 large = _mm256_or_ps (_mm256_sub_ps (one, _mm256_div_ps (_mm256_set1_ps (2.0f), _mm256_add_ps (_mm256_mul_ps (q, scale), one))), sign);

        const __m256 isSmall = _mm256_cmp_ps (a, _mm256_set1_ps (smallLimit), _CMP_LT_OS);
        return _mm256_or_ps (_mm256_and_ps (isSmall, small), _mm256_andnot_ps (isSmall, large));
    }

    /** Per-sample values for four samples, each twice: (v0 v0 v1 v1 v2 v2 v3 v3), as pairs are laid out. */
    VELTRANE_AVX_INLINE __m256 widePairs (const float* values) noexcept
    {
        const __m128 v = _mm_loadu_ps (values);
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_unpacklo_ps (v, v)), _mm_unpackhi_ps (v, v), 1);
    }

    /** The chains' input saturation four samples (both springs) at a time; returns the samples done. */
    VELTRANE_AVX_FUNCTION int saturateWide (float* pairs, const float* drive, const float* norm, int count) noexcept
    {
        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            float* at = pairs + 2 * k;
            _mm256_storeu_ps (at, _mm256_div_ps (wideTanh (_mm256_mul_ps (_mm256_loadu_ps (at), widePairs (drive + k))), widePairs (norm + k)));
        }
        return k;
    }

    /** The output stage's saturation four samples at a time; returns the samples done. */
    VELTRANE_AVX_FUNCTION int emitWide (const float* pairs, float* outLeft, float* outRight, int count) noexcept
    {
        const __m256 level = _mm256_set1_ps (0.75f);
        int k = 0;
        for (; k + 4 <= count; k += 4)
        {
            // Pairs (L0 R0 L1 R1 | L2 R2 L3 R3) become (L0 L1 L2 L3) and (R0 R1 R2 R3).
            const __m256 out = _mm256_mul_ps (level, wideTanh (_mm256_loadu_ps (pairs + 2 * k)));
            const __m128 low = _mm256_castps256_ps128 (out), high = _mm256_extractf128_ps (out, 1);
            _mm_storeu_ps (outLeft + k, _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (outRight + k, _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
        }
        return k;
    }
   #endif

    /** Where column `column` of the left spring sits in a paired row (the right one is 4 further). */
    constexpr int pairedColumn (int column) noexcept
    {
        return SpringTank::chainColumn (column, 0);
    }

    /**
        Lays a run of (left, right) pairs out in paired rows: sample k sits in column (first + k) mod L
        of row (first + k) / L. Columns of the first and last rows outside the run are zeroed.
        Whole groups of four columns move four pairs at a time.
    */
    void toPairedRows (const float* pairs, int count, float* rowData, int first, int length, int rowLength) noexcept
    {
        for (int column = 0; column < first; ++column)
            rowData[pairedColumn (column)] = rowData[pairedColumn (column) + 4] = 0.0f;

        int k = 0;
        for (int row = 0, column = first; k < count; ++row, column = 0)
        {
            float* dest = rowData + row * rowLength;
            const int end = column + std::min (length - column, count - k);

            for (int c = column; c < end; ++k)
            {
                if ((c & 3) == 0 && c + 4 <= end)
                {
                    const __m128 a = _mm_loadu_ps (pairs + 2 * k), b = _mm_loadu_ps (pairs + 2 * k + 4);
                    _mm_store_ps (dest + 2 * c, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
                    _mm_store_ps (dest + 2 * c + 4, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
                    c += 4;
                    k += 3;
                }
                else
                {
                    const int at = pairedColumn (c++);
                    dest[at] = pairs[2 * k];
                    dest[at + 4] = pairs[2 * k + 1];
                }
            }

            if (k == count)
                for (int c = end; c < length; ++c)
                    dest[pairedColumn (c)] = dest[pairedColumn (c) + 4] = 0.0f;
        }
    }

    void fromPairedRows (const float* rowData, int count, float* pairs, int first, int length, int rowLength) noexcept
    {
        int k = 0;
        for (int row = 0, column = first; k < count; ++row, column = 0)
        {
            const float* src = rowData + row * rowLength;
            const int end = column + std::min (length - column, count - k);

            for (int c = column; c < end; ++k)
            {
                if ((c & 3) == 0 && c + 4 <= end)
                {
                    const __m128 l = _mm_load_ps (src + 2 * c), r = _mm_load_ps (src + 2 * c + 4);
                    _mm_storeu_ps (pairs + 2 * k, _mm_unpacklo_ps (l, r));
                    _mm_storeu_ps (pairs + 2 * k + 4, _mm_unpackhi_ps (l, r));
                    c += 4;
                    k += 3;
                }
                else
                {
                    const int at = pairedColumn (c++);
                    pairs[2 * k] = src[at];
                    pairs[2 * k + 1] = src[at + 4];
                }
            }
        }
    }

    /** Lays a run of per-sample values out in rows of `rowLength`, as `toPairedRows` does for one spring. */
    void toRows (const float* run, int count, float* rowData, int first, int length, int rowLength) noexcept
    {
        std::fill (rowData, rowData + first, 0.0f);

        int k = 0;
        for (int row = 0, column = first; k < count; ++row, column = 0)
        {
            float* dest = rowData + row * rowLength;
            const int n = std::min (length - column, count - k);
            std::copy (run + k, run + k + n, dest + column);
            k += n;

            if (k == count)
                std::fill (dest + column + n, dest + length, 0.0f);
        }
    }

    inline __m128 loadPair (const float* p) noexcept
    {
        return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
    }

    inline void storePair (float* p, __m128 v) noexcept
    {
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (v));
    }

    inline float lane (__m128 v, int i) noexcept
    {
        alignas (16) float values[4];
        _mm_store_ps (values, v);
        return values[i];
    }
}
#endif

void SpringTank::runChains (int count, bool constantCoef) noexcept
{
   #if VELTRANE_SSE2
    const int length = stageLength;
    const int vectorsPerRow = (length + 3) / 4;
    const int first = chainIndex;
    const int end = first + count;
    const int rows = (end + length - 1) / length;
    const int lastEnd = end - (rows - 1) * length;

    EdgeRow edges[2];
    edges[0].set (first, rows > 1 ? length : lastEnd, length);
    edges[1].set (0, lastEnd, length);

    toPairedRows (chainInPairs, count, chainRows, first, length, 8 * vectorsPerRow);

    if (! constantCoef)
        toRows (runAllpassCoef, count, coefRows, first, length, 4 * vectorsPerRow);

    const float* coefs = constantCoef ? nullptr : coefRows;
    const float coef = runAllpassCoef[0];

   #if VELTRANE_SPRING_AVX
    if (wideVectorsAvailable && allowWideVectors)
    {
        if (constantCoef)
            runWide<false> (vectorsPerRow, chainHistory, stages, chainRows, rows, edges, edges + 1, coefs, coef);
        else
            runWide<true> (vectorsPerRow, chainHistory, stages, chainRows, rows, edges, edges + 1, coefs, coef);
    }
    else
   #endif
    {
        __m128 firstMask[6], lastMask[6];
        for (int v = 0; v < vectorsPerRow; ++v)
        {
            firstMask[v] = _mm_load_ps (reinterpret_cast<const float*> (edges[0].bits + 4 * v));
            lastMask[v] = _mm_load_ps (reinterpret_cast<const float*> (edges[1].bits + 4 * v));
        }

        if (constantCoef)
            runBothLines<false> (vectorsPerRow, chainHistory, stages, chainRows, rows, firstMask, lastMask, coefs, coef);
        else
            runBothLines<true> (vectorsPerRow, chainHistory, stages, chainRows, rows, firstMask, lastMask, coefs, coef);
    }

    fromPairedRows (chainRows, count, chainOutPairs, first, length, 8 * vectorsPerRow);
    chainIndex = end % length;
   #else
    juce::ignoreUnused (count, constantCoef);
   #endif
}

//==============================================================================
void SpringTank::processRun (const float* input, float* outLeft, float* outRight, int count) noexcept
{
   #if VELTRANE_SSE2
    const bool constantCoef = fillRunControls (input, count);
    readRun (count);
    feedRun (count);
    runChains (count, constantCoef);
    writeRun (count);
    emitRun (outLeft, outRight, count);
   #else
    juce::ignoreUnused (input, outLeft, outRight, count);
   #endif
}

bool SpringTank::fillRunControls (const float* input, int count) noexcept
{
    // A damaged sample would otherwise ring in the springs for ever.
    SpringMath::safeSamples (input, runInput, count);

    const bool moving = dwellSmoother.isSmoothing() || decaySmoother.isSmoothing()
                     || dampingSmoother.isSmoothing() || dispersionSmoother.isSmoothing();

    if (! moving)
    {
        advanceControls();
        const auto& c = controls;

        // Settled controls fill the run's values once; later runs find them in place.
        const bool inPlace = count <= steadyRun && runDrive[0] == c.drive && runTanhOfDrive[0] == c.tanhOfDrive
                          && runFeedback[0] == c.feedback && runToneStep[0] == c.toneStep && runAllpassCoef[0] == c.allpassCoef;
        if (! inPlace)
        {
            std::fill (runDrive, runDrive + count, c.drive);
            std::fill (runTanhOfDrive, runTanhOfDrive + count, c.tanhOfDrive);
            std::fill (runFeedback, runFeedback + count, c.feedback);
            std::fill (runToneStep, runToneStep + count, c.toneStep);
            std::fill (runAllpassCoef, runAllpassCoef + count, c.allpassCoef);
            steadyRun = count;
        }
        return true;
    }

    steadyRun = 0;

    bool constantCoef = true;
    for (int k = 0; k < count; ++k)
    {
        advanceControls();
        runDrive[k] = controls.drive;
        runTanhOfDrive[k] = controls.tanhOfDrive;
        runFeedback[k] = controls.feedback;
        runToneStep[k] = controls.toneStep;
        runAllpassCoef[k] = controls.allpassCoef;
        constantCoef = constantCoef && runAllpassCoef[k] == runAllpassCoef[0];
    }
    return constantCoef;
}

#if VELTRANE_SSE2
void SpringTank::readRun (int count) noexcept
{
    const auto pair = [] (float l, float r) { return _mm_setr_ps (l, r, 0.0f, 0.0f); };
    const auto pairInt = [] (int l, int r) { return _mm_setr_epi32 (l, r, 0, 0); };

    const __m128 hpCoef = pair (left.hpCoef, right.hpCoef);
    __m128 hp = pair (left.hpState, right.hpState);

    __m128i seed = pairInt ((int) left.wanderSeed, (int) right.wanderSeed);
    __m128 wander = pair (left.wanderState, right.wanderState);
    const __m128 wanderCoef = pair (left.wanderCoef, right.wanderCoef);
    const __m128 depth = pair (left.wanderDepth, right.wanderDepth);
    const __m128 base = pair (left.baseDelay, right.baseDelay);
    const __m128 longest = pair ((float) (left.lineLength - 2), (float) (right.lineLength - 2));
    const __m128i lengths = _mm_setr_epi32 (left.lineLength, right.lineLength, left.lineLength, right.lineLength);
    const __m128 lengthsF = _mm_cvtepi32_ps (lengths);
    const __m128i lastIndex = _mm_sub_epi32 (lengths, _mm_set1_epi32 (1));

    const __m128i low24 = _mm_set1_epi32 (0xFFFFFF);
    const __m128i one = _mm_set1_epi32 (1);
    const __m128 noiseScale = _mm_set1_ps (8388607.5f);
    const __m128 oneF = _mm_set1_ps (1.0f);
    const __m128 zero = _mm_setzero_ps();
    const float* const lineL = left.line.data();
    const float* const lineR = right.line.data();

    for (int k = 0; k < count; ++k)
    {
        // Input high-pass; its output lands where the chains' inputs are gathered.
        const __m128 x = _mm_set1_ps (runInput[k]);
        hp = _mm_add_ps (hp, _mm_mul_ps (_mm_sub_ps (x, hp), hpCoef));
        storePair (chainInPairs + 2 * k, _mm_sub_ps (x, hp));

        // Delay wander: xorshift32 noise, low-passed.
        seed = _mm_xor_si128 (seed, _mm_slli_epi32 (seed, 13));
        seed = _mm_xor_si128 (seed, _mm_srli_epi32 (seed, 17));
        seed = _mm_xor_si128 (seed, _mm_slli_epi32 (seed, 5));
        const __m128 noise = _mm_sub_ps (_mm_div_ps (_mm_cvtepi32_ps (_mm_and_si128 (seed, low24)), noiseScale), oneF);
        wander = _mm_add_ps (wander, _mm_mul_ps (_mm_sub_ps (noise, wander), wanderCoef));
        storePair (readDelayPairs + 2 * k, _mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_mul_ps (wander, depth), base), oneF), longest));
    }

    // The interpolated reads, two samples of both springs at a time (an odd run reads one delay
    // sample for the pair past its end; that result is never used), each behind the write
    // position of its sample (after its write).
    if (count % 2 != 0)
        storePair (readDelayPairs + 2 * count, oneF);

    const auto wrapped = [] (int position, int length) { return position >= length ? position - length : position; };
    __m128i position = _mm_setr_epi32 (wrapped (left.writeIndex + 1, left.lineLength), wrapped (right.writeIndex + 1, right.lineLength),
                                       wrapped (left.writeIndex + 2, left.lineLength), wrapped (right.writeIndex + 2, right.lineLength));
    const __m128i two = _mm_set1_epi32 (2);

    for (int k = 0; k < count; k += 2)
    {
        __m128 at = _mm_sub_ps (_mm_cvtepi32_ps (position), _mm_load_ps (readDelayPairs + 2 * k));
        at = _mm_add_ps (at, _mm_and_ps (_mm_cmplt_ps (at, zero), lengthsF));
        position = _mm_add_epi32 (position, two);
        position = _mm_sub_epi32 (position, _mm_and_si128 (_mm_cmpgt_epi32 (position, lastIndex), lengths));

        const __m128i whole = _mm_cvttps_epi32 (at);
        const __m128 frac = _mm_sub_ps (at, _mm_cvtepi32_ps (whole));
        const __m128i i0 = _mm_sub_epi32 (whole, _mm_and_si128 (_mm_cmpgt_epi32 (whole, lastIndex), lengths));
        __m128i i1 = _mm_add_epi32 (i0, one);
        i1 = _mm_andnot_si128 (_mm_cmpeq_epi32 (i1, lengths), i1);

        alignas (16) int index0[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index0), i0);
        __m128 before, after;

        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (i0, lastIndex)) == 0)
        {
            // No read wraps: each one's two neighbours lie side by side, one 64-bit load.
            const __m128 first = _mm_loadh_pi (loadPair (lineL + index0[0]), reinterpret_cast<const __m64*> (lineR + index0[1]));
            const __m128 second = _mm_loadh_pi (loadPair (lineL + index0[2]), reinterpret_cast<const __m64*> (lineR + index0[3]));
            before = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
            after = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
        }
        else
        {
            alignas (16) int index1[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index1), i1);
            after = _mm_setr_ps (lineL[index1[0]], lineR[index1[1]], lineL[index1[2]], lineR[index1[3]]);
            before = _mm_setr_ps (lineL[index0[0]], lineR[index0[1]], lineL[index0[2]], lineR[index0[3]]);
        }

        _mm_store_ps (lineOutPairs + 2 * k, _mm_add_ps (_mm_mul_ps (frac, after), _mm_mul_ps (_mm_sub_ps (oneF, frac), before)));
    }

    left.hpState = lane (hp, 0);
    right.hpState = lane (hp, 1);
    left.wanderState = lane (wander, 0);
    right.wanderState = lane (wander, 1);
    left.wanderSeed = (std::uint32_t) _mm_cvtsi128_si32 (seed);
    right.wanderSeed = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (seed, 1));
}

void SpringTank::feedRun (int count) noexcept
{
    // Saturation, two samples (four values) at a time, or four with AVX; both springs see the same drive.
    int k = 0;
   #if VELTRANE_SPRING_AVX
    if (wideVectorsAvailable && allowWideVectors)
        k = saturateWide (chainInPairs, runDrive, runTanhOfDrive, count);
   #endif
    for (; k + 2 <= count; k += 2)
    {
        const __m128 drive = _mm_unpacklo_ps (loadPair (runDrive + k), loadPair (runDrive + k));
        const __m128 norm = _mm_unpacklo_ps (loadPair (runTanhOfDrive + k), loadPair (runTanhOfDrive + k));
        float* at = chainInPairs + 2 * k;
        _mm_store_ps (at, _mm_div_ps (SpringMath::tanhApprox (_mm_mul_ps (_mm_load_ps (at), drive)), norm));
    }
    for (; k < count; ++k)
        for (int l = 0; l < 2; ++l)
            chainInPairs[2 * k + l] = SpringMath::tanhApprox (chainInPairs[2 * k + l] * runDrive[k]) / runTanhOfDrive[k];

    SpringLine* lines[2] = { &left, &right };
    for (int l = 0; l < 2; ++l)
    {
        SpringLine& line = *lines[l];

        if (line.crashActive())
            for (int i = 0; i < count; ++i)
                chainInPairs[2 * i + l] = line.nextCrashSample() + chainInPairs[2 * i + l];

        chainInPairs[l] += line.feedbackSample;
        line.feedbackSample = lineOutPairs[2 * (count - 1) + l] * runFeedback[count - 1];
    }

    // Each sample's feedback is the previous sample's line output times its feedback amount; two
    // samples (both springs) at a time.
    int i = 1;
    for (; i + 2 <= count; i += 2)
    {
        const __m128 feedback = _mm_unpacklo_ps (loadPair (runFeedback + i - 1), loadPair (runFeedback + i - 1));
        const __m128 previous = _mm_loadu_ps (lineOutPairs + 2 * (i - 1));
        float* at = chainInPairs + 2 * i;
        _mm_storeu_ps (at, _mm_add_ps (_mm_loadu_ps (at), _mm_mul_ps (previous, feedback)));
    }
    for (; i < count; ++i)
        for (int l = 0; l < 2; ++l)
            chainInPairs[2 * i + l] += lineOutPairs[2 * (i - 1) + l] * runFeedback[i - 1];
}

void SpringTank::writeRun (int count) noexcept
{
    const auto pair = [] (float l, float r) { return _mm_setr_ps (l, r, 0.0f, 0.0f); };

    __m128 tone = pair (left.toneState, right.toneState);
    __m128 previous = pair (left.previousTone, right.previousTone);
    __m128 dc = pair (left.dcOut, right.dcOut);
    const __m128 pole = pair (left.dcPole, right.dcPole);

    __m128 outTone = pair (leftToneState, rightToneState);
    __m128 outBass = pair (leftBassState, rightBassState);
    const __m128 outToneCoef = pair (leftToneCoef, rightToneCoef);
    const __m128 outBassCoef = pair (leftBassCoef, rightBassCoef);
    const __m128 bassMix = _mm_set1_ps (0.35f), preGain = _mm_set1_ps (1.4f);

    for (int k = 0; k < count; ++k)
    {
        const __m128 step = _mm_set1_ps (runToneStep[k]);
        tone = _mm_add_ps (tone, _mm_mul_ps (_mm_sub_ps (loadPair (chainOutPairs + 2 * k), tone), step));
        dc = _mm_add_ps (_mm_mul_ps (pole, dc), _mm_sub_ps (tone, previous));
        previous = tone;
        storePair (chainOutPairs + 2 * k, dc);

        outTone = _mm_add_ps (outTone, _mm_mul_ps (_mm_sub_ps (loadPair (lineOutPairs + 2 * k), outTone), outToneCoef));
        outBass = _mm_add_ps (outBass, _mm_mul_ps (_mm_sub_ps (outTone, outBass), outBassCoef));
        storePair (outputPairs + 2 * k, _mm_mul_ps (_mm_add_ps (outTone, _mm_mul_ps (bassMix, outBass)), preGain));
    }

    left.toneState = lane (tone, 0);
    right.toneState = lane (tone, 1);
    left.previousTone = lane (previous, 0);
    right.previousTone = lane (previous, 1);
    left.dcOut = lane (dc, 0);
    right.dcOut = lane (dc, 1);
    left.toneCoef = right.toneCoef = runToneStep[count - 1];
    leftToneState = lane (outTone, 0);
    rightToneState = lane (outTone, 1);
    leftBassState = lane (outBass, 0);
    rightBassState = lane (outBass, 1);

    SpringLine* lines[2] = { &left, &right };
    for (int l = 0; l < 2; ++l)
    {
        SpringLine& line = *lines[l];
        float* const data = line.line.data();
        int position = line.writeIndex;

        // Up to the end of the line, then on from its start.
        for (int k = 0; k < count;)
        {
            const int n = std::min (count - k, line.lineLength - position);
            for (int i = 0; i < n; ++i)
                data[position + i] = chainOutPairs[2 * (k + i) + l];
            k += n;
            position += n;
            if (position >= line.lineLength)
                position = 0;
        }

        line.writeIndex = position;
    }
}

void SpringTank::emitRun (float* outLeft, float* outRight, int count) noexcept
{
    const __m128 level = _mm_set1_ps (0.75f);
    int k = 0;
   #if VELTRANE_SPRING_AVX
    if (wideVectorsAvailable && allowWideVectors)
        k = emitWide (outputPairs, outLeft, outRight, count);
   #endif
    for (; k + 2 <= count; k += 2)
    {
        // Pairs (L0 R0 L1 R1) become (L0 L1 R0 R1): two samples for each output.
        const __m128 out = _mm_mul_ps (level, SpringMath::tanhApprox (_mm_load_ps (outputPairs + 2 * k)));
        const __m128 split = _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 1, 2, 0));
        storePair (outLeft + k, split);
        storePair (outRight + k, _mm_movehl_ps (split, split));
    }
    for (; k < count; ++k)
    {
        outLeft[k] = 0.75f * SpringMath::tanhApprox (outputPairs[2 * k]);
        outRight[k] = 0.75f * SpringMath::tanhApprox (outputPairs[2 * k + 1]);
    }
}
#endif
