#include "dsp/TapeDelay.h"
#include "support/AllocationGuard.h"
#include "support/OwnSettings.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined (__linux__)
 #include <pthread.h>
 #include <sched.h>
#endif

namespace
{
    constexpr double testSampleRate = 48000.0;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /**
        Drives one echo the way the processor does: per block, the send goes into the input ring and
        the wet echo is added into a cleared output block, under flush-to-zero.
    */
    struct EchoRig
    {
        explicit EchoRig (double rate = testSampleRate, int block = 256) : sampleRate (rate), blockSize (block) {}

        void prepare() { delay.prepare ({ sampleRate, (juce::uint32) blockSize, 2 }); }

        /** Wet output for a send; `beforeBlock` runs before each block with its start sample. */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& send, int outputChannels = 2,
                                      const std::function<void (int)>& beforeBlock = {},
                                      const std::function<int (int)>& blockLength = {})
        {
            juce::ScopedNoDenormals noDenormals;
            const int total = send.getNumSamples();
            juce::AudioBuffer<float> out (outputChannels, total);
            out.clear();

            for (int start = 0, blockIndex = 0; start < total; ++blockIndex)
            {
                const int k = juce::jmin (total - start, blockLength ? blockLength (blockIndex) : blockSize);
                if (beforeBlock)
                    beforeBlock (start);

                const auto sendBlock = juce::dsp::AudioBlock<const float> (send).getSubBlock ((size_t) start, (size_t) k);
                delay.addToInput (sendBlock, 1.0f);
                delay.process (juce::dsp::AudioBlock<float> (out).getSubBlock ((size_t) start, (size_t) k));
                start += k;
            }

            return out;
        }

        /** Silence as the send. */
        juce::AudioBuffer<float> runSilence (int samples, const std::function<void (int)>& beforeBlock = {})
        {
            juce::AudioBuffer<float> send (2, samples);
            send.clear();
            return run (send, 2, beforeBlock);
        }

        /** Prepares a linear loop (no wow, flutter or saturation) with a feedback and a delay time. */
        void prepareLinear (float feedback, float delayMs)
        {
            delay.wowDepth.store (0.0f);
            delay.flutterDepth.store (0.0f);
            delay.saturation.store (0.0f);
            delay.setFeedback (feedback);
            delay.delayMs.store (delayMs);
            prepare();
        }

        TapeDelay delay;
        double sampleRate;
        int blockSize;
    };

    juce::AudioBuffer<float> silence (int samples, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();
        return b;
    }

    /** A sine burst with 5 ms raised-cosine edges, written into both channels at `start`. */
    void addToneBurst (juce::AudioBuffer<float>& b, double sampleRate, double hz, float amplitude, int start, int length)
    {
        const int edge = (int) (0.005 * sampleRate);
        for (int i = 0; i < length && start + i < b.getNumSamples(); ++i)
        {
            double env = 1.0;
            if (i < edge) env = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / edge);
            if (length - 1 - i < edge) env = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (length - 1 - i) / edge);
            const float v = amplitude * (float) (env * std::sin (twoPi * hz * i / sampleRate));
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.addSample (c, start + i, v);
        }
    }

    /** First sample at or after `from` whose magnitude exceeds `threshold`, or -1. */
    int firstAbove (const float* data, int count, float threshold, int from = 0)
    {
        for (int i = juce::jmax (0, from); i < count; ++i)
            if (std::abs (data[i]) > threshold)
                return i;
        return -1;
    }

    /** Complex response of a normalised biquad { b0, b1, b2, 1, a1, a2 } at a frequency. */
    std::complex<double> response (const std::array<float, 6>& c, double hz, double sampleRate)
    {
        const auto z1 = std::polar (1.0, -twoPi * hz / sampleRate);
        const auto z2 = z1 * z1;
        return ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z2) / (1.0 + (double) c[4] * z1 + (double) c[5] * z2);
    }

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    /** The worn head every repeat passes: head low-pass, then the 80 Hz high-pass. */
    std::complex<double> headResponse (float tapeLPFreq, double hz, double sampleRate)
    {
        return response (Design::makeLowPass (sampleRate, tapeLPFreq, 0.6f), hz, sampleRate)
             * response (Design::makeHighPass (sampleRate, 80.0f, 0.5f), hz, sampleRate);
    }

    /** The single echo's response at a frequency as the delay's settings design it: head, damping
        (at the head's cutoff) and the band filters the switches chose. */
    double designedEcho (const TapeDelay& d, double hz, double sampleRate)
    {
        const float head = d.tapeLPFreq.load();
        auto r = headResponse (head, hz, sampleRate);
        if (d.damp.load() > 0.01f) r *= response (Design::makeLowPass (sampleRate, head, 0.707f), hz, sampleRate);
        if (d.hpOn.load())         r *= response (Design::makeHighPass (sampleRate, d.hpFreq.load(), 0.707f), hz, sampleRate);
        if (d.lpOn.load())         r *= response (Design::makeLowPass (sampleRate, d.lpFreq.load(), 0.707f), hz, sampleRate);
        return std::abs (r);
    }

    /** RMS of both channels' mean over [start, start + length). */
    float windowRms (const juce::AudioBuffer<float>& b, int start, int length, int channel = 0)
    {
        return SignalMeasure::rms (b.getReadPointer (channel) + start, length);
    }

    /** Level of repeat k of a burst that repeats every `period` samples: its middle, away from the edges. */
    double repeatLevel (const juce::AudioBuffer<float>& out, int k, int period, int offset = 1200, int length = 2400)
    {
        return windowRms (out, k * period + offset, length);
    }

    /** Ends a freeze the way every writer of `hold` does. */
    void releaseHold (TapeDelay& delay)
    {
        if (delay.hold.load())
            delay.feedbackRampSec.store (2.2f);
        delay.hold.store (false);
    }

    void startHold (TapeDelay& delay)
    {
        delay.feedbackRampSec.store (0.05f);
        delay.hold.store (true);
    }

    /** The deepest and fastest wow and flutter: the read head swings furthest from the set time. */
    void modulateDeepest (TapeDelay& delay)
    {
        delay.wowDepth.store (2.0f);
        delay.wowRate.store (3.0f);
        delay.flutterDepth.store (0.5f);
        delay.flutterRate.store (15.0f);
    }
}

//==============================================================================
struct ArrivalCase { double sampleRate; float delayMs; int expectedSamples; };

class TapeDelayArrival : public testing::TestWithParam<ArrivalCase> {};

TEST_P (TapeDelayArrival, EchoArrivesAfterTheDelayTime)
{
    const auto c = GetParam();
    EchoRig rig (c.sampleRate);
    rig.prepareLinear (0.0f, c.delayMs);

    EXPECT_EQ (rig.delay.delaySamples.load(), c.expectedSamples);

    const int t0 = 300;
    auto send = silence (t0 + c.expectedSamples + 2000);
    send.setSample (0, t0, 1.0f);
    send.setSample (1, t0, 1.0f);
    const auto out = rig.run (send);

    const int arrival = firstAbove (out.getReadPointer (0), out.getNumSamples(), 1.0e-6f);
    EXPECT_EQ (arrival - t0, c.expectedSamples) << "first echo sample after the impulse";
    EXPECT_EQ (firstAbove (out.getReadPointer (1), out.getNumSamples(), 1.0e-6f) - t0, c.expectedSamples);
}

INSTANTIATE_TEST_SUITE_P (Times, TapeDelayArrival, testing::Values (
    ArrivalCase { 44100.0, 1.0f, 44 },
    ArrivalCase { 44100.0, 0.5f, 22 },
    ArrivalCase { 44100.0, 0.01f, 1 },
    ArrivalCase { 48000.0, 375.0f, 18000 },
    ArrivalCase { 22050.0, 120.0f, 2646 },
    ArrivalCase { 96000.0, 10.0f, 960 },
    ArrivalCase { 192000.0, 2000.0f, 384000 }));

TEST (TapeDelay, FastFunctionsStayWithinAMillionth)
{
    double worstSine = 0.0, worstTanh = 0.0;
    for (int i = 0; i <= 1000000; ++i)
    {
        const double phase = i / 1000000.0;
        worstSine = std::max (worstSine, std::abs (TapeDelay::sineOfPhase (phase) - std::sin (6.283185 * phase)));

        const float x = -12.0f + 24.0f * (float) phase;
        worstTanh = std::max (worstTanh, std::abs (TapeDelay::fastTanh (x) - std::tanh ((double) x)));
    }

    EXPECT_LE (worstSine, 1.0e-6);
    EXPECT_LE (worstTanh, 1.0e-6);
    EXPECT_EQ (TapeDelay::fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (TapeDelay::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_EQ (TapeDelay::fastTanh (0.0f), 0.0f);
}

TEST (TapeDelay, WowAndFlutterKeepTheEchoAroundTheDelayTime)
{
    // Default wow (0.4 ms) and flutter (0.08 ms): the echo comes within their depth of the set time.
    EchoRig rig;
    rig.delay.setFeedback (0.0f);
    rig.delay.delayMs.store (50.0f);
    rig.prepare();

    const int spacing = 9000;
    auto send = silence (spacing * 12);
    for (int k = 1; k < 11; ++k)
        send.setSample (0, k * spacing, 1.0f);

    const auto out = rig.run (send);
    const double tolerance = 0.48 * 0.001 * testSampleRate + 2.0;

    for (int k = 1; k < 11; ++k)
    {
        const int arrival = firstAbove (out.getReadPointer (0), out.getNumSamples(), 1.0e-4f, k * spacing);
        EXPECT_NEAR (arrival - k * spacing, 2400.0, tolerance) << "echo " << k;
    }
}

TEST (TapeDelay, ReadHeadNeverOvertakesTheWriteHead)
{
    // The shortest time with the deepest wow and flutter pulls the read position up to 2.5 ms
    // ahead of the set time; it must stay behind the write head, never wrap to the far side of
    // the ring and play the sound four seconds late.
    EchoRig rig;
    rig.delay.setFeedback (0.0f);
    rig.delay.delayMs.store (1.0f);
    rig.delay.wowDepth.store (2.0f);
    rig.delay.wowRate.store (3.0f);
    rig.delay.flutterDepth.store (0.5f);
    rig.delay.flutterRate.store (15.0f);
    rig.prepare();

    const int length = rig.delay.length.load();
    auto send = silence (length + 24000);
    for (int t = 1000; t < 20000; t += 997)
        send.setSample (0, t, 1.0f);

    const auto out = rig.run (send);
    const float* y = out.getReadPointer (0);

    EXPECT_EQ (SignalMeasure::peak (y, 1001), 0.0f) << "nothing before the first impulse";
    EXPECT_GT (SignalMeasure::peak (y + 1001, 200), 0.01f) << "the first echo follows within a few ms";
    EXPECT_LT (SignalMeasure::peak (y + 30000, out.getNumSamples() - 30000), 1.0e-3f)
        << "no echo wraps round the ring";
}

TEST (TapeDelay, EachRepeatDecaysByTheFeedbackThroughTheHead)
{
    EchoRig rig;
    rig.prepareLinear (0.5f, 200.0f);

    const int period = 9600;
    const int burst = 4800;
    const float amplitude = 0.25f;
    auto send = silence (period * 7);
    addToneBurst (send, testSampleRate, 1000.0, amplitude, 0, burst);

    const auto out = rig.run (send);
    const double head = std::abs (headResponse (4500.0f, 1000.0, testSampleRate));

    const double burstLevel = amplitude / std::sqrt (2.0);

    EXPECT_NEAR (repeatLevel (out, 1, period) / burstLevel, head, 0.005) << "first repeat: one pass of the head";

    for (int k = 1; k < 6; ++k)
        EXPECT_NEAR (repeatLevel (out, k + 1, period) / repeatLevel (out, k, period), 0.5 * head, 0.005) << "repeat " << k;
}

TEST (TapeDelay, FrozenLoopHoldsItsLevelAndIgnoresNewInput)
{
    EchoRig rig;
    rig.prepareLinear (0.5f, 250.0f);

    const int period = 12000;
    const int burst = 4800;
    const int holdAt = 9600;           // the burst is on tape, its first repeat not yet read
    const int strayAt = 20 * period + 7200;   // into the silent part of the loop while frozen
    auto send = silence (period * 33);
    addToneBurst (send, testSampleRate, 1000.0, 0.25f, 0, burst);
    addToneBurst (send, testSampleRate, 3000.0, 0.5f, strayAt, 1200);

    const auto out = rig.run (send, 2, [&] (int start) { if (start >= holdAt && ! rig.delay.hold.load()) startHold (rig.delay); });

    // Frozen, each repeat keeps a quarter of the head filtering, the feedback is 1 and the wet
    // output is 85 %.
    const double perRepeat = std::abs (0.75 + 0.25 * headResponse (4500.0f, 1000.0, testSampleRate));

    EXPECT_NEAR (repeatLevel (out, 1, period), 0.85 * perRepeat * 0.25 / std::sqrt (2.0), 2.0e-3);

    for (int k = 1; k < 31; ++k)
        EXPECT_NEAR (repeatLevel (out, k + 1, period) / repeatLevel (out, k, period), perRepeat, 0.003) << "repeat " << k;

    EXPECT_GT (repeatLevel (out, 32, period) / repeatLevel (out, 1, period), 0.7) << "eight seconds later the loop still sounds";

    for (int k = 21; k < 33; ++k)
        EXPECT_LT (windowRms (out, k * period + 6000, 5000), 1.0e-5f) << "the send stays off the frozen loop, repeat " << k;
}

struct ReleaseCase { const char* name; float rampSec; };

class TapeDelayHoldRelease : public testing::TestWithParam<ReleaseCase> {};

TEST_P (TapeDelayHoldRelease, FeedbackGlidesBackOverTheRampTime)
{
    const auto c = GetParam();
    EchoRig rig;
    rig.prepareLinear (0.5f, 250.0f);

    const int period = 12000;
    int releaseAt = 0;
    auto send = silence (period * 20);
    addToneBurst (send, testSampleRate, 1000.0, 0.05f, 0, 4800);

    const auto out = rig.run (send, 2, [&] (int start)
    {
        if (start >= 9600 && start < 3 * period && ! rig.delay.hold.load())
            startHold (rig.delay);

        if (start >= 3 * period + 9600 && releaseAt == 0)
        {
            releaseAt = start;
            // The freeze ends; a ramp other than the writers' 2.2 s stands for a panel writing it.
            releaseHold (rig.delay);
            rig.delay.feedbackRampSec.store (c.rampSec);
        }
    });

    const double head = std::abs (headResponse (4500.0f, 1000.0, testSampleRate));
    const double rampSamples = std::floor (c.rampSec * testSampleRate);

    for (int k = 4; k < 18; ++k)
    {
        // Repeat k is read during [k·period, k·period + burst) and written back with the
        // feedback of that moment; compare the middle of the burst.
        const int middle = k * period + 2400;
        const double progress = juce::jlimit (0.0, 1.0, (middle - releaseAt) / rampSamples);
        const double feedbackThen = 1.0 - 0.5 * progress;
        const double ratio = repeatLevel (out, k + 1, period, 1800, 1200) / repeatLevel (out, k, period, 1800, 1200);
        EXPECT_NEAR (ratio / head, feedbackThen, 0.01) << c.name << ", repeat " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Ramps, TapeDelayHoldRelease, testing::Values (
    ReleaseCase { "freeze released", 2.2f },
    ReleaseCase { "short ramp", 0.05f }),
    [] (const testing::TestParamInfo<ReleaseCase>& p) { return p.param.rampSec > 1.0f ? std::string ("Glide") : std::string ("Short"); });

//==============================================================================
struct BandCase
{
    bool low, mid, top;
    bool hpOn; float hpFreq; bool lpOn; float lpFreq;
};

class TapeDelayBands : public testing::TestWithParam<BandCase> {};

TEST_P (TapeDelayBands, SwitchesShapeWhatReachesTheTape)
{
    const auto c = GetParam();
    const float untouched = 1234.0f;

    EchoRig rig;
    rig.delay.hpFreq.store (untouched);
    rig.delay.lpFreq.store (untouched);
    rig.delay.bandLow.store (c.low);
    rig.delay.bandMid.store (c.mid);
    rig.delay.bandTop.store (c.top);
    rig.delay.setBands();

    EXPECT_EQ (rig.delay.hpOn.load(), c.hpOn);
    EXPECT_EQ (rig.delay.hpFreq.load(), c.hpOn ? c.hpFreq : untouched);
    EXPECT_EQ (rig.delay.lpOn.load(), c.lpOn);
    EXPECT_EQ (rig.delay.lpFreq.load(), c.lpOn ? c.lpFreq : untouched);

    rig.prepareLinear (0.0f, 20.0f);

    for (const double hz : { 120.0, 1000.0, 9000.0 })
    {
        rig.delay.reset();
        auto send = silence (24000);
        addToneBurst (send, testSampleRate, hz, 0.25f, 0, 19200);
        const auto out = rig.run (send);

        auto expected = std::abs (headResponse (4500.0f, hz, testSampleRate));
        if (c.hpOn) expected *= std::abs (response (Design::makeHighPass (testSampleRate, c.hpFreq, 0.707f), hz, testSampleRate));
        if (c.lpOn) expected *= std::abs (response (Design::makeLowPass (testSampleRate, c.lpFreq, 0.707f), hz, testSampleRate));

        const double level = windowRms (out, 9600, 9600) / (0.25 / std::sqrt (2.0));
        EXPECT_NEAR (level, expected, 0.01 + 0.01 * expected) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Table, TapeDelayBands, testing::Values (
    BandCase { true,  false, false, false, 0.0f,     true,  200.0f },
    BandCase { true,  true,  false, false, 0.0f,     true,  4500.0f },
    BandCase { true,  false, true,  false, 0.0f,     false, 0.0f },
    BandCase { true,  true,  true,  false, 0.0f,     false, 0.0f },
    BandCase { false, true,  false, true,  200.0f,   true,  4500.0f },
    BandCase { false, true,  true,  true,  200.0f,   false, 0.0f },
    BandCase { false, false, true,  true,  4500.0f,  false, 0.0f },
    BandCase { false, false, false, true,  20000.0f, false, 0.0f }));

// A new echo's band filter follows its own switches from the start (200 Hz high-pass for the default
// bands), so it sounds exactly like one whose settings were all just written through their setters,
// as a restored session writes them.
TEST (TapeDelay, ANewEchoSoundsAsItsOwnSettingsDerive)
{
    EchoRig fresh, written;
    OwnSettings::apply (written.delay);

    EXPECT_TRUE (fresh.delay.hpOn.load());
    EXPECT_EQ (fresh.delay.hpFreq.load(), 200.0f);
    EXPECT_FALSE (fresh.delay.lpOn.load());
    EXPECT_EQ (fresh.delay.lpFreq.load(), 20000.0f);

    fresh.prepare();
    written.prepare();

    auto send = silence (48000);
    addToneBurst (send, testSampleRate, 90.0, 0.5f, 0, 9600);
    addToneBurst (send, testSampleRate, 2500.0, 0.3f, 12000, 4800);
    const auto heard = fresh.run (send);

    EXPECT_GT (windowRms (heard, 18000, 9600), 0.01f);
    EXPECT_EQ (SignalMeasure::firstDifference (heard, written.run (send)), "");
}

// Filters changed while the echo runs are taken up by the audio thread at its next block: the
// echo then sounds as the new settings design it.
struct HandOverCase { const char* what; std::function<void (TapeDelay&)> change; };

class TapeDelayHandOver : public testing::TestWithParam<HandOverCase> {};

TEST_P (TapeDelayHandOver, FilterChangedAfterPrepareShapesTheEcho)
{
    const auto& c = GetParam();
    EchoRig rig;
    rig.prepareLinear (0.0f, 20.0f);
    const double frequencies[] { 120.0, 1000.0, 6000.0 };

    const auto level = [&rig] (double hz)
    {
        rig.delay.reset();
        auto send = silence (24000);
        addToneBurst (send, testSampleRate, hz, 0.25f, 0, 19200);
        return windowRms (rig.run (send), 9600, 9600) / (0.25 / std::sqrt (2.0));
    };

    for (const double hz : frequencies)
        EXPECT_NEAR (level (hz), designedEcho (rig.delay, hz, testSampleRate), 0.01) << "before, " << hz << " Hz";

    std::vector<double> before;
    for (const double hz : frequencies)
        before.push_back (designedEcho (rig.delay, hz, testSampleRate));

    // From the message thread, as panels and the session reader write.
    std::thread ([&rig, &c] { c.change (rig.delay); }).join();

    double largestChange = 0.0;
    for (size_t i = 0; i < std::size (frequencies); ++i)
    {
        const double expected = designedEcho (rig.delay, frequencies[i], testSampleRate);
        largestChange = std::max (largestChange, std::abs (expected - before[i]) / before[i]);
        EXPECT_NEAR (level (frequencies[i]), expected, 0.01 + 0.01 * expected) << frequencies[i] << " Hz";
    }

    EXPECT_GT (largestChange, 0.2) << "the change must be one the echo can be heard to make";
}

INSTANTIATE_TEST_SUITE_P (Changes, TapeDelayHandOver, testing::Values (
    HandOverCase { "LowBandOnly", [] (TapeDelay& d) { d.bandLow = true; d.bandMid = false; d.bandTop = false; d.setBands(); } },
    HandOverCase { "TopBandOnly", [] (TapeDelay& d) { d.bandMid = false; d.setBands(); } },
    HandOverCase { "HighPassMoved", [] (TapeDelay& d) { d.hpFreq = 1500.0f; d.updateHighPass(); } },
    HandOverCase { "DampingOn", [] (TapeDelay& d) { d.damp = 0.6f; d.updateDampFilter(); } },
    HandOverCase { "DarkerHead", [] (TapeDelay& d) { d.tapeLPFreq = 1500.0f; d.updateTapeFilters(); } },
    HandOverCase { "DarkerHeadDamped", [] (TapeDelay& d) { d.damp = 0.5f; d.tapeLPFreq = 2000.0f; d.updateTapeFilters(); d.updateDampFilter(); } }),
    [] (const testing::TestParamInfo<HandOverCase>& p) { return std::string (p.param.what); });

//==============================================================================
struct WanderCase { float delayMs, depthMs, rateHz; };

class TapeDelayWander : public testing::TestWithParam<WanderCase> {};

TEST_P (TapeDelayWander, SampleAndHoldJumpsBetweenRandomTimesWithinItsDepth)
{
    const auto c = GetParam();
    EchoRig rig;
    rig.delay.sandHOn.store (true);
    rig.delay.sandHDepth.store (c.depthMs);
    rig.delay.sandHRate.store (c.rateHz);
    rig.delay.random.setSeed (20240611);
    rig.prepareLinear (0.0f, c.delayMs);

    // Clicks further apart than the whole range of times, so every echo belongs to one click.
    const double lowMs = juce::jmax (1.0, (double) c.delayMs - c.depthMs);
    const double highMs = c.delayMs + c.depthMs;
    const int spacing = (int) ((highMs - lowMs + 60.0) * 0.001 * testSampleRate);
    const int clicks = 24;
    auto send = silence (spacing * (clicks + 2));
    for (int k = 0; k < clicks; ++k)
        send.setSample (0, k * spacing, 1.0f);

    const auto out = rig.run (send);
    const float* y = out.getReadPointer (0);
    const int earliest = (int) (lowMs * 0.001 * testSampleRate);
    const int latest = (int) (highMs * 0.001 * testSampleRate);

    std::vector<int> lags;
    for (int i = 1; i < out.getNumSamples(); ++i)
    {
        if (std::abs (y[i]) > 1.0e-3f && std::abs (y[i - 1]) <= 1.0e-3f
            && SignalMeasure::peak (y + juce::jmax (0, i - 400), juce::jmin (i, 400) - 1) <= 1.0e-3f)
        {
            const int click = (i - earliest) / spacing;
            lags.push_back (i - click * spacing);
        }
    }

    ASSERT_GE (lags.size(), (size_t) clicks / 2);
    for (const int lag : lags)
    {
        EXPECT_GE (lag, earliest);
        EXPECT_LE (lag, latest);
    }

    const auto [shortest, longest] = std::minmax_element (lags.begin(), lags.end());
    EXPECT_GT (*longest - *shortest, (latest - earliest) / 3) << "the time wanders across its range";

    std::sort (lags.begin(), lags.end());
    EXPECT_GE (std::unique (lags.begin(), lags.end()) - lags.begin(), 6) << "several different times";
}

INSTANTIATE_TEST_SUITE_P (Depths, TapeDelayWander, testing::Values (
    WanderCase { 300.0f, 100.0f, 2.0f },
    WanderCase { 375.0f, 500.0f, 1.0f }));

TEST (TapeDelay, SampleAndHoldOffGlidesBackToTheSetTime)
{
    EchoRig rig;
    rig.delay.sandHOn.store (true);
    rig.delay.sandHDepth.store (80.0f);
    rig.delay.sandHRate.store (20.0f);
    rig.delay.random.setSeed (7);
    rig.prepareLinear (0.0f, 100.0f);

    rig.runSilence (24000);
    const int wandered = rig.delay.sandHDelaySamples.load();
    EXPECT_NE (wandered, rig.delay.delaySamples.load());

    rig.delay.sandHOn.store (false);
    rig.runSilence (256);
    EXPECT_NE (std::lround (rig.delay.smoothedDelay), 4800) << "it glides rather than jumps";

    rig.runSilence (48000);
    auto send = silence (9600);
    send.setSample (0, 100, 1.0f);
    const auto out = rig.run (send);
    EXPECT_NEAR (firstAbove (out.getReadPointer (0), 9600, 1.0e-6f) - 100, 4800, 1);
}

//==============================================================================
TEST (TapeDelay, MonoBlockGetsTheLeftEchoAndTheRightPathStillRuns)
{
    auto send = silence (48000);
    addToneBurst (send, testSampleRate, 500.0, 0.3f, 0, 4000);
    for (int i = 0; i < 4000; ++i)
        send.setSample (1, i, 0.5f * (float) std::sin (twoPi * 3000.0 * i / testSampleRate));

    EchoRig stereo, mono;
    for (auto* rig : { &stereo, &mono })
    {
        rig->delay.setFeedback (0.9f);
        rig->delay.delayMs.store (100.0f);
        rig->prepare();
    }

    const auto stereoOut = stereo.run (send, 2);
    const auto monoOut = mono.run (send, 1);

    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << "sample " << i;

    // The right loop kept running: its tape matches the stereo engine's.
    const int length = stereo.delay.length.load();
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (mono.delay.tape.getSample (1, i), stereo.delay.tape.getSample (1, i)) << "tape position " << i;

    EXPECT_GT (SignalMeasure::peak (mono.delay.tape.getReadPointer (1), length), 0.01f);
}

TEST (TapeDelay, HowlingFeedbackStaysBoundedByTheTapeAndTheSoftLimit)
{
    EchoRig rig;
    rig.delay.setFeedback (1.15f);
    rig.delay.delayMs.store (30.0f);
    rig.prepare();

    auto send = silence (96000);
    addToneBurst (send, testSampleRate, 800.0, 0.02f, 0, 2400);
    const auto out = rig.run (send);

    const float early = windowRms (out, 1440, 1440);
    const float late = windowRms (out, 86400, 9600);
    EXPECT_GT (late, 4.0f * early) << "the repeats grow";
    EXPECT_LE (SignalMeasure::peak (out.getReadPointer (0), 96000), 1.351f);
    EXPECT_LE (SignalMeasure::peak (rig.delay.tape.getReadPointer (0), rig.delay.length.load()), 1.5f);
}

//==============================================================================
class TapeDelayExtremes : public testing::TestWithParam<double> {};

TEST_P (TapeDelayExtremes, ExtremeSettingsStayFiniteAndTailsFallSilent)
{
    const double rate = GetParam();

    // Block sizes from 1 to 4096 in turn within one render.
    static constexpr int blocks[] = { 1, 4096, 7, 64, 333, 2, 512, 4095, 31 };
    const auto blockLength = [] (int index) { return blocks[index % (int) std::size (blocks)]; };

    EchoRig rig (rate, 4096);
    auto& d = rig.delay;
    d.setFeedback (1.15f);
    d.saturation.store (4.0f);
    d.delayMs.store (1.0f);
    modulateDeepest (d);
    d.sandHOn.store (true);
    d.sandHRate.store (20.0f);
    d.sandHDepth.store (500.0f);
    d.tapeLPFreq.store (20000.0f);
    d.damp.store (1.0f);
    d.bandLow.store (true);
    d.bandMid.store (false);
    d.bandTop.store (false);
    d.setBands();
    d.prepare ({ rate, 4096, 2 });

    juce::Random noise (99);
    const int loud = (int) (1.5 * rate);
    juce::AudioBuffer<float> send (2, loud);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loud; ++i)
            send.setSample (c, i, 3.0f * (noise.nextFloat() * 2.0f - 1.0f));

    const auto howl = rig.run (send, 2, [&] (int start)
    {
        // Freeze and release half-way, as the INF pad would.
        if (start >= loud / 3 && ! d.hold.load() && start < loud / 2) startHold (d);
        if (start >= loud / 2 && d.hold.load()) releaseHold (d);
    }, blockLength);

    EXPECT_TRUE (SignalMeasure::allFinite (howl));
    EXPECT_FALSE (SignalMeasure::anySubnormal (howl));
    EXPECT_LE (SignalMeasure::peak (howl.getReadPointer (0), loud), 1.351f);
    EXPECT_LE (SignalMeasure::peak (howl.getReadPointer (1), loud), 1.351f);

    // A decaying loop at the brightest head: the tail must end in true silence, not hover near
    // the smallest normal number as flushed filter states can.
    d.setFeedback (0.6f);
    d.sandHOn.store (false);
    d.damp.store (0.0f);
    d.updateDampFilter();

    const auto tail = rig.run (silence ((int) (2.0 * rate)), 2, {}, blockLength);
    const int lastHalfSecond = (int) (1.5 * rate);
    EXPECT_TRUE (SignalMeasure::allFinite (tail));
    EXPECT_FALSE (SignalMeasure::anySubnormal (tail));
    EXPECT_EQ (SignalMeasure::peak (tail.getReadPointer (0) + lastHalfSecond, tail.getNumSamples() - lastHalfSecond), 0.0f);
    EXPECT_EQ (SignalMeasure::peak (tail.getReadPointer (1) + lastHalfSecond, tail.getNumSamples() - lastHalfSecond), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, TapeDelayExtremes, testing::Values (22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& p) { return std::to_string ((int) p.param); });

TEST (TapeDelay, UnplayableSettingsAndInputNeverReachTheOutput)
{
    EchoRig rig;
    rig.delay.delayMs.store (20.0f);
    rig.prepare();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto& d = rig.delay;

    for (auto* field : { &d.wowRate, &d.wowDepth, &d.flutterRate, &d.flutterDepth, &d.saturation, &d.tapeLPFreq,
                         &d.delayMs, &d.feedback, &d.feedbackRampSec, &d.mix, &d.sandHRate, &d.sandHDepth,
                         &d.damp, &d.hpFreq, &d.lpFreq, &d.output })
        field->store (nan);

    d.sandHOn.store (true);
    d.hpOn.store (true);
    d.lpOn.store (true);
    d.updateDelaySamples();
    d.updateHighPass();
    d.updateBandLowPass();
    d.updateDampFilter();
    d.updateTapeFilters();

    auto send = silence (48000);
    for (int i = 0; i < 48000; i += 3)
        send.setSample (i % 2, i, (i / 3) % 2 == 0 ? nan : inf);

    const auto out = rig.run (send);
    EXPECT_TRUE (SignalMeasure::allFinite (out));

    float extreme = inf;
    for (auto* field : { &d.wowRate, &d.wowDepth, &d.flutterRate, &d.flutterDepth, &d.saturation, &d.tapeLPFreq,
                         &d.delayMs, &d.feedback, &d.mix, &d.sandHRate, &d.sandHDepth, &d.damp, &d.output })
    {
        field->store (extreme);
        extreme = extreme > 0.0f ? -1.0e30f : inf;
    }

    d.updateDelaySamples();
    d.updateTapeFilters();

    EXPECT_TRUE (SignalMeasure::allFinite (rig.runSilence (48000)));

    // Sane again: the echo plays a click at the set time and nothing has latched.
    d.resetToDefaults();
    d.setFeedback (0.0f);
    d.wowDepth.store (0.0f);
    d.flutterDepth.store (0.0f);
    d.feedbackRampSec.store (0.05f);
    rig.runSilence (96000);

    auto click = silence (24000);
    click.setSample (0, 100, 1.0f);
    const auto echo = rig.run (click);
    EXPECT_TRUE (SignalMeasure::allFinite (echo));
    EXPECT_EQ (firstAbove (echo.getReadPointer (0), 24000, 1.0e-6f), 100 + 18000);
}

//==============================================================================
TEST (TapeDelay, ProcessAndSendNeverAllocateEvenAfterRedesignsFromAnotherThread)
{
    EchoRig rig;
    rig.delay.sandHOn.store (true);
    rig.delay.damp.store (0.5f);
    rig.prepare();

    auto send = silence (256);
    addToneBurst (send, testSampleRate, 440.0, 0.5f, 0, 256);
    juce::AudioBuffer<float> out (2, 256);

    const auto runBlock = [&]
    {
        out.clear();
        rig.delay.addToInput (juce::dsp::AudioBlock<const float> (send), 0.8f);
        rig.delay.process (juce::dsp::AudioBlock<float> (out));
    };

    {
        AllocationGuard guard;
        runBlock();
        EXPECT_EQ (guard.allocations(), 0u) << "first block after prepare";
    }

    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        for (int k = 0; running.load(); ++k)
        {
            rig.delay.tapeLPFreq.store (1000.0f + (float) (k % 190) * 100.0f);
            rig.delay.updateTapeFilters();
            rig.delay.updateDampFilter();
            rig.delay.bandLow.store (k % 2 == 0);
            rig.delay.setBands();
            rig.delay.setFeedback ((float) (k % 115) * 0.01f);
            rig.delay.delayMs.store (1.0f + (float) (k % 2000));
            rig.delay.updateDelaySamples();
        }
    });

    {
        AllocationGuard guard;
        for (int b = 0; b < 400; ++b)
            runBlock();
        EXPECT_EQ (guard.allocations(), 0u) << "while another thread redesigns";
    }

    running.store (false);
    writer.join();

    {
        AllocationGuard guard;
        runBlock();
        EXPECT_EQ (guard.allocations(), 0u) << "after a redesign";
    }

    EXPECT_TRUE (SignalMeasure::allFinite (out));
}

//==============================================================================
namespace
{
    /** A short wait inside a spin loop. */
    void spinPause() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        __builtin_ia32_pause();
       #endif
    }

    /**
        Waits until `counter` reaches `round` (or `stop` is set), spinning, and giving the processor
        away only once in a long while. A thread that yielded after a few microseconds of waiting
        handed its turn to the other work on its processor for a whole time slice: with four busy
        loops on each of two processors, 6 of 10 runs raced fewer than 1000 rounds a side in 2 s,
        3 of them none at all.
    */
    int waitFor (const std::atomic<int>& counter, int round, const std::atomic<bool>& stop) noexcept
    {
        int spins = 0;
        while (counter.load (std::memory_order_acquire) != round && ! stop.load (std::memory_order_relaxed))
        {
            if (++spins % 65536 == 0)
                std::this_thread::yield();
            else
                spinPause();
        }
        return spins;
    }

    /** The processor numbers this process may run on; empty where they cannot be read. */
    std::vector<size_t> allowedProcessors()
    {
        std::vector<size_t> cpus;
       #if defined (__linux__)
        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
            for (size_t c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET (c, &allowed))
                    cpus.push_back (c);
       #endif
        return cpus;
    }

    /** Keeps the calling thread on one processor, where that can be asked for. */
    void stayOn (size_t cpu) noexcept
    {
       #if defined (__linux__)
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (cpu, &one);
        pthread_setaffinity_np (pthread_self(), sizeof (one), &one);
       #else
        juce::ignoreUnused (cpu);
       #endif
    }
}

// SPIN's release returns the feedback only while it still holds the throw's level: a host value
// written after the throw stands, whichever write comes first. Each round the thrower sets 1.1 and
// releases while one host value races the release. The two threads keep a processor each (threads
// sharing one never race), and the release waits a little longer after a round it wrote first and
// a little less after one the host wrote first, so the host write keeps landing where the release
// checks and writes. A lost host value fails the test however few rounds raced; a run that could
// not race 20000 rounds in 10 s proves nothing either way and reports itself skipped, with its
// figures. With a check and then a plain store (or an exchange) in place of the compare-and-set,
// every one of 200 runs on two processors lost host values, in Release and under the sanitizers,
// with and without four busy loops on each processor: 2358 to 9961 of the 20000 raced rounds.
TEST (TapeDelay, AHostFeedbackRacingTheSpinReleaseStands)
{
    const auto cpus = allowedProcessors();
    if (cpus.size() == 1)
        GTEST_SKIP() << "one processor: the release and the host value cannot race";

    constexpr float thrown = 1.1f, restored = 0.25f;
    constexpr int racedWanted = 20000;
    const auto hostValue = [] (int round) { return 0.4f + 0.5f * (float) (round % 4096) / 4096.0f; };

    TapeDelay d;
    std::atomic<int> started { 0 }, written { 0 };
    std::atomic<bool> stop { false };

    std::thread host ([&]
    {
        if (cpus.size() > 1)
            stayOn (cpus[0]);

        for (int round = 1;; ++round)
        {
            waitFor (started, round, stop);
            if (stop.load())
                return;

            d.setFeedback (hostValue (round));
            written.store (round, std::memory_order_release);
        }
    });

    int lost = 0, firstLost = 0, releaseFirst = 0, hostFirst = 0, rounds = 0;
    const auto began = std::chrono::steady_clock::now();

    std::thread thrower ([&]
    {
        if (cpus.size() > 1)
            stayOn (cpus[1]);

        const auto deadline = began + std::chrono::seconds (10);
        int wait = 0;

        for (int round = 1; releaseFirst + hostFirst < racedWanted && std::chrono::steady_clock::now() < deadline; ++round)
        {
            rounds = round;

            d.setFeedback (thrown);
            started.store (round, std::memory_order_release);

            for (int i = 0; i < wait; ++i)
                spinPause();

            const bool released = d.replaceFeedback (thrown, restored, 1.6f, 1.0e-4f);
            const int spins = waitFor (written, round, stop);

            if (d.feedback.load() != hostValue (round) && lost++ == 0)
                firstLost = round;

            // A release that wrote while the host thread was not running raced nothing.
            if (! released)
            {
                ++hostFirst;
                wait = std::max (0, wait - 1);
            }
            else if (spins <= 100)
            {
                ++releaseFirst;
                wait = std::min (wait + 1, 1000);
            }
        }

        stop.store (true);
    });

    thrower.join();
    host.join();

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - began).count();
    const auto figures = std::to_string (releaseFirst + hostFirst) + " of " + std::to_string (rounds) + " rounds raced in "
                       + std::to_string (ms) + " ms: the release wrote first in " + std::to_string (releaseFirst)
                       + ", the host in " + std::to_string (hostFirst);

    RecordProperty ("raced", figures);
    EXPECT_EQ (lost, 0) << "host values written over by the release, the first in round " << firstLost << "; " << figures;

    if (lost == 0 && (releaseFirst + hostFirst < racedWanted || std::min (releaseFirst, hostFirst) <= 1000))
        GTEST_SKIP() << "the two writes raced too seldom to prove anything: " << figures;
}

TEST (TapeDelay, InitRestoresDefaultsAndLetsAFreezeGlideOut)
{
    TapeDelay d;
    d.prepare ({ 44100.0, 512, 2 });
    d.delayMs.store (900.0f);
    d.setFeedback (1.1f);
    d.bandLow.store (true);
    d.hold.store (true);
    d.sandHOn.store (true);
    d.saturation.store (3.0f);
    d.enabled.store (false);
    d.resetToDefaults();

    EXPECT_EQ (d.delayMs.load(), 375.0f);
    EXPECT_EQ (d.delaySamples.load(), 16537);
    EXPECT_EQ (d.sandHDelaySamples.load(), 16537);
    EXPECT_FLOAT_EQ (d.feedback.load(), 0.31f);
    EXPECT_EQ (d.feedbackRampSec.load(), 2.2f) << "a freeze ends over 2.2 s";
    EXPECT_FALSE (d.hold.load());
    EXPECT_FALSE (d.sandHOn.load());
    EXPECT_TRUE (d.enabled.load());
    EXPECT_TRUE (d.hpOn.load());
    EXPECT_EQ (d.hpFreq.load(), 200.0f);
    EXPECT_FALSE (d.lpOn.load());
    EXPECT_EQ (d.sandHRate.load(), 0.1f);
    EXPECT_EQ (d.sandHDepth.load(), 0.0f);

    d.resetToDefaults();
    EXPECT_EQ (d.feedbackRampSec.load(), 0.05f) << "not frozen: the feedback ramp stays short";
}

TEST (TapeDelay, DisabledEchoLeavesTheLoopWhereItStood)
{
    EchoRig rig;
    rig.prepareLinear (0.0f, 100.0f);

    auto send = silence (2400);
    send.setSample (0, 0, 1.0f);
    rig.run (send);

    rig.delay.enabled.store (false);
    const auto off = rig.run (send);
    EXPECT_EQ (SignalMeasure::peak (off.getReadPointer (0), 2400), 0.0f);

    rig.delay.enabled.store (true);
    const auto on = rig.runSilence (4800);
    EXPECT_EQ (firstAbove (on.getReadPointer (0), 4800, 1.0e-6f), 4800 - 2400) << "the first click, not the ignored one";
    EXPECT_LT (SignalMeasure::peak (on.getReadPointer (0) + 2400 + 480, 4800 - 2400 - 480), 1.0e-3f);
}

//==============================================================================
// Once an echo has died away, silent blocks are skipped. The phases, the wander's random draws,
// the glides and the ramps move on meanwhile exactly as if each sample had been computed, so
// everything after the pause, and the pause itself, come out bit for bit the same.
struct SkipCase { double sampleRate; int blockSize; };

class TapeDelaySkip : public testing::TestWithParam<SkipCase> {};

TEST_P (TapeDelaySkip, SkippedSilenceSoundsLikeComputedSilence)
{
    const auto [rate, blockSize] = GetParam();
    const auto at = [rate] (double seconds) { return (int) (seconds * rate); };
    const int total = at (10.5), secondBurst = at (9.0);

    // The send: a burst, a long pause, another burst. The block it is added to carries a "dry"
    // signal with zeros of both signs, which the echo must leave exactly as it finds them.
    juce::AudioBuffer<float> send (2, total), dry (2, total);
    send.clear();
    addToneBurst (send, rate, 440.0, 0.7f, 0, at (0.3));
    addToneBurst (send, rate, 660.0, 0.5f, secondBurst, at (0.3));
    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            dry.setSample (c, i, i % 7 == 0 ? -0.0f : (i % 7 == 1 ? 0.0f : (i >= secondBurst ? 0.01f * (float) (i % 5) : 0.0f)));

    struct Run { juce::AudioBuffer<float> out; int skippedBlocks = 0; float glide = 0; int writeIndex = 0; };

    const auto render = [&] (bool skipping)
    {
        TapeDelay delay;
        delay.skipWhenQuiet = skipping;
        delay.random.setSeed (271828);
        delay.delayMs.store (60.0f);
        delay.setFeedback (0.3f);
        delay.damp.store (0.4f);
        delay.updateDampFilter();
        delay.sandHOn.store (true);
        delay.sandHRate.store (7.0f);
        delay.sandHDepth.store (20.0f);
        delay.flutterDepth.store (0.3f);
        delay.prepare ({ rate, (juce::uint32) blockSize, 2 });

        Run run;
        run.out.makeCopyOf (dry);
        juce::ScopedNoDenormals noDenormals;

        for (int start = 0, b = 0; start < total; ++b)
        {
            // Odd block lengths too, so skipped and computed blocks straddle the ring's end.
            const int k = juce::jmin (total - start, blockSize > 1 && b % 3 == 1 ? blockSize / 2 + 1 : blockSize);

            // In the pause, once the tape is long silent, the settings move: a new time and
            // feedback (glide and ramp), a freeze and its 2.2 s release, the wander off and on.
            if (start <= at (7.0) && start + k > at (7.0))
            {
                delay.delayMs.store (150.0f);
                delay.updateDelaySamples();
                delay.setFeedback (0.6f);
                delay.sandHOn.store (false);
                startHold (delay);
            }
            if (start <= at (7.5) && start + k > at (7.5))
                releaseHold (delay);
            if (start <= at (8.9) && start + k > at (8.9))
                delay.sandHOn.store (true);

            const auto sendBlock = juce::dsp::AudioBlock<const float> (send).getSubBlock ((size_t) start, (size_t) k);
            delay.addToInput (sendBlock, 1.0f);
            delay.process (juce::dsp::AudioBlock<float> (run.out).getSubBlock ((size_t) start, (size_t) k));
            run.skippedBlocks += delay.skippedLastBlock() ? 1 : 0;
            start += k;
        }

        run.glide = delay.sandHValue.load();
        run.writeIndex = delay.writeIndex;
        return run;
    };

    const auto skipping = render (true);
    const auto computing = render (false);

    EXPECT_GT (skipping.skippedBlocks, 0) << "the echo never fell silent enough to skip";
    EXPECT_EQ (computing.skippedBlocks, 0);
    EXPECT_EQ (skipping.glide, computing.glide);
    EXPECT_EQ (skipping.writeIndex, computing.writeIndex);

    for (int c = 0; c < 2; ++c)
    {
        const auto* a = skipping.out.getReadPointer (c);
        const auto* b = computing.out.getReadPointer (c);
        const int firstDifference = (int) (std::mismatch (a, a + total, b, [] (float x, float y)
        {
            return std::memcmp (&x, &y, sizeof x) == 0;
        }).first - a);
        EXPECT_EQ (firstDifference, total) << "channel " << c << " differs from sample " << firstDifference;
    }

    // The second burst is heard (the comparison is not between two silences).
    EXPECT_GT (SignalMeasure::peak (computing.out.getReadPointer (0) + secondBurst, total - secondBurst), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, TapeDelaySkip, testing::Values (
    SkipCase { 22050.0, 1 }, SkipCase { 48000.0, 1 }, SkipCase { 44100.0, 64 }, SkipCase { 48000.0, 512 }),
    [] (const testing::TestParamInfo<SkipCase>& info)
    {
        return std::to_string ((int) info.param.sampleRate) + "Hz_" + std::to_string (info.param.blockSize);
    });

//==============================================================================
// The echo computes a block in runs; how the host cuts the stream into blocks must not change a
// single bit. One-sample blocks, where every sample is computed alone, are the reference. The
// read head comes within a sample of the write head in the short cases, so a run must see the
// tape its own earlier samples wrote. The send never stops, so no filter state decays to where
// block ends would settle it to zero at different samples.
struct BlockCutCase { const char* name; double sampleRate; float delayMs; bool everyStage; double seconds; };

class TapeDelayBlockCuts : public testing::TestWithParam<BlockCutCase> {};

TEST_P (TapeDelayBlockCuts, AnyBlockLengthsRenderTheSameBits)
{
    const auto& param = GetParam();
    const double rate = param.sampleRate;
    const int total = (int) (param.seconds * rate);

    static constexpr int blocks[] = { 4096, 7, 64, 333, 2, 512, 37, 4095, 31, 1, 65, 127, 700 };
    std::vector<int> starts;
    for (int start = 0, b = 0; start < total; start += blocks[b++ % (int) std::size (blocks)])
        starts.push_back (start);

    // Setting changes fall on starts that both cuttings share. Only a short loop is frozen, and
    // briefly: a frozen loop fades, and a long one holds stretches of blank tape.
    const auto startFrom = [&starts] (int sample) { return *std::lower_bound (starts.begin(), starts.end(), sample); };
    const int never = -1;
    const int holdAt = param.everyStage ? starts[starts.size() / 4] : never;
    const int releaseAt = param.everyStage ? startFrom (holdAt + (int) (0.02 * rate)) : never;
    const int feedbackAt = starts[3 * starts.size() / 4];

    // Band switches and damping changed mid-stream rearrange the filters the echo runs side by side.
    const int bandsAt = param.everyStage ? starts[starts.size() / 2] : never;
    const int dampOffAt = param.everyStage ? starts[5 * starts.size() / 8] : never;
    const int dampOnAt = param.everyStage ? starts[11 * starts.size() / 16] : never;

    juce::Random noise (7);
    juce::AudioBuffer<float> send (2, total);
    for (int i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            send.setSample (c, i, (i < (int) (0.1 * rate) ? 2.0f : 0.05f) * (noise.nextFloat() * 2.0f - 1.0f));
    addToneBurst (send, rate, 330.0, 0.8f, (int) (0.5 * rate), (int) (0.2 * rate));

    const auto render = [&] (bool oneSampleBlocks)
    {
        EchoRig rig (rate, 4096);
        auto& d = rig.delay;
        d.random.setSeed (31415);
        d.delayMs.store (param.delayMs);
        d.setFeedback (param.everyStage ? 1.15f : 0.6f);

        if (param.everyStage)
        {
            d.saturation.store (4.0f);
            modulateDeepest (d);
            d.sandHOn.store (true);
            d.sandHRate.store (20.0f);
            d.sandHDepth.store (3.0f);
            d.damp.store (0.7f);
            d.updateDampFilter();
            d.bandMid.store (true);
            d.bandTop.store (false);
            d.setBands();
        }

        rig.prepare();

        return rig.run (send, 2, [&] (int start)
        {
            if (start == holdAt) startHold (d);
            if (start == releaseAt) releaseHold (d);
            if (start == feedbackAt) d.setFeedback (0.5f);
            if (start == bandsAt) { d.bandLow.store (true); d.bandTop.store (false); d.setBands(); }
            if (start == dampOffAt) d.damp.store (0.0f);
            if (start == dampOnAt) d.damp.store (0.4f);
        }, [&] (int index) { return oneSampleBlocks ? 1 : blocks[index % (int) std::size (blocks)]; });
    };

    const auto reference = render (true);
    const auto cut = render (false);

    for (int c = 0; c < 2; ++c)
    {
        const auto* a = reference.getReadPointer (c);
        const auto* b = cut.getReadPointer (c);
        const int firstDifference = (int) (std::mismatch (a, a + total, b, [] (float x, float y)
        {
            return std::memcmp (&x, &y, sizeof x) == 0;
        }).first - a);
        EXPECT_EQ (firstDifference, total) << "channel " << c << " differs from sample " << firstDifference;
    }

    EXPECT_GT (SignalMeasure::peak (reference.getReadPointer (0) + total / 2, total / 2), 0.05f) << "the echo sounds";
}

INSTANTIATE_TEST_SUITE_P (Cases, TapeDelayBlockCuts, testing::Values (
    BlockCutCase { "ShortEveryStage48k", 48000.0, 1.0f, true, 1.2 },
    BlockCutCase { "ShortEveryStage8kPastTheRingsEnd", 8000.0, 1.0f, true, 4.5 },
    BlockCutCase { "MiddleEveryStage44k", 44100.0, 40.0f, true, 1.2 },
    BlockCutCase { "Plain48k", 48000.0, 375.0f, false, 1.2 }),
    [] (const testing::TestParamInfo<BlockCutCase>& p) { return std::string (p.param.name); });
