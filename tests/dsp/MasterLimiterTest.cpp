/*
 * Exercises MasterLimiter through LimiterRig, which feeds whole signals in blocks of shifting size
 * so that state carried across block boundaries is tested everywhere. The suites check the
 * look-ahead delay and bit-exact pass-through of quiet audio, and that hostile programmes never
 * exceed the ceiling. They also cover the gain's fall and exponential release, stereo linking and
 * the mono path, live attack changes, and replacement of bad ceilings and non-finite settings.
 * Output must be bit-identical whether or not quiet blocks are skipped and however a host splits
 * blocks. Expected values are read from the output, which lags the input by the look-ahead.
 */
#include "dsp/MasterLimiter.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <limits>
#include <vector>

namespace
{
    using Signal = std::vector<float>;

    /** Runs the limiter over whole signals in blocks of changing size (1 to 700 samples). */
    struct LimiterRig
    {
        // prepare is given the look-ahead derived from the rate, the same value the look-ahead
        // cases expect.
        explicit LimiterRig (double rate = 48000.0) : sampleRate (rate)
        {
            limiter.prepare (rate, MasterLimiter::lookaheadForSampleRate (rate));
        }

        /** Limits `left` (and `right` unless mono) in place; `beforeBlock` gets each block's start. */
        void run (Signal& left, Signal* right, const std::function<void (int)>& beforeBlock = {})
        {
            // The sizes cycle, mixing single samples, odd lengths and a block longer than every
            // look-ahead used here; the last block is cut to what remains.
            static constexpr int sizes[] = { 64, 1, 700, 13, 256, 2, 511, 32 };
            const int total = (int) left.size();

            for (int start = 0, b = 0; start < total; ++b)
            {
                const int k = juce::jmin (total - start, sizes[b % (int) std::size (sizes)]);
                // This is called before the block is processed, so settings stored here take
                // effect from that block's first sample.
                if (beforeBlock)
                    beforeBlock (start);

                limiter.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, k);
                start += k;
            }
        }

        int lookahead() const { return limiter.lookahead; }

        MasterLimiter limiter;
        double sampleRate;
    };

    float peakOf (const Signal& s)
    {
        float p = 0.0f;
        for (const float v : s)
            p = std::max (p, std::abs (v));
        return p;
    }

    // Relative slack on the ceiling: a 0.977 ceiling may be exceeded by about 1e-4 * 0.977.
    constexpr float ceilingTolerance = 1.0e-4f;
}

//==============================================================================
struct LookaheadCase { double sampleRate; int lookahead; };

class MasterLimiterLookahead : public testing::TestWithParam<LookaheadCase> {};

TEST_P (MasterLimiterLookahead, QuietSignalPassesBitExactDelayedByTheLookahead)
{
    const auto c = GetParam();
    EXPECT_EQ (MasterLimiter::lookaheadForSampleRate (c.sampleRate), c.lookahead);

    LimiterRig rig (c.sampleRate);
    ASSERT_EQ (rig.lookahead(), c.lookahead);

    juce::Random random (5);
    const int n = 20000;
    Signal left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // 0.976 stays under the 0.977 default ceiling, so the limiter never acts and the output
        // must equal the input exactly.
        left[(size_t) i] = 0.976f * (random.nextFloat() * 2.0f - 1.0f);
        right[(size_t) i] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
    }

    const Signal inLeft = left, inRight = right;
    rig.run (left, &right);

    // The delay line starts at zero, so the first lookahead output samples are silence.
    for (int i = 0; i < c.lookahead; ++i)
    {
        ASSERT_EQ (left[(size_t) i], 0.0f);
        ASSERT_EQ (right[(size_t) i], 0.0f);
    }

    for (int i = c.lookahead; i < n; ++i)
    {
        ASSERT_EQ (left[(size_t) i], inLeft[(size_t) (i - c.lookahead)]) << "sample " << i;
        ASSERT_EQ (right[(size_t) i], inRight[(size_t) (i - c.lookahead)]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, MasterLimiterLookahead, testing::Values (
    LookaheadCase { 44100.0, 133 },
    LookaheadCase { 48000.0, 144 },
    LookaheadCase { 96000.0, 288 },
    LookaheadCase { 22050.0, 67 },
    LookaheadCase { 192000.0, 576 },
    LookaheadCase { 2000.0, 8 }));

//==============================================================================
struct ProgrammeCase
{
    const char* name;
    // Gets the sample index and the shared generator; the right channel asks for index i + 7919,
    // so index-driven spikes land in different places than on the left.
    std::function<float (int, juce::Random&)> sample;
};

struct SettingsCase
{
    const char* name;
    float ceiling, attackMs, releaseMs;
    double sampleRate;
};

class MasterLimiterCeiling : public testing::TestWithParam<std::tuple<ProgrammeCase, SettingsCase>> {};

TEST_P (MasterLimiterCeiling, OutputNeverExceedsTheCeiling)
{
    const auto& [programme, settings] = GetParam();

    LimiterRig rig (settings.sampleRate);
    rig.limiter.ceiling.store (settings.ceiling);
    rig.limiter.attackMs.store (settings.attackMs);
    rig.limiter.releaseMs.store (settings.releaseMs);
    // releaseCoef is stored alongside releaseMs, since prepare set it from the default release.
    rig.limiter.releaseCoef.store (MasterLimiter::releaseCoefficientFor (settings.releaseMs, settings.sampleRate));

    juce::Random random (17);
    const int n = 60000;
    Signal left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = programme.sample (i, random);
        right[(size_t) i] = programme.sample (i + 7919, random);
    }

    rig.run (left, &right);

    // Every sample is checked, including the leading silence, both for finiteness and against the
    // tolerance-widened ceiling.
    const float limit = settings.ceiling * (1.0f + ceilingTolerance);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "sample " << i;
        ASSERT_LE (std::abs (left[(size_t) i]), limit) << programme.name << ", sample " << i;
        ASSERT_LE (std::abs (right[(size_t) i]), limit) << programme.name << ", sample " << i;
    }
}

namespace
{
    float noise (juce::Random& r) { return r.nextFloat() * 2.0f - 1.0f; }

    const ProgrammeCase programmes[] = {
        { "loud noise", [] (int, juce::Random& r) { return 4.0f * noise (r); } },
        { "huge single spikes in silence", [] (int i, juce::Random&)
            {
                // Every 1000th sample is a spike, with heights cycling through this table and
                // alternating sign; 3e38 is close to the largest finite float.
                static constexpr float heights[] = { 1.0e30f, 1.0f, 3.0e38f, 1.0e6f, 1.5f, 1.0e3f };
                return i % 1000 == 0 ? heights[(i / 1000) % 6] * ((i / 1000) % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
            } },
        { "spikes over a steady tone", [] (int i, juce::Random& r)
            {
                const float bed = 0.6f * (float) std::sin (i * 0.0571);
                // Every 397th sample adds 1 to 1e6 (10 to the power 0 to 6) on top of a 0.6 tone.
                return i % 397 == 0 ? bed + std::pow (10.0f, 6.0f * r.nextFloat()) : bed;
            } },
        { "alternating extremes", [] (int i, juce::Random& r)
            { return i % 3 == 0 ? (i % 2 == 0 ? 3.0e38f : -3.0e38f) : 1.0e-3f * noise (r); } },
        { "bursts of wide dynamics", [] (int i, juce::Random& r)
            { return std::exp (20.0f * (float) std::sin (i * 0.0013)) * 1.0e-3f * noise (r); } },
        { "non-finite mixed in", [] (int i, juce::Random& r)
            {
                // The checks run in order, so indices divisible by both 101 and 103, including 0,
                // give NaN.
                if (i % 101 == 0) return std::numeric_limits<float>::quiet_NaN();
                if (i % 103 == 0) return std::numeric_limits<float>::infinity();
                if (i % 107 == 0) return -std::numeric_limits<float>::infinity();
                return 3.0f * noise (r);
            } },
    };

    // Combine pairs each of these with every programme, 24 cases in all; the sample rates vary
    // too, so look-ahead and window lengths differ per case.
    const SettingsCase limiterSettings[] = {
        { "defaults", 0.977f, 0.5f, 100.0f, 48000.0 },
        { "slow attack, fast release", 0.977f, 50.0f, 10.0f, 44100.0 },
        { "fast attack, slow release", 0.977f, 0.1f, 1000.0f, 96000.0 },
        { "low ceiling", 0.3f, 2.0f, 40.0f, 22050.0 },
    };

    // Keeps only letters and digits: 'slow attack, fast release' becomes 'slowattackfastrelease',
    // joined to the programme's name by an underscore.
    std::string caseName (const char* text)
    {
        std::string name;
        for (const char* p = text; *p != 0; ++p)
            if (std::isalnum ((unsigned char) *p))
                name += *p;
        return name;
    }
}

INSTANTIATE_TEST_SUITE_P (Programmes, MasterLimiterCeiling,
    testing::Combine (testing::ValuesIn (programmes), testing::ValuesIn (limiterSettings)),
    [] (const testing::TestParamInfo<MasterLimiterCeiling::ParamType>& p)
    {
        return caseName (std::get<0> (p.param).name) + "_" + caseName (std::get<1> (p.param).name);
    });

//==============================================================================
TEST (MasterLimiter, FullScaleSampleInSilenceLeavesAtTheCeiling)
{
    LimiterRig rig (44100.0);
    Signal left (4000, 0.0f), right (4000, 0.0f);
    left[1000] = 1.0f;
    right[1000] = -1.0f;
    rig.run (left, &right);

    // An attack of 0.5 ms at 44.1 kHz is 22.05 samples, which gives a 22-sample window here.
    EXPECT_EQ (rig.limiter.window, 22);
    // The spike leaves 133 samples later, the 44.1 kHz look-ahead, at the ceiling on both
    // channels, with its sign kept.
    EXPECT_NEAR (left[(size_t) (1000 + 133)], 0.977f, 0.977f * ceilingTolerance);
    EXPECT_NEAR (right[(size_t) (1000 + 133)], -0.977f, 0.977f * ceilingTolerance);
    EXPECT_NEAR (peakOf (left), 0.977f, 0.977f * ceilingTolerance);
}

class MasterLimiterRelease : public testing::TestWithParam<float> {};

TEST_P (MasterLimiterRelease, GainFallsAheadOfThePeakAndRecoversWithTheRelease)
{
    // A steady bed under the ceiling shows the gain; one sample of `height` pulls it down.
    const float height = GetParam();
    const double rate = 44100.0;
    LimiterRig rig (rate);
    const int L = rig.lookahead();
    const float bed = 0.5f;
    const int spike = 2000;

    // One second of steady 0.5; only the spike exceeds the ceiling.
    Signal left ((size_t) rate, bed);
    left[(size_t) spike] = height;
    rig.run (left, nullptr);

    const int window = rig.limiter.window;
    ASSERT_EQ (window, 22);
    const double needed = 0.977 / height;
    // Because the bed is constant, output / bed is the gain applied at that output sample whatever
    // the delay, once past the first L samples.
    const auto gainAt = [&] (int i) { return left[(size_t) i] / bed; };

    // The look-ahead: the gain starts to fall L samples before the peak leaves and is fully down
    // one attack window later.
    EXPECT_EQ (gainAt (spike - 1), 1.0f) << "untouched before the peak enters the look-ahead";
    // Output sample spike is the moment the peak entered the look-ahead at the input, so the gain
    // has already begun to fall.
    EXPECT_LT (gainAt (spike), 1.0f);
    EXPECT_NEAR (gainAt (spike + window - 1), needed, 1.0e-6) << "fully reduced after one attack window";
    EXPECT_NEAR (gainAt (spike + L - 1), needed, 1.0e-6) << "and held up to the peak";
    EXPECT_NEAR (left[(size_t) (spike + L)], 0.977f, 0.977f * ceilingTolerance) << "the peak leaves at the ceiling";

    for (const double ms : { 10.0, 50.0, 100.0, 200.0, 400.0 })
    {
        // The release runs from the step the peak left the window; the moving average centres it
        // half a window later.
        const int k = (int) std::lround (ms * 0.001 * rate);
        // Example at 10 ms: k = 441 and t = 441 + 1 - 10.5 = 431.5; exp(-431.5 / 4410) is about
        // 0.907, so a full-scale spike still leaves a reduction of 0.023 * 0.907, about 0.0209.
        const double t = k + 1.0 - (window - 1) / 2.0;
        // 0.1 * rate is the 100 ms default release as a time constant in samples.
        const double expectedReduction = (1.0 - needed) * std::exp (-t / (0.1 * rate));
        EXPECT_NEAR (1.0 - gainAt (spike + L + k), expectedReduction, 1.0e-4) << ms << " ms after the peak";
    }
}

// Heights 1 and 10 need gains of 0.977 and 0.0977, reductions of 0.023 and 0.9023, so the release
// is checked both shallow and deep.
INSTANTIATE_TEST_SUITE_P (Heights, MasterLimiterRelease, testing::Values (1.0f, 10.0f),
                          [] (const testing::TestParamInfo<float>& p) { return p.param > 1.0f ? std::string ("TenTimesFullScale") : std::string ("FullScale"); });

TEST (MasterLimiter, MonoBusLimitsTheLeftChannelOnItsOwnPeak)
{
    juce::Random random (3);
    Signal loud (30000), quiet (30000);
    for (size_t i = 0; i < loud.size(); ++i)
    {
        loud[i] = 3.0f * (random.nextFloat() * 2.0f - 1.0f);
        quiet[i] = 0.2f * (random.nextFloat() * 2.0f - 1.0f);
    }

    // Mono: the same as a stereo pair of identical channels.
    LimiterRig mono, pair;
    Signal monoLeft = loud, pairLeft = loud, pairRight = loud;
    mono.run (monoLeft, nullptr);
    pair.run (pairLeft, &pairRight);
    // Vector equality compares every sample exactly, with no tolerance.
    EXPECT_EQ (monoLeft, pairLeft);
    EXPECT_LE (peakOf (monoLeft), 0.977f * (1.0f + ceilingTolerance));

    // A quiet mono channel is left alone; in stereo a loud partner pulls it down with it.
    LimiterRig quietMono, linked;
    Signal quietAlone = quiet, quietLinked = quiet, loudRight = loud;
    quietMono.run (quietAlone, nullptr);
    linked.run (quietLinked, &loudRight);
    // At the default 48 kHz, sample 10000 is the quiet input 144 samples earlier, untouched by any
    // gain.
    EXPECT_EQ (quietAlone[10000], quiet[(size_t) (10000 - quietMono.lookahead())]);
    // Linking: the loud right channel's gain applies to the quiet left, cutting its peak by over
    // 10%.
    EXPECT_LT (peakOf (quietLinked), 0.9f * peakOf (quiet));
}

TEST (MasterLimiter, AttackChangeContinuesAsIfTheNewAttackHadAlwaysBeenSet)
{
    // The smoothed gains of the whole look-ahead are kept, so a new attack time averages the
    // real history at once: no jump, no settling from a guessed sum.
    const double rate = 44100.0;
    const float bed = 0.5f;

    for (const auto& [from, to] : { std::pair { 0.5f, 20.0f }, std::pair { 20.0f, 0.1f }, std::pair { 0.1f, 1.0f } })
    {
        Signal input (30000, bed);
        input[2000] = 8.0f;
        input[2100] = -3.0f;

        LimiterRig changed (rate), reference (rate);
        changed.limiter.attackMs.store (from);
        reference.limiter.attackMs.store (to);

        // 1500 samples after the 8.0 peak leaves the delay, the gain is still recovering, so the
        // moving average is mid-change when the attack switches.
        const int changeAfter = 2000 + changed.lookahead() + 1500;   // while the gain recovers
        int changedAt = -1;

        Signal changedOut = input, referenceOut = input;
        reference.run (referenceOut, nullptr);
        // The first block starting at or past changeAfter gets the new attack before it runs, so
        // changedAt is a block boundary.
        changed.run (changedOut, nullptr, [&] (int start)
        {
            if (start >= changeAfter && changedAt < 0)
            {
                changed.limiter.attackMs.store (to);
                changedAt = start;
            }
        });

        ASSERT_GT (changedAt, 0);
        // Keeps the test from passing trivially: before the switch the two outputs still differ.
        EXPECT_GT (std::abs (changedOut[(size_t) changedAt - 1] - referenceOut[(size_t) changedAt - 1]), 1.0e-4f)
            << "the two attack times do differ before the change";

        // From the switch on, the output matches the run that always had the new attack to within
        // 1e-6, so no history is lost or rebuilt when the window changes.
        for (size_t i = (size_t) changedAt; i < input.size(); ++i)
            ASSERT_NEAR (changedOut[i], referenceOut[i], 1.0e-6f) << from << " -> " << to << " ms, sample " << i;
    }
}

//==============================================================================
struct CeilingCase { float setting; float effective; };

class MasterLimiterBadCeiling : public testing::TestWithParam<CeilingCase> {};

TEST_P (MasterLimiterBadCeiling, UnusableCeilingsAreReplacedOrClamped)
{
    const auto c = GetParam();
    LimiterRig rig;
    rig.limiter.ceiling.store (c.setting);

    juce::Random random (11);
    Signal left (20000), right (20000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 3.0f * (random.nextFloat() * 2.0f - 1.0f);
        // The right channel mirrors the left, so the linked gain is the same whichever side peaks.
        right[i] = -left[i];
    }

    rig.run (left, &right);
    EXPECT_LE (peakOf (left), c.effective * (1.0f + ceilingTolerance));
    // The lower bound shows that the 3x noise is really driven up to the effective ceiling, not
    // held far below it.
    EXPECT_GE (peakOf (left), c.effective * 0.99f);
}

// Non-finite ceilings fall back to 0.98; finite ones are clamped into 0.01 to 1.
INSTANTIATE_TEST_SUITE_P (Values, MasterLimiterBadCeiling, testing::Values (
    CeilingCase { std::numeric_limits<float>::quiet_NaN(), 0.98f },
    CeilingCase { std::numeric_limits<float>::infinity(), 0.98f },
    CeilingCase { 5.0f, 1.0f },
    CeilingCase { 0.0f, 0.01f },
    CeilingCase { -2.0f, 0.01f }));

TEST (MasterLimiter, NonFiniteInputAndSettingsBecomeSilenceNotNoise)
{
    LimiterRig rig;
    const int L = rig.lookahead();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    Signal left (48000, 0.25f), right (48000, -0.25f);
    left[3000] = nan;
    right[3000] = 0.1f;
    left[4000] = inf;
    right[4000] = -inf;
    left[5000] = 2.0f;   // a real peak after the bad samples still limits normally

    // Attack, release and the release coefficient are all NaN for the whole run, yet the output
    // must stay finite and the gain must recover.
    rig.limiter.attackMs.store (nan);
    rig.limiter.releaseMs.store (nan);
    rig.limiter.releaseCoef.store (nan);
    rig.run (left, &right);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;

    // The NaN sample becomes 0 on its own channel while its partner's 0.1 passes unchanged; both
    // infinities become 0.
    EXPECT_EQ (left[(size_t) (3000 + L)], 0.0f);
    EXPECT_EQ (right[(size_t) (3000 + L)], 0.1f);
    EXPECT_EQ (left[(size_t) (4000 + L)], 0.0f);
    EXPECT_EQ (right[(size_t) (4000 + L)], 0.0f);
    // The later 2.0 peak is still brought to the ceiling, so the bad samples did not leave the
    // gain stuck.
    EXPECT_NEAR (left[(size_t) (5000 + L)], 0.977f, 0.977f * ceilingTolerance);
    EXPECT_NEAR (left.back(), 0.25f, 1.0e-3f) << "the gain recovered";

    // A coefficient that would never let the gain recover is not used either.
    rig.limiter.releaseCoef.store (1.0f);
    // The rig keeps its state from the first run, and this signal continues straight after it.
    Signal again (48000, 0.25f);
    again[100] = 2.0f;
    rig.run (again, nullptr);
    EXPECT_NEAR (again.back(), 0.25f, 1.0e-3f);
}

TEST (MasterLimiter, DisabledPassesEverythingThroughTheSameDelay)
{
    LimiterRig rig;
    rig.limiter.enabled.store (false);
    Signal left (5000), right (5000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 2.0f * std::sin ((float) i * 0.01f);
        right[i] = -left[i];
    }

    const Signal in = left;
    rig.run (left, &right);
    // When disabled, the 2.0 sine is not limited, yet it still comes out lookahead samples late,
    // so toggling enabled keeps the timing unchanged.
    for (size_t i = (size_t) rig.lookahead(); i < left.size(); ++i)
        ASSERT_EQ (left[i], in[i - (size_t) rig.lookahead()]);
}

TEST (MasterLimiter, DefaultsAndPreparedCoefficient)
{
    MasterLimiter limiter;
    EXPECT_EQ (limiter.ceiling.load(), 0.977f);
    EXPECT_EQ (limiter.attackMs.load(), 0.5f);
    EXPECT_EQ (limiter.releaseMs.load(), 100.0f);
    EXPECT_EQ (limiter.releaseCoef.load(), 0.999f);

    limiter.prepare (44100.0, 133);
    // The comparison is exact: prepare turns the 100 ms default into exp(-1 / 4410) at 44.1 kHz.
    EXPECT_EQ (limiter.releaseCoef.load(), std::exp (-1.0f / 4410.0f));
    EXPECT_EQ (limiter.delayLeft.size(), 133u);
    EXPECT_EQ (limiter.gainHistory.size(), 133u);
    // The gain deques hold one slot more than the look-ahead, 134 for 133, while the delay line
    // and gain history hold exactly the look-ahead.
    EXPECT_EQ (limiter.dequeGains.size(), 134u);
    EXPECT_EQ (limiter.dequeTimes.size(), 134u);
}

TEST (MasterLimiter, ProcessNeverAllocates)
{
    MasterLimiter limiter;
    limiter.prepare (48000.0, 144);
    std::vector<float> left (512, 3.0f), right (512, -3.0f);

    // Only allocations made while the guard lives are counted; the attack change and the mono call
    // are covered too.
    AllocationGuard guard;
    limiter.process (left.data(), right.data(), 512);
    limiter.attackMs.store (7.0f);
    limiter.process (left.data(), nullptr, 512);
    EXPECT_EQ (guard.allocations(), 0u);
}

//==============================================================================
// At rest, blocks only pass through the delay line. After a release (whose gain may settle just
// below 1), through a pause with zeros of both signs, a damaged sample and settings that change,
// and into sound again, the output must be bit for bit the one every sample computed gives.
struct RestCase { double sampleRate; int blockSize; bool stereo; };   // block size 0: changing sizes

class MasterLimiterRest : public testing::TestWithParam<RestCase> {};

TEST_P (MasterLimiterRest, SkippedRestSoundsLikeComputedRest)
{
    const auto [rate, blockSize, stereo] = GetParam();
    // Converts seconds to a sample index, truncating; 3.6 s at 44.1 kHz is 158760 samples.
    const auto at = [rate = rate] (double seconds) { return (int) (seconds * rate); };
    const int total = at (3.6);

    Signal left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    for (int i = 0; i < total; ++i)
    {
        const double t = i / rate;
        const bool loud = t < 0.3 || (t >= 3.0 && t < 3.4);
        const float tone = (float) std::sin (juce::MathConstants<double>::twoPi * 330.0 * t);
        // The rest holds +0 and -0 in both channels; the memcmp comparison below tells the two
        // apart, so the sign of zero must survive.
        left[(size_t) i] = loud ? 2.0f * tone : (i % 5 == 0 ? -0.0f : 0.0f);
        right[(size_t) i] = loud ? -1.5f * tone : (i % 3 == 0 ? -0.0f : 0.0f);
    }
    // A NaN during the rest, at 2.2 s, inside the disabled stretch from 2.0 to 2.5 s.
    left[(size_t) at (2.2)] = std::numeric_limits<float>::quiet_NaN();
    left[(size_t) at (3.2)] = 8.0f;   // a spike in the second loud part

    struct Run { Signal left, right; int skippedBlocks = 0; bool skippedBelowUnity = false; };

    const auto render = [&] (bool skipping)
    {
        LimiterRig rig (rate);
        rig.limiter.skipWhenQuiet = skipping;
        Run run { left, right };

        // The settings move while at rest: a longer attack (new window), a faster release,
        // limiting off and on.
        const auto change = [&rig, &at] (int start)
        {
            // Each value is stored only when it differs, so each change lands once, on the first
            // block past its time; enabled is rewritten every block.
            if (start >= at (1.5) && rig.limiter.attackMs.load() != 2.0f)
                rig.limiter.attackMs.store (2.0f);
            if (start >= at (1.8) && rig.limiter.releaseMs.load() != 30.0f)
            {
                rig.limiter.releaseMs.store (30.0f);
                rig.limiter.releaseCoef.store (MasterLimiter::releaseCoefficientFor (30.0f, rig.sampleRate));
            }
            rig.limiter.enabled.store (! (start >= at (2.0) && start < at (2.5)));
        };

        const auto afterBlock = [&rig, &run]
        {
            if (rig.limiter.skippedLastBlock())
            {
                ++run.skippedBlocks;
                // A smoothedGain below 1 on a skipped block shows that resting is not limited to
                // unity gain.
                run.skippedBelowUnity = run.skippedBelowUnity || rig.limiter.smoothedGain < 1.0f;
            }
        };

        // With changing sizes the rig only calls back before each block, so the previous block is
        // tallied at the next block's start and the last one after run returns.
        if (blockSize == 0)
        {
            int previous = -1;
            rig.run (run.left, stereo ? &run.right : nullptr, [&] (int start)
            {
                if (previous >= 0)
                    afterBlock();
                previous = start;
                change (start);
            });
            afterBlock();
        }
        else
        {
            for (int start = 0; start < total; start += blockSize)
            {
                change (start);
                rig.limiter.process (run.left.data() + start, stereo ? run.right.data() + start : nullptr,
                                     juce::jmin (blockSize, total - start));
                afterBlock();
            }
        }

        return run;
    };

    // Identical input and settings, differing only in skipWhenQuiet.
    const auto skipping = render (true);
    const auto computing = render (false);

    EXPECT_GT (skipping.skippedBlocks, 0) << "the limiter never came to rest";
    EXPECT_TRUE (skipping.skippedBelowUnity) << "a settled release should rest just below unity gain";
    EXPECT_EQ (computing.skippedBlocks, 0);

    const auto firstDifference = [total] (const Signal& a, const Signal& b)
    {
        // memcmp compares bit patterns, so -0 against +0, or differing NaN bits, count as
        // differences where == would not.
        for (int i = 0; i < total; ++i)
            if (std::memcmp (&a[(size_t) i], &b[(size_t) i], sizeof (float)) != 0)
                return i;
        return total;
    };

    // A result of total means no sample differs.
    EXPECT_EQ (firstDifference (skipping.left, computing.left), total);
    if (stereo)
        EXPECT_EQ (firstDifference (skipping.right, computing.right), total);

    // Not a comparison of two silences: the spike is limited in both.
    EXPECT_NEAR (peakOf (computing.left), 0.977f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, MasterLimiterRest, testing::Values (
    RestCase { 44100.0, 1, true }, RestCase { 48000.0, 512, true }, RestCase { 48000.0, 0, true },
    RestCase { 96000.0, 0, false }, RestCase { 22050.0, 32, false }),
    [] (const testing::TestParamInfo<RestCase>& info)
    {
        // Names such as 48000Hz_changing_stereo.
        return std::to_string ((int) info.param.sampleRate) + "Hz_" + (info.param.blockSize == 0 ? std::string ("changing")
                                                                                                   : std::to_string (info.param.blockSize))
             + (info.param.stereo ? "_stereo" : "_mono");
    });

//==============================================================================
// The limiter carries all its state from block to block: how a host cuts the audio into blocks
// (one sample, lengths that straddle the look-ahead, one long block) must not change a bit.
TEST (MasterLimiter, BlockLengthsDoNotChangeABit)
{
    constexpr double rate = 48000.0;
    // 1.5 s at 48 kHz, 72000 samples.
    const int total = (int) (1.5 * rate);

    Signal left ((size_t) total), right ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        const double t = i / rate;
        // The swell runs from 0.3 to 2.3, so the tones cross the ceiling again and again, driving
        // the gain up and down.
        const float swell = (float) (0.3 + 2.0 * std::abs (std::sin (juce::MathConstants<double>::pi * 3.0 * t)));
        left[(size_t) i] = swell * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
        right[(size_t) i] = 0.8f * swell * (float) std::sin (juce::MathConstants<double>::twoPi * 331.0 * t);
    }
    // An infinity at 24000 on the left and a 12.0 spike at 36000 on the right.
    left[(size_t) total / 3] = std::numeric_limits<float>::infinity();
    right[(size_t) total / 2] = 12.0f;

    for (const bool stereo : { true, false })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");

        const auto render = [&] (const std::vector<int>& lengths)
        {
            MasterLimiter limiter;
            limiter.prepare (rate, MasterLimiter::lookaheadForSampleRate (rate));
            Signal l = left, r = right;

            for (int start = 0, b = 0; start < total; ++b)
            {
                // Limiting off for a while, and a longer attack, part way through; settings are
                // taken up per block, so every split cuts a block where they change.
                const int changes[] = { total / 5, total / 4, total * 2 / 3, total };
                limiter.enabled.store (! (start >= changes[0] && start < changes[1]));
                limiter.attackMs.store (start >= changes[2] ? 3.0f : 0.5f);

                // changes ends with total, so upper_bound always finds an entry while start <
                // total. Blocks end at the next change, so every split applies the settings at the
                // same samples: limiting off from 14400 to 18000, and attack 3 ms from 48000.
                const int nextChange = *std::upper_bound (std::begin (changes), std::end (changes), start);
                const int k = std::min (nextChange - start, lengths[(size_t) b % lengths.size()]);
                limiter.process (l.data() + start, stereo ? r.data() + start : nullptr, k);
                start += k;
            }

            return std::make_pair (l, r);
        };

        // One-sample blocks are the reference that every other split must reproduce bit for bit.
        const auto single = render ({ 1 });
        const auto firstDifference = [total] (const Signal& a, const Signal& b)
        {
            for (int i = 0; i < total; ++i)
                if (std::memcmp (&a[(size_t) i], &b[(size_t) i], sizeof (float)) != 0)
                    return i;
            return total;
        };

        // A cycle of mixed lengths, and a single block of total, which the change points still cut
        // into four blocks.
        for (const auto& lengths : { std::vector<int> { 700, 13, 256, 145, 511, 3000 }, std::vector<int> { total } })
        {
            const auto blocks = render (lengths);
            EXPECT_EQ (firstDifference (single.first, blocks.first), total) << "first block " << lengths.front();
            EXPECT_EQ (firstDifference (single.second, blocks.second), total) << "first block " << lengths.front();
        }

        // Not a comparison of quiet signals: the swells are held at the ceiling.
        EXPECT_NEAR (peakOf (single.first), 0.977f, 0.01f);
    }
}
