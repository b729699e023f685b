#include "dsp/ReverbMeasure.h"
#include "dsp/ReverbSignals.h"
#include "dsp/SpringTank.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
    struct StereoRender
    {
        std::vector<float> left, right;
    };

    /** Runs `numSamples` of `input` (silence past its end) through the tank in blocks. */
    StereoRender renderTank (SpringTank& tank, const std::vector<float>& input, int numSamples, int blockSize = 256)
    {
        StereoRender out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
        std::vector<float> block ((size_t) blockSize);

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min (blockSize, numSamples - start);
            for (int i = 0; i < n; ++i)
            {
                const auto pos = (size_t) (start + i);
                block[(size_t) i] = pos < input.size() ? input[pos] : 0.0f;
            }
            tank.process (block.data(), out.left.data() + start, out.right.data() + start, n);
        }
        return out;
    }

    std::vector<float> noiseBurst (int length, float amplitude)
    {
        return ReverbSignals::noise (length, amplitude, 7);
    }

    float rmsOf (const std::vector<float>& v)
    {
        return SignalMeasure::rms (v.data(), (int) v.size());
    }

    void prepareTank (SpringTank& tank, double sampleRate)
    {
        tank.requestedStages = 80;
        tank.prepare (sampleRate);
    }
}

//==============================================================================
// An impulse reaches each output after that spring's delay plus the dispersion chain's group delay
// at low frequencies (stages x L x (1 - a) / (1 + a)); the right spring is the longer one.
TEST (SpringTank, FirstArrivalFollowsEachSpringsDelay)
{
    struct Case { double rate; double spread; };
    for (const auto c : { Case { 44100.0, 0.02 }, Case { 48000.0, 0.04 }, Case { 96000.0, 0.03 } })
    {
        SpringTank tank;
        tank.spread = c.spread;
        prepareTank (tank, c.rate);

        const auto out = renderTank (tank, { 1.0f }, (int) (0.1 * c.rate));
        const int n = (int) out.left.size();

        const double a = 0.22 + 0.46 * tank.dispersionAmount.load();
        const double chainSeconds = 80.0 * tank.stageLength * (1.0 - a) / (1.0 + a) / c.rate;
        const double leftDelay = (1.0 - c.spread) * 0.056, rightDelay = (1.0 + c.spread) * 0.056;

        const double leftArrival = ReverbMeasure::onset (out.left.data(), n, 0.01f) / c.rate;
        const double rightArrival = ReverbMeasure::onset (out.right.data(), n, 0.01f) / c.rate;

        SCOPED_TRACE (testing::Message() << c.rate << " Hz, spread " << c.spread);
        EXPECT_GT (leftArrival, leftDelay);
        EXPECT_LT (leftArrival, leftDelay + chainSeconds + 0.001);
        EXPECT_GT (rightArrival, rightDelay);
        EXPECT_LT (rightArrival, rightDelay + chainSeconds + 0.001);
        EXPECT_NEAR (rightArrival - leftArrival, rightDelay - leftDelay, 0.0005);
    }
}

// The loop gain per pass is 0.55 + 0.42 x decay; tone and DC losses only shorten the tail.
TEST (SpringTank, DecayTimeFollowsTheLoopGain)
{
    const double rate = 48000.0;
    double previous = 0.0;

    for (const float decay : { 0.0f, 0.5f, 0.8f, 1.0f })
    {
        SpringTank tank;
        tank.tankDecay = decay;
        prepareTank (tank, rate);

        const auto out = renderTank (tank, noiseBurst (2400, 0.3f), (int) (12.0 * rate));
        const double measured = ReverbMeasure::decayTime (out.left.data(), (int) out.left.size(), rate);

        const double gain = 0.55 + 0.42 * decay;
        const double period = 0.056 + 0.005;
        const double predicted = 60.0 / (-20.0 * std::log10 (gain)) * period;

        SCOPED_TRACE (testing::Message() << "decay " << decay);
        EXPECT_GT (measured, 0.6 * predicted);
        EXPECT_LT (measured, 1.1 * predicted);
        EXPECT_GT (measured, previous * 1.2) << "a longer decay setting must ring longer";
        previous = measured;
    }
}

// Small inputs gain drive / tanh(drive): 1.31 at dwell 0 and 20 at dwell 1. Loud inputs are squashed
// to at most 1 / tanh(drive), so at dwell 1 they come out barely louder than at dwell 0.
TEST (SpringTank, DwellSetsTheInputDrive)
{
    const double rate = 48000.0;
    const auto levelAt = [rate] (float dwell, float amplitude)
    {
        SpringTank tank;
        tank.dwell = dwell;
        tank.tankDecay = 0.0f;
        prepareTank (tank, rate);
        return rmsOf (renderTank (tank, noiseBurst ((int) (0.3 * rate), amplitude), (int) (0.3 * rate)).left);
    };

    const double smallGain = levelAt (1.0f, 1.0e-4f) / levelAt (0.0f, 1.0e-4f);
    EXPECT_NEAR (smallGain, 20.0 * std::tanh (1.0), 0.05 * 20.0 * std::tanh (1.0));

    const double loudGain = levelAt (1.0f, 20.0f) / levelAt (0.0f, 20.0f);
    EXPECT_LT (loudGain, 1.3);
    EXPECT_GT (loudGain, 0.7);
}

// Both springs draw the same crash noise; it reaches the outputs after each spring's delay.
TEST (SpringTank, CrashSpreadsInStereoThroughTheDelays)
{
    const double rate = 44100.0;
    SpringTank tank;
    tank.spread = 0.04;
    prepareTank (tank, rate);
    tank.startCrash (2.4f);

    const auto out = renderTank (tank, {}, (int) (0.15 * rate));
    const int n = (int) out.left.size();
    const int expectedLag = (int) std::lround (tank.right.baseDelay - tank.left.baseDelay);

    EXPECT_NEAR (ReverbMeasure::bestLag (out.left.data(), out.right.data(), n, 400), expectedLag, 3);
    EXPECT_GT (rmsOf (out.left), 0.01f);
    EXPECT_TRUE (tank.left.crashSeed == tank.right.crashSeed) << "the springs share one crash noise";
}

TEST (SpringTank, ResetSilencesEverySpring)
{
    SpringTank tank;
    tank.tankDecay = 1.0f;
    prepareTank (tank, 48000.0);
    tank.startCrash (2.4f);
    renderTank (tank, noiseBurst (4800, 1.0f), 9600);

    tank.reset();
    const auto out = renderTank (tank, {}, 48000);
    EXPECT_EQ (SignalMeasure::peak (out.left.data(), 48000), 0.0f);
    EXPECT_EQ (SignalMeasure::peak (out.right.data(), 48000), 0.0f);
}

// NaN and infinite input samples are taken as silence; absurd ones are limited.
TEST (SpringTank, DamagedInputNeverLatches)
{
    const double rate = 48000.0;
    auto input = noiseBurst (4800, 0.5f);
    auto cleaned = input;

    for (size_t i : { 10u, 500u, 501u, 3000u })
    {
        input[i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        cleaned[i] = 0.0f;
    }

    SpringTank damaged, clean;
    prepareTank (damaged, rate);
    prepareTank (clean, rate);

    const auto a = renderTank (damaged, input, 24000);
    const auto b = renderTank (clean, cleaned, 24000);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);

    SpringTank absurd;
    prepareTank (absurd, rate);
    const auto c = renderTank (absurd, std::vector<float> (100, 1.0e30f), 24000);
    for (size_t i = 0; i < c.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (c.left[i]) && std::isfinite (c.right[i])) << "at " << i;
}

// The block form (runs of samples, the dispersion chains in SSE rows, silent stretches skipped once
// the springs have settled) must give exactly the numbers of the plain per-sample form: for every
// stage length (rates from 8 to 192 kHz), for blocks of any size, while every control glides and a
// crash rings, and again after a long silence during which the controls moved; with the chains in
// SSE registers and, where the processor has them, in AVX registers.
TEST (SpringTank, BlockFormMatchesTheSampleBySampleForm)
{
    struct Case { double rate; bool throughSilence; };
    for (const auto c : { Case { 8000.0, false }, Case { 11025.0, true }, Case { 22050.0, false }, Case { 32000.0, false },
                          Case { 44100.0, true }, Case { 48000.0, true }, Case { 72000.0, false }, Case { 96000.0, false },
                          Case { 192000.0, false } })
    {
        SpringTank block, narrow, plain;
        narrow.allowWideVectors = false;
        for (auto* t : { &block, &narrow, &plain })
        {
            t->tankDecay = 0.0f;
            prepareTank (*t, c.rate);
        }

        const int burst = (int) (0.3 * c.rate);
        const int silence = c.throughSilence ? (int) (8.0 * c.rate) : 0;
        const int total = 2 * burst + silence;
        const auto noise = noiseBurst (burst, 0.8f);
        std::vector<float> in ((size_t) total, 0.0f);
        std::copy (noise.begin(), noise.end(), in.begin());
        std::copy (noise.begin(), noise.end(), in.begin() + burst + silence);
        std::vector<float> blockL ((size_t) total), blockR ((size_t) total), plainL ((size_t) total), plainR ((size_t) total);
        std::vector<float> narrowL ((size_t) total), narrowR ((size_t) total);

        const auto change = [&] (float amount, float crash)
        {
            for (auto* t : { &block, &narrow, &plain })
            {
                t->dwell = amount;
                t->tankDecay = 0.3f * amount;
                t->tankDamping = 1.0f - amount;
                t->dispersionAmount = amount;
                if (crash > 0.0f)
                    t->startCrash (crash);
            }
        };

        juce::Random sizes (3);
        bool quietReached = false;
        for (int start = 0, step = 0; start < total; ++step)
        {
            const int n = std::min (total - start, 1 + sizes.nextInt (step % 3 == 0 ? 8 : 700));

            if (step == 20)
                change (0.9f, 2.4f);
            if (step == 60)
                change (0.1f, 0.6f);
            if (block.isQuiet() && ! quietReached)
            {
                quietReached = true;
                change (0.7f, 0.0f); // glides while nothing is computed
            }
            if (start >= burst + silence && start - n < burst + silence)
                change (0.5f, 1.0f);

            block.process (in.data() + start, blockL.data() + start, blockR.data() + start, n);
            narrow.process (in.data() + start, narrowL.data() + start, narrowR.data() + start, n);
            plain.processBySample (in.data() + start, plainL.data() + start, plainR.data() + start, n);
            start += n;
        }

        SCOPED_TRACE (testing::Message() << c.rate << " Hz, stage length " << block.stageLength);
        const auto firstDifference = [total, &plainL, &plainR] (const std::vector<float>& l, const std::vector<float>& r)
        {
            for (size_t i = 0; i < (size_t) total; ++i)
                if (l[i] != plainL[i] || r[i] != plainR[i])
                    return (int) i;
            return -1;
        };

        EXPECT_EQ (firstDifference (blockL, blockR), -1);
        EXPECT_EQ (firstDifference (narrowL, narrowR), -1) << "SSE form";
        EXPECT_GT (rmsOf (blockL), 0.01f);
        EXPECT_EQ (quietReached, c.throughSilence) << "the springs settle to exact silence in the pause";
    }
}
