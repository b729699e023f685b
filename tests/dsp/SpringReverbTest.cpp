#include "dsp/ReverbMeasure.h"
#include "dsp/ReverbRig.h"
#include "dsp/ReverbSignals.h"
#include "support/AllocationGuard.h"
#include "support/OwnSettings.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
    using ReverbSignals::noise;
    using ReverbSignals::sirenLike;

    constexpr double testRate = 48000.0;
    constexpr float badNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float badInf = std::numeric_limits<float>::infinity();

    /** Turns the output filter on (or retunes it) the way the reverb panel does. */
    void setOutputFilter (SpringReverb& reverb, bool highPass, float cutoffHz, float q)
    {
        const bool wasHighPass = reverb.outFiltHighPass.exchange (highPass);
        reverb.outFiltSnap = true;
        if (wasHighPass != highPass)
            reverb.outFiltReset = true;
        reverb.outFiltStepped = true;
        reverb.outFiltCutoff = cutoffHz;
        reverb.outFiltCutoffTarget = cutoffHz;
        reverb.outFiltResonance = q;
        reverb.outFiltResonanceTarget = q;
        if (! reverb.outFiltEnabled.exchange (true))
            reverb.outFiltReset = true;
    }

    const float* channel (const juce::AudioBuffer<float>& b, int c, int from = 0) { return b.getReadPointer (c, from); }

    double bandPowerOf (const juce::AudioBuffer<float>& b, int c, int from, double lo, double hi, double rate = testRate)
    {
        return ReverbMeasure::bandPower (channel (b, c, from), b.getNumSamples() - from, rate, lo, hi);
    }
}

//==============================================================================
// Strength s strikes with (0.6 + 1.8 s): even 0 is clearly audible, 1 is about four times louder
// (a little less, as the output stage saturates).
TEST (SpringReverb, CrashLoudnessGrowsWithStrength)
{
    const auto crashLevel = [] (float strength)
    {
        ReverbRig rig;
        rig.reverb.crash (strength);
        const auto out = rig.renderSilence ((int) (0.4 * testRate));
        return (double) SignalMeasure::rms (channel (out, 0), out.getNumSamples());
    };

    const double base = crashLevel (0.0f);
    EXPECT_GT (base, 0.01);

    for (const float strength : { 0.25f, 0.5f, 1.0f })
    {
        const double ratio = crashLevel (strength) / base;
        const double amplitudeRatio = (0.6 + 1.8 * strength) / 0.6;
        EXPECT_GT (ratio, 0.85 * amplitudeRatio) << "strength " << strength;
        EXPECT_LT (ratio, 1.02 * amplitudeRatio) << "strength " << strength;
    }

    EXPECT_EQ (crashLevel (5.0f), crashLevel (1.0f)) << "strength is limited to 1";
    EXPECT_EQ (crashLevel (badNaN), base) << "a damaged strength strikes at the lowest";
}

// A crash requested on another thread is taken whole at the start of the next block, exactly as
// one requested on the audio thread.
TEST (SpringReverb, CrashFromAnotherThreadStartsWithTheNextBlock)
{
    ReverbRig local, remote;
    local.renderSilence (1024);
    remote.renderSilence (1024);

    local.reverb.crash (0.7f);
    std::thread ([&remote] { remote.reverb.crash (0.7f); }).join();

    const auto a = local.renderSilence (9600);
    const auto b = remote.renderSilence (9600);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    EXPECT_GT (SignalMeasure::peak (channel (a, 0), 9600), 0.01f);
}

//==============================================================================
TEST (SpringReverb, OutputFilterShapesTheWetSignal)
{
    const auto input = noise ((int) (1.5 * testRate), 0.3f);
    const int length = (int) (1.5 * testRate), from = (int) (0.5 * testRate);

    const auto renderWith = [&] (std::function<void (SpringReverb&)> setUp)
    {
        ReverbRig rig;
        setUp (rig.reverb);
        return rig.render (input, length);
    };

    const auto open = renderWith ([] (SpringReverb&) {});
    const auto lowPass = renderWith ([] (SpringReverb& r) { setOutputFilter (r, false, 330.0f, 0.707f); });
    const auto highPass = renderWith ([] (SpringReverb& r) { setOutputFilter (r, true, 2200.0f, 0.707f); });
    const auto offAgain = renderWith ([] (SpringReverb& r) { setOutputFilter (r, false, 330.0f, 0.707f); r.outFiltEnabled = false; });

    const auto db = [] (double a, double b) { return ReverbMeasure::powerDb (a / b); };

    EXPECT_LT (db (bandPowerOf (lowPass, 0, from, 2000, 20000), bandPowerOf (open, 0, from, 2000, 20000)), -30.0);
    EXPECT_NEAR (db (bandPowerOf (lowPass, 0, from, 60, 150), bandPowerOf (open, 0, from, 60, 150)), 0.0, 2.0);

    EXPECT_LT (db (bandPowerOf (highPass, 1, from, 60, 400), bandPowerOf (open, 1, from, 60, 400)), -20.0);
    EXPECT_NEAR (db (bandPowerOf (highPass, 1, from, 6000, 12000), bandPowerOf (open, 1, from, 6000, 12000)), 0.0, 2.0);

    for (int i = 0; i < length; ++i)
        ASSERT_EQ (offAgain.getSample (0, i), open.getSample (0, i)) << "switched off, the wet signal passes unchanged";
}

// Above Q 2 the level before the saturator is reduced by 1 / sqrt(Q / 2), so a Q of 10 sits 7 dB
// lower in the pass band; up to Q 2 the pass band keeps its level.
TEST (SpringReverb, ResonanceIsCompensatedAboveQ2)
{
    const auto input = noise ((int) testRate, 0.3f);
    const auto passBandAt = [&] (float q)
    {
        ReverbRig rig;
        rig.reverb.wetLevel = 0.05f; // keeps the saturator linear
        setOutputFilter (rig.reverb, false, 4700.0f, q);
        const auto out = rig.render (input, (int) testRate);
        return bandPowerOf (out, 0, (int) (0.3 * testRate), 60, 600);
    };

    const double q2 = passBandAt (2.0f);
    EXPECT_NEAR (ReverbMeasure::powerDb (passBandAt (1.0f) / q2), 0.0, 0.3);
    EXPECT_NEAR (ReverbMeasure::powerDb (passBandAt (10.0f) / q2), ReverbMeasure::powerDb (1.0 / 5.0), 0.3);
}

// At 22.05 and 32 kHz a 20 kHz corner lies above Nyquist; the filter must stay stable and act
// as (nearly) open for a low-pass.
TEST (SpringReverb, OutputFilterStaysStableAtLowRates)
{
    for (const double rate : { 22050.0, 32000.0 })
    {
        const auto input = noise ((int) rate, 0.3f);
        const auto renderWith = [&] (bool on, bool highPass, float q)
        {
            ReverbRig rig (rate, 256);
            if (on)
                setOutputFilter (rig.reverb, highPass, 20000.0f, q);
            return rig.render (input, (int) rate);
        };

        const auto open = renderWith (false, false, 0.707f);
        const auto lowPass = renderWith (true, false, 0.707f);
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        EXPECT_NEAR (ReverbMeasure::powerDb (bandPowerOf (lowPass, 0, 4096, 100, 3000, rate)
                                             / bandPowerOf (open, 0, 4096, 100, 3000, rate)), 0.0, 1.0);

        for (const bool highPass : { false, true })
        {
            const auto resonant = renderWith (true, highPass, 10.0f);
            EXPECT_TRUE (SignalMeasure::allFinite (resonant));
            EXPECT_LE (SignalMeasure::peak (channel (resonant, 0), resonant.getNumSamples()), 1.0f);
        }
    }
}

// Snap jumps to the new corner at the next block and reset clears what the filter remembered, so
// after turning on, a filter with a stale past sounds exactly like a fresh one.
TEST (SpringReverb, OutputFilterSnapAndResetForgetThePast)
{
    const auto input = noise ((int) testRate, 0.3f);

    for (const bool requestReset : { true, false })
    {
        ReverbRig stale, fresh;
        stale.beforeBlock = [&] (juce::int64 pos)
        {
            if (pos == 0)
                setOutputFilter (stale.reverb, false, 120.0f, 10.0f);
            if (pos == 9216)
                stale.reverb.outFiltEnabled = false;
        };

        const auto a = stale.render (input, 12288);
        const auto b = fresh.render (input, 12288);
        juce::ignoreUnused (a, b);

        for (auto* rig : { &stale, &fresh })
        {
            setOutputFilter (rig->reverb, false, 3300.0f, 10.0f);
            rig->reverb.outFiltStepped = false;
            rig->reverb.outFiltReset = requestReset;
        }

        const auto afterStale = stale.render (input, 4096);
        const auto afterFresh = fresh.render (input, 4096);

        int differing = 0;
        for (int i = 0; i < 4096; ++i)
            differing += afterStale.getSample (0, i) != afterFresh.getSample (0, i) ? 1 : 0;

        if (requestReset)
            EXPECT_EQ (differing, 0);
        else
            EXPECT_GT (differing, 0) << "without a reset the old state rings on";
    }
}

//==============================================================================
// Width scales the side signal: 0 gives identical channels, 1 the tank's own image, 2 twice its side.
TEST (SpringReverb, WidthScalesTheSideSignal)
{
    const auto input = sirenLike ((int) testRate, testRate, 0.5f);
    const auto sideToMid = [&] (float width)
    {
        ReverbRig rig;
        rig.reverb.width = width;
        const auto out = rig.render (input, (int) testRate);

        double side = 0.0, mid = 0.0;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double l = out.getSample (0, i), r = out.getSample (1, i);
            side += (l - r) * (l - r);
            mid += (l + r) * (l + r);
        }
        return std::sqrt (side / mid);
    };

    EXPECT_EQ (sideToMid (0.0f), 0.0);
    const double natural = sideToMid (1.0f);
    EXPECT_GT (natural, 0.1);
    EXPECT_NEAR (sideToMid (2.0f), 2.0 * natural, 1.0e-4);
    EXPECT_NEAR (sideToMid (0.5f), 0.5 * natural, 1.0e-4);
}

TEST (SpringReverb, MonoBusGetsTheMidSignal)
{
    const auto input = sirenLike ((int) testRate, testRate, 0.5f);
    ReverbRig stereo (testRate, 512, 2), mono (testRate, 512, 1);
    const auto s = stereo.render (input, (int) testRate);
    const auto m = mono.render (input, (int) testRate);

    for (int i = 0; i < s.getNumSamples(); ++i)
        ASSERT_NEAR (m.getSample (0, i), 0.5f * (s.getSample (0, i) + s.getSample (1, i)), 1.0e-6f) << i;
}

// A new wet level is reached over a 15 ms straight ramp, never in a jump.
TEST (SpringReverb, WetLevelGlidesOver15ms)
{
    const auto input = sirenLike ((int) testRate, testRate, 0.5f);
    ReverbRig steady, faded;
    const int change = 24576;
    faded.beforeBlock = [&] (juce::int64 pos) { if (pos == change) faded.reverb.wetLevel = 0.0f; };

    const auto a = steady.render (input, (int) testRate);
    const auto b = faded.render (input, (int) testRate);
    const int ramp = (int) std::floor (0.015 * testRate);

    for (int j = 0; j < ramp; ++j)
    {
        const float reference = a.getSample (0, change + j);
        if (std::abs (reference) > 1.0e-3f)
        {
            ASSERT_NEAR (b.getSample (0, change + j) / reference, 1.0 - (j + 1.0) / ramp, 1.0e-3) << j;
        }
    }

    EXPECT_EQ (SignalMeasure::peak (channel (b, 0, change + ramp), b.getNumSamples() - change - ramp), 0.0f);
}

//==============================================================================
// The band switches decide which part of the send reaches the springs: the low band alone is
// darkest, the top band alone brightest, no band at all is silence.
TEST (SpringReverb, InputBandsShapeWhatReachesTheTank)
{
    const auto input = noise ((int) testRate, 0.3f);
    const auto centroidWith = [&] (bool low, bool mid, bool top)
    {
        ReverbRig rig;
        rig.reverb.bandLow = low;
        rig.reverb.bandMid = mid;
        rig.reverb.bandTop = top;
        rig.reverb.setBands();
        const auto out = rig.render (input, (int) testRate);
        const double level = SignalMeasure::rms (channel (out, 0), out.getNumSamples());
        return std::make_pair (level, ReverbMeasure::spectralCentroid (channel (out, 0), out.getNumSamples(), testRate));
    };

    EXPECT_EQ (centroidWith (false, false, false).first, 0.0);

    const double lowOnly = centroidWith (true, false, false).second;
    const double lowMid = centroidWith (true, true, false).second;
    const double midOnly = centroidWith (false, true, false).second;
    const double midTop = centroidWith (false, true, true).second;
    const double topOnly = centroidWith (false, false, true).second;
    const double all = centroidWith (true, true, true).second;

    EXPECT_LT (lowOnly, lowMid);
    EXPECT_LT (lowMid, all);
    EXPECT_LT (midOnly, midTop);
    EXPECT_LT (midTop, topOnly);
    EXPECT_LT (all, topOnly);
    EXPECT_EQ (centroidWith (true, false, true).second, all) << "low and top pass the whole range";
}

TEST (SpringReverb, TailRingsOutWithAllBandsOff)
{
    ReverbRig rig;
    rig.render (noise (4800, 0.5f), 4800);
    rig.reverb.bandLow = rig.reverb.bandMid = rig.reverb.bandTop = false;
    rig.reverb.setBands();

    const auto out = rig.render (noise (48000, 0.5f), 48000);
    const auto levels = ReverbMeasure::levelDb (channel (out, 0), 48000, 4800);
    EXPECT_GT (levels.front(), -40.0);
    EXPECT_LT (levels.back(), levels.front() - 10.0);
}

// Reset (the host stopping audio) forgets everything the send left behind, the input filter
// included: nothing of the old sound may come back through the cleared springs.
TEST (SpringReverb, ResetLeavesNothingToSoundAgain)
{
    ReverbRig rig;
    setOutputFilter (rig.reverb, false, 2000.0f, 4.0f);
    rig.render (sirenLike (9600, testRate, 0.8f), 9600);
    rig.reverb.reset();

    const auto after = rig.renderSilence (24000);
    EXPECT_EQ (SignalMeasure::peak (channel (after, 0), 24000), 0.0f);
    EXPECT_EQ (SignalMeasure::peak (channel (after, 1), 24000), 0.0f);
}

// A strike asked for just before the host stops audio belongs to the sound that stopped: it must not
// go off when audio starts again.
TEST (SpringReverb, ResetDropsACrashThatHasNotStarted)
{
    ReverbRig struck, stopped;
    struck.reverb.crash (1.0f);
    stopped.reverb.crash (1.0f);
    stopped.reverb.reset();

    EXPECT_GT (SignalMeasure::rms (channel (struck.renderSilence (9600), 0), 9600), 0.01f);

    const auto after = stopped.renderSilence (9600);
    EXPECT_EQ (SignalMeasure::peak (channel (after, 0), 9600), 0.0f);
    EXPECT_EQ (SignalMeasure::peak (channel (after, 1), 9600), 0.0f);
}

// A new reverb's tank already runs at the reverb's own decay, damping, width and dispersion, and its
// input filter follows its band switches: it rings exactly like one whose settings were all just
// passed through their setters, as a restored session passes them.
TEST (SpringReverb, ANewReverbRingsAsItsOwnSettingsDerive)
{
    ReverbRig fresh, written;
    OwnSettings::apply (written.reverb);
    written.reverb.prepare ({ written.sampleRate, (juce::uint32) written.blockSize, 2 });

    const auto& tank = fresh.reverb.tank;
    EXPECT_EQ (tank.tankDecay.load(), 0.92f);
    EXPECT_EQ (tank.tankDamping.load(), 1.0f - 0.18f);
    EXPECT_DOUBLE_EQ (tank.spread.load(), 0.04);
    EXPECT_EQ (tank.dispersionAmount.load(), 0.62f / 0.9f);

    const auto input = sirenLike (9600, testRate, 0.5f);
    const auto heard = fresh.render (input, 96000);
    EXPECT_GT (SignalMeasure::rms (channel (heard, 0, 48000), 48000), 1.0e-3f) << "the long decay still rings a second later";
    EXPECT_EQ (SignalMeasure::firstDifference (heard, written.render (input, 96000)), "");
}

// Disabled, the reverb neither reads its send nor advances: its tail resumes where it stopped.
TEST (SpringReverb, DisabledReverbHoldsItsTail)
{
    const auto input = sirenLike (9600, testRate, 0.5f);
    ReverbRig paused, running;
    paused.render (input, 12800);
    running.render (input, 12800);

    paused.reverb.enabled = false;
    const auto silent = paused.render (input, 6400);
    EXPECT_EQ (SignalMeasure::peak (channel (silent, 0), 6400), 0.0f);
    EXPECT_FALSE (paused.reverb.sendFilled.load()) << "a disabled reverb still consumes its send";

    paused.reverb.enabled = true;
    const auto resumed = paused.renderSilence (9600);
    const auto reference = running.renderSilence (9600);
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (resumed.getSample (1, i), reference.getSample (1, i)) << i;
}

// Once the tank has settled, silent blocks are skipped; what glides on meanwhile (wet level, output
// filter, tank controls, the springs' wander) must come out exactly as if every sample had been
// computed, so the next strike sounds the same.
TEST (SpringReverb, SkippedSilenceSoundsLikeComputedSilence)
{
    const auto input = noise ((int) (0.3 * testRate), 0.5f);
    const int pause = (int) (7.0 * testRate), total = 2 * (int) input.size() + pause;
    std::vector<float> send ((size_t) total, 0.0f);
    std::copy (input.begin(), input.end(), send.begin());
    std::copy (input.begin(), input.end(), send.begin() + (long) input.size() + pause);

    ReverbRig skipping (testRate, 100), computing (testRate, 100);
    computing.reverb.tank.skipWhenQuiet = false;
    bool settled = false;

    for (auto* rig : { &skipping, &computing })
    {
        rig->reverb.setRoomSize (0.0f);
        setOutputFilter (rig->reverb, false, 1030.0f, 4.0f);
        rig->reverb.outFiltStepped = false;
    }

    juce::int64 settledAt = -1;
    skipping.beforeBlock = [&] (juce::int64 pos)
    {
        if (settledAt < 0 && skipping.reverb.tank.isQuiet())
            settledAt = pos;

        // Long after the tank settled (the output filter has rung out too, whole blocks are
        // skipped) the settings change, 500 samples before the strike: the glides are under way.
        if (settledAt >= 0 && pos == (juce::int64) input.size() + pause - 500)
        {
            settled = true;
            for (auto* rig : { &skipping, &computing })
            {
                rig->reverb.wetLevel = 0.3f;
                rig->reverb.outFiltCutoffTarget = 4700.0f;
                rig->reverb.outFiltResonanceTarget = 1.0f;
                rig->reverb.setDispersion (0.2f);
                rig->reverb.setDamping (0.9f);
            }
        }

        if (pos == (juce::int64) input.size() + pause)
        {
            // Ramps shorter than the springs' delay end before anything sounds again, so the
            // glides are compared where they stand.
            EXPECT_EQ (skipping.reverb.wetGain.getCurrentValue(), computing.reverb.wetGain.getCurrentValue());
            EXPECT_EQ (skipping.reverb.cutoffNow, computing.reverb.cutoffNow);
            EXPECT_EQ (skipping.reverb.qNow, computing.reverb.qNow);

            for (auto* rig : { &skipping, &computing })
                rig->reverb.crash (0.8f);
        }
    };

    // The rigs run block by block in step, so a change lands on both before the same block.
    juce::AudioBuffer<float> a (2, total), b (2, total);
    for (int start = 0; start < total; start += 100)
    {
        const std::vector<float> piece (send.begin() + start, send.begin() + start + 100);
        const auto x = skipping.render (piece, 100);
        const auto y = computing.render (piece, 100);
        for (int c = 0; c < 2; ++c)
        {
            a.copyFrom (c, start, x, c, 0, 100);
            b.copyFrom (c, start, y, c, 0, 100);
        }
    }

    EXPECT_TRUE (settled) << "the tank must settle to exact silence in the pause";
    int firstDifference = -1;
    for (int i = 0; i < total && firstDifference < 0; ++i)
        if (a.getSample (0, i) != b.getSample (0, i) || a.getSample (1, i) != b.getSample (1, i))
            firstDifference = i;
    EXPECT_EQ (firstDifference, -1);
    EXPECT_GT (SignalMeasure::peak (channel (a, 0, total - (int) input.size()), (int) input.size()), 0.01f);
}

//==============================================================================
// Long renders at every rate and a spread of block sizes with every setting at its extreme: the
// output stays finite and free of subnormal numbers, and once the input stops the tail falls
// below 1e-20.
struct ExtremeCase
{
    double rate;
    int blockSize;
    bool highPass;
};

class SpringReverbExtremes : public testing::TestWithParam<ExtremeCase> {};

TEST_P (SpringReverbExtremes, StayFiniteAndDecayToSilence)
{
    const auto c = GetParam();
    ReverbRig rig (c.rate, c.blockSize);
    auto& r = rig.reverb;
    r.setRoomSize (1.0f);
    r.setDamping (0.0f);
    r.setDispersion (0.9f);
    r.setWidth (1.0f);
    r.width = 4.0f;
    r.wetLevel = 1.0f;
    r.tank.dwell = 1.0f;
    r.bandLow = true;
    r.setBands();
    r.prepare ({ c.rate, (juce::uint32) c.blockSize, 2 });
    setOutputFilter (r, c.highPass, c.highPass ? 38.0f : 20000.0f, 10.0f);
    r.crash (1.0f);

    const int second = (int) c.rate;
    bool silentYet = false;
    for (int s = 0; s < 120 && ! silentYet; ++s)
    {
        const auto out = s == 0 ? rig.render (sirenLike (second, c.rate, 1.0f), second) : rig.renderSilence (second);
        ASSERT_TRUE (SignalMeasure::allFinite (out)) << "second " << s;
        ASSERT_FALSE (SignalMeasure::anySubnormal (out)) << "second " << s;
        ASSERT_LE (SignalMeasure::peak (channel (out, 0), second), 1.0f);

        silentYet = SignalMeasure::peak (channel (out, 0), second) < 1.0e-20f
                 && SignalMeasure::peak (channel (out, 1), second) < 1.0e-20f;
    }

    EXPECT_TRUE (silentYet) << "the tail must die away within two minutes";
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SpringReverbExtremes,
                          testing::Values (ExtremeCase { 22050.0, 1, false },
                                           ExtremeCase { 32000.0, 4096, true },
                                           ExtremeCase { 44100.0, 64, false },
                                           ExtremeCase { 48000.0, 17, true },
                                           ExtremeCase { 88200.0, 512, false },
                                           ExtremeCase { 96000.0, 4096, true },
                                           ExtremeCase { 192000.0, 256, false }),
                          [] (const testing::TestParamInfo<ExtremeCase>& p)
                          {
                              return std::to_string ((int) p.param.rate) + "Hz_block" + std::to_string (p.param.blockSize)
                                   + (p.param.highPass ? "_highPass" : "_lowPass");
                          });

// Every number a session, preset or host can write may be NaN, infinite or absurd; none may reach
// the output, and the reverb keeps working once sane values return.
TEST (SpringReverb, DamagedSettingsNeverReachTheOutput)
{
    ReverbRig rig;
    auto& r = rig.reverb;

    auto input = sirenLike (24000, testRate, 0.5f);
    input[100] = badNaN;
    input[2000] = badInf;
    input[3000] = -1.0e30f;

    r.setRoomSize (badNaN);
    r.setDamping (badInf);
    r.setWidth (badNaN);
    r.setDispersion (-badInf);
    r.wetLevel = 1.0e30f;
    r.width = -1.0e30f;
    r.tank.dwell = badNaN;
    r.tank.tankDecay = 1.0e30f;
    r.tank.dispersionAmount = -badInf;
    r.tank.crashScale = badInf;
    r.tank.spread = std::numeric_limits<double>::quiet_NaN();
    r.hpFreq = badNaN;
    r.lpFreq = badInf;
    r.lpOn = true;
    r.prepare ({ testRate, 512, 2 });
    setOutputFilter (r, false, badNaN, badNaN);
    r.outFiltResonanceTarget = badInf;
    r.crash (badNaN);

    const auto out = rig.render (input, 48000);
    EXPECT_TRUE (SignalMeasure::allFinite (out));
    EXPECT_LE (SignalMeasure::peak (channel (out, 0), 48000), 1.0f);
    EXPECT_GT (SignalMeasure::peak (channel (out, 0), 48000), 0.01f);

    EXPECT_FALSE (std::isnan (r.roomSize.load())) << "a damaged setting is ignored, not stored";
    EXPECT_TRUE (std::isfinite (r.meter.load()));
}

// The audio thread allocates nothing: not in the first block after prepare, nor after another
// thread retunes the output filter, strikes a crash or moves every control.
TEST (SpringReverb, ProcessNeverAllocates)
{
    ReverbRig rig (testRate, 512);
    auto& r = rig.reverb;
    setOutputFilter (r, true, 1030.0f, 4.0f);
    r.crash (1.0f);
    r.prepare ({ testRate, 512, 2 });

    const auto input = sirenLike (512, testRate, 0.5f);
    {
        AllocationGuard guard;
        rig.render (input, 512);
        EXPECT_EQ (guard.allocations(), 0u) << "first block after prepare";
    }

    std::thread ([&r]
    {
        setOutputFilter (r, false, 330.0f, 8.0f);
        r.setRoomSize (0.2f);
        r.setDispersion (0.1f);
        r.setDamping (0.9f);
        r.wetLevel = 0.3f;
        r.crash (0.5f);
    }).join();

    AllocationGuard guard;
    rig.render (input, 4096);
    EXPECT_EQ (guard.allocations(), 0u) << "after changes from another thread";
}
