#include "dsp/SpringTank.h"
#include "dsp/SpringMath.h"

#include <algorithm>
#include <cmath>

using SpringMath::flushTiny;

void SpringTank::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;

    stages = requestedStages;
    sampleRate = newSampleRate;
    stageLength = (int) std::clamp (std::lround (sampleRate / (2.0 * stageSpacingHz)), 1L, (long) SpringLine::maxStageLength);

    double s = spread.load (std::memory_order_relaxed);
    s = std::isfinite (s) ? std::clamp (s, 0.0, 0.5) : 0.03;

    left.prepare (sampleRate, (1.0 - s) * nominalDelaySeconds, stages, stageLength, leftSeed);
    right.prepare (sampleRate, (1.0 + s) * nominalDelaySeconds, stages, stageLength, rightSeed);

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
    prepared = true;
}

void SpringTank::reset() noexcept
{
    left.clear();
    right.clear();
    leftToneState = rightToneState = leftBassState = rightBassState = 0.0f;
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
    tone = flushTiny (tone + (y - tone) * toneCoef);
    bass = flushTiny (bass + (tone - bass) * bassCoef);
    return 0.75f * SpringMath::tanhApprox ((tone + 0.35f * bass) * 1.4f);
}

void SpringTank::processBySample (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    if (! prepared || input == nullptr || outLeft == nullptr || outRight == nullptr || count <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    retargetSmoothers();

    for (int i = 0; i < count; ++i)
    {
        advanceControls();
        const auto& c = controls;

        // A damaged sample would otherwise ring in the springs for ever.
        const float x = SpringMath::safeSample (input[i]);

        const float yL = left.processSample (x, c.drive, c.tanhOfDrive, c.feedback, c.allpassCoef, c.toneStep);
        const float yR = right.processSample (x, c.drive, c.tanhOfDrive, c.feedback, c.allpassCoef, c.toneStep);

        outLeft[i] = outputStage (yL, leftToneState, leftToneCoef, leftBassState, leftBassCoef);
        outRight[i] = outputStage (yR, rightToneState, rightToneCoef, rightBassState, rightBassCoef);
    }
}

void SpringTank::process (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    if (! prepared || input == nullptr || outLeft == nullptr || outRight == nullptr || count <= 0)
        return;

   #if VELTRANE_SPRING_SSE2
    // Both springs' chains must step in lockstep (they are prepared and cleared together).
    const bool blockForm = runLimit > 0
                        && left.stageCount == right.stageCount
                        && left.stages[0].length == right.stages[0].length
                        && left.stages[0].index == right.stages[0].index;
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

    for (int start = 0; start < count; start += runLimit)
        processRun (input + start, outLeft + start, outRight + start, std::min (runLimit, count - start));
}

void SpringTank::processRun (const float* input, float* outLeft, float* outRight, int count) noexcept
{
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

        // A damaged sample would otherwise ring in the springs for ever.
        runInput[k] = SpringMath::safeSample (input[k]);
    }

    left.beginRun (runInput, runDrive, runTanhOfDrive, runFeedback, count, chainIn[0], lineOut[0]);
    right.beginRun (runInput, runDrive, runTanhOfDrive, runFeedback, count, chainIn[1], lineOut[1]);

    runChains (count, constantCoef);

    left.endRun (chainIn[0], runToneStep, count);
    right.endRun (chainIn[1], runToneStep, count);

    for (int k = 0; k < count; ++k)
    {
        outLeft[k] = outputStage (lineOut[0][k], leftToneState, leftToneCoef, leftBassState, leftBassCoef);
        outRight[k] = outputStage (lineOut[1][k], rightToneState, rightToneCoef, rightBassState, rightBassCoef);
    }
}

//==============================================================================
#if VELTRANE_SPRING_SSE2
namespace
{
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /**
        All-pass stages over rows of one stage length L (padded to V vectors). Sample n depends
        only on sample n - L, i.e. the same column one row up, so a whole row is computed at once
        from the previous row, which stays in registers. The first and last rows of a run are
        partial: their masks keep the history of the columns the run does not reach.
    */
    template <int V, int Lines, bool PerSampleCoef>
    void runStages (SpringLine::AllpassStage* const* stageSets, int numStages, float* const* rowData, int rows,
                    const __m128* firstMask, const __m128* lastMask, const float* coefs, float coef, int newIndex) noexcept
    {
        constexpr int rowLength = 4 * V;
        const __m128 constantCoef = _mm_set1_ps (coef);

        for (int s = 0; s < numStages; ++s)
        {
            __m128 px[(size_t) Lines][(size_t) V], py[(size_t) Lines][(size_t) V];

            for (int l = 0; l < Lines; ++l)
                for (int v = 0; v < V; ++v)
                {
                    px[l][v] = _mm_load_ps (stageSets[l][s].xHistory + 4 * v);
                    py[l][v] = _mm_load_ps (stageSets[l][s].yHistory + 4 * v);
                }

            const auto step = [&] (int row, const __m128* mask)
            {
                for (int l = 0; l < Lines; ++l)
                    for (int v = 0; v < V; ++v)
                    {
                        const __m128 a = PerSampleCoef ? _mm_load_ps (coefs + row * rowLength + 4 * v) : constantCoef;
                        float* at = rowData[l] + row * rowLength + 4 * v;
                        const __m128 x = _mm_load_ps (at);
                        __m128 y = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (a, x), px[l][v]), _mm_mul_ps (a, py[l][v]));

                        if (mask != nullptr)
                        {
                            y = _mm_and_ps (mask[v], y);
                            px[l][v] = select (mask[v], x, px[l][v]);
                            py[l][v] = select (mask[v], y, py[l][v]);
                        }
                        else
                        {
                            px[l][v] = x;
                            py[l][v] = y;
                        }

                        _mm_store_ps (at, y);
                    }
            };

            step (0, firstMask);
            for (int row = 1; row < rows - 1; ++row)
                step (row, nullptr);
            if (rows > 1)
                step (rows - 1, lastMask);

            for (int l = 0; l < Lines; ++l)
            {
                for (int v = 0; v < V; ++v)
                {
                    _mm_store_ps (stageSets[l][s].xHistory + 4 * v, px[l][v]);
                    _mm_store_ps (stageSets[l][s].yHistory + 4 * v, py[l][v]);
                }
                stageSets[l][s].index = newIndex;
            }
        }
    }

    template <int V, bool PerSampleCoef>
    void runBothLines (SpringLine::AllpassStage* const* stageSets, int numStages, float* const* rowData, int rows,
                       const __m128* firstMask, const __m128* lastMask, const float* coefs, float coef, int newIndex) noexcept
    {
        // Up to three vectors per row both springs share one pass; longer rows carry enough
        // independent work alone and would run out of registers together.
        if constexpr (V <= 3)
        {
            runStages<V, 2, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex);
        }
        else
        {
            for (int l = 0; l < 2; ++l)
                runStages<V, 1, PerSampleCoef> (stageSets + l, numStages, rowData + l, rows, firstMask, lastMask, coefs, coef, newIndex);
        }
    }

    template <bool PerSampleCoef>
    void runBothLines (int vectorsPerRow, SpringLine::AllpassStage* const* stageSets, int numStages, float* const* rowData, int rows,
                       const __m128* firstMask, const __m128* lastMask, const float* coefs, float coef, int newIndex) noexcept
    {
        switch (vectorsPerRow)
        {
            case 1:  runBothLines<1, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex); break;
            case 2:  runBothLines<2, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex); break;
            case 3:  runBothLines<3, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex); break;
            case 4:  runBothLines<4, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex); break;
            case 5:  runBothLines<5, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex); break;
            default: runBothLines<6, PerSampleCoef> (stageSets, numStages, rowData, rows, firstMask, lastMask, coefs, coef, newIndex); break;
        }
    }

    /** Lays a run out in rows: sample k sits in column (first + k) mod L of row (first + k) / L. */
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

    void fromRows (const float* rowData, int count, float* run, int first, int length, int rowLength) noexcept
    {
        int k = 0;
        for (int row = 0, column = first; k < count; ++row, column = 0)
        {
            const float* src = rowData + row * rowLength;
            const int n = std::min (length - column, count - k);
            std::copy (src + column, src + column + n, run + k);
            k += n;
        }
    }
}
#endif

void SpringTank::runChains (int count, bool constantCoef) noexcept
{
   #if VELTRANE_SPRING_SSE2
    const int length = left.stages[0].length;
    const int vectorsPerRow = (length + 3) / 4;
    const int rowLength = 4 * vectorsPerRow;
    const int first = left.stages[0].index;
    const int end = first + count;
    const int rows = (end + length - 1) / length;
    const int lastEnd = end - (rows - 1) * length;

    alignas (16) std::uint32_t maskBits[2][SpringLine::maxStageLength] {};
    for (int column = 0; column < length; ++column)
    {
        maskBits[0][column] = (column >= first && (rows > 1 || column < lastEnd)) ? 0xFFFFFFFFu : 0u;
        maskBits[1][column] = column < lastEnd ? 0xFFFFFFFFu : 0u;
    }

    __m128 firstMask[6], lastMask[6];
    for (int v = 0; v < vectorsPerRow; ++v)
    {
        firstMask[v] = _mm_load_ps (reinterpret_cast<const float*> (maskBits[0] + 4 * v));
        lastMask[v] = _mm_load_ps (reinterpret_cast<const float*> (maskBits[1] + 4 * v));
    }

    for (int l = 0; l < 2; ++l)
        toRows (chainIn[l], count, chainRows[l], first, length, rowLength);

    SpringLine::AllpassStage* stageSets[2] = { left.stages.data(), right.stages.data() };
    float* rowData[2] = { chainRows[0], chainRows[1] };
    const int newIndex = end % length;

    if (constantCoef)
    {
        runBothLines<false> (vectorsPerRow, stageSets, left.stageCount, rowData, rows, firstMask, lastMask, nullptr, runAllpassCoef[0], newIndex);
    }
    else
    {
        toRows (runAllpassCoef, count, coefRows, first, length, rowLength);
        runBothLines<true> (vectorsPerRow, stageSets, left.stageCount, rowData, rows, firstMask, lastMask, coefRows, 0.0f, newIndex);
    }

    for (int l = 0; l < 2; ++l)
        fromRows (chainRows[l], count, chainIn[l], first, length, rowLength);
   #else
    juce::ignoreUnused (count, constantCoef);
   #endif
}
