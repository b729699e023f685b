/*
 * Renders five audio engines through fixed, scripted scenarios and reduces each output to a 64-bit
 * FNV-1a checksum and a peak level, then compares the checksum with a stored constant. Each render
 * function builds its engine and feeds it deterministic signals from ReverbSignals. Where a
 * function sets its own block lengths, they come from a freshly seeded BlockSizes, and settings
 * change at fixed block steps or sample positions, so the call sequence is identical on every run.
 * Changing a seed, a block-length limit or a step index moves where blocks and changes fall, which
 * changes the expected bits. Every case is rendered twice, so a result that differs between runs
 * fails even when the first one matches.
 */
#include "dsp/MasterLimiter.h"
#include "dsp/ReverbRig.h"
#include "dsp/ReverbSignals.h"
#include "dsp/SirenRig.h"
#include "dsp/SpringTank.h"
#include "dsp/TapeDelay.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

/*
    Fixed renders of every engine, each reduced to a checksum of its float bits. The numbers were
    taken from a build with the SSE2 paths on; the same renders must give the same bits with every
    vector path switched off (VELTRANE_SSE2=0) and on any x86-64 level, so a change to either path
    that alters one sample shows here. A deliberate change to an engine's sound changes these
    numbers: take them again from the vector build and check the scalar build against them.
*/
namespace
{
    // Shared by every render except the spring tank, which runs at 44100 Hz on its own.
    constexpr double rate = 48000.0;

    /** FNV-1a over the bytes of the samples. */
    struct Checksum
    {
        // Starts at the 64-bit FNV-1a offset basis; each byte is then XORed in and multiplied by
        // the FNV prime.
        std::uint64_t value = 14695981039346656037ull;
        // Largest magnitude seen over every add call; the test uses it to show that a render
        // carries sound.
        float peak = 0.0f;

        // Hashes the raw float bits rather than the values, so 0.0 and -0.0 hash differently, and
        // a one-bit change in any sample changes the result.
        void add (const float* samples, int count) noexcept
        {
            for (int i = 0; i < count; ++i)
            {
                peak = std::max (peak, std::abs (samples[i]));
                std::uint32_t bits;
                // Copying the bytes reads the float's bit pattern without breaking C++ aliasing
                // rules.
                std::memcpy (&bits, samples + i, sizeof (bits));
                // Bytes are taken from lowest to highest by shifting, so the hash does not depend
                // on the machine's byte order.
                for (int b = 0; b < 4; ++b)
                {
                    value ^= (bits >> (8 * b)) & 0xffu;
                    value *= 1099511628211ull;
                }
            }
        }

        // Channels are hashed one after another, each in full, so swapping two channels changes
        // the checksum.
        void add (const juce::AudioBuffer<float>& buffer) noexcept
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                add (buffer.getReadPointer (c), buffer.getNumSamples());
        }
    };

    // Nineteen characters hold "0x", sixteen hex digits and the terminator; comparing strings
    // makes a gtest failure print both values in hex.
    std::string hex (std::uint64_t v)
    {
        char text[19];
        std::snprintf (text, sizeof (text), "0x%016llx", (unsigned long long) v);
        return text;
    }

    /** Block lengths that wander, so every run length and ring position is met. */
    struct BlockSizes
    {
        // The fixed seed repeats the same length sequence, and each render makes its own
        // BlockSizes, so every render starts the sequence afresh.
        juce::Random random { 5 };
        // nextInt gives 0 to limit-1, so the result runs from 1 to limit and is never zero; with a
        // limit of 9 it is 1 to 9.
        int next (int limit) { return 1 + random.nextInt (limit); }
    };

    // Three stretches of audio feed one checksum in order: the first sweep for 0.8 s, the changed
    // settings for 0.5 s, then 0.4 s after the gate closes.
    Checksum sirenRender()
    {
        Checksum sum;
        SirenRig rig (300);
        rig.setSweep (2, 250.0f, 17.5f, 1.23f);
        rig.start();
        const auto swept = rig.render (0.8);
        sum.add (swept.data(), (int) swept.size());

        // Settings that glide in, then the release.
        rig.setSweep (1, 620.0f, 30.0f, 4.5f);
        rig.voice.drive = 7.0f;
        rig.voice.tone = 1800.0f;
        const auto moved = rig.render (0.5);
        sum.add (moved.data(), (int) moved.size());

        // Closing the gate after the settings change makes the last stretch cover the release.
        rig.engine.setGate (false);
        const auto released = rig.render (0.4);
        sum.add (released.data(), (int) released.size());
        return sum;
    }

    Checksum tapeDelayRender()
    {
        TapeDelay delay;
        delay.delayMs = 180.0f;
        delay.setFeedback (0.85f);
        delay.saturation = 2.5f;
        delay.wowDepth = 1.2f;
        delay.flutterDepth = 0.3f;
        delay.damp = 0.4f;
        delay.tapeLPFreq = 3200.0f;
        delay.sandHOn = true;
        delay.sandHRate = 6.0f;
        delay.sandHDepth = 40.0f;
        delay.bandLow = true;
        // The update calls come after prepare and after the fields they read are set, matching the
        // step-40 change below, where a new delayMs takes effect through updateDelaySamples.
        delay.prepare ({ rate, 512, 2 });
        delay.updateDelaySamples();
        delay.updateDampFilter();
        delay.updateTapeFilters();
        delay.setBands();
        // Seeding the delay's own generator makes its random values repeat on every run.
        delay.random.setSeed (1234);

        // 96000 samples.
        const int total = (int) (2.0 * rate);
        juce::AudioBuffer<float> send (2, total), out (2, total);
        send.clear();
        out.clear();
        // The siren (24000 samples) starts at sample 0 on the left; the noise (9600 samples)
        // starts at 14400 on the right, so the channels differ and overlap in time.
        const auto siren = ReverbSignals::sirenLike ((int) (0.5 * rate), rate, 0.9f);
        const auto noise = ReverbSignals::noise ((int) (0.2 * rate), 0.6f, 3);
        send.copyFrom (0, 0, siren.data(), (int) siren.size());
        send.copyFrom (1, (int) (0.3 * rate), noise.data(), (int) noise.size());

        // The stored bits were taken with denormals flushed for this scope; rendering without it
        // can change the checksum.
        juce::ScopedNoDenormals noDenormals;
        BlockSizes sizes;
        for (int start = 0, step = 0; start < total; ++step)
        {
            // Every fourth step draws 1 to 9 samples and the others 1 to 512, the block size given
            // to prepare; jmin trims the last block to what remains.
            const int n = juce::jmin (total - start, sizes.next (step % 4 == 0 ? 9 : 512));
            // Changes are keyed to the step count, not to a sample position, so different block
            // lengths move them to other samples.
            if (step == 40)
            {
                delay.delayMs = 420.0f;
                delay.updateDelaySamples();
            }
            // Hold stays on from step 70 until step 110.
            if (step == 70)
                delay.setHold (true);
            if (step == 110)
                delay.setHold (false);

            // The send sub-block covers the same samples as the output block, and it is added to
            // the input before that block is processed.
            const auto sendBlock = juce::dsp::AudioBlock<const float> (send).getSubBlock ((size_t) start, (size_t) n);
            delay.addToInput (sendBlock, 1.0f);
            delay.process (juce::dsp::AudioBlock<float> (out).getSubBlock ((size_t) start, (size_t) n));
            start += n;
        }

        Checksum sum;
        sum.add (out);
        return sum;
    }

    Checksum springReverbRender()
    {
        ReverbRig rig (rate, 480, 2);
        auto& r = rig.reverb;
        r.setRoomSize (0.8f);
        r.setDamping (0.3f);
        r.setDispersion (0.7f);
        r.outFiltEnabled = true;
        r.outFiltCutoff = 2400.0f;
        r.outFiltCutoffTarget = 2400.0f;
        r.outFiltResonance = 2.0f;
        r.outFiltResonanceTarget = 2.0f;
        r.outFiltSnap = true;
        r.outFiltReset = true;

        // ReverbRig calls this with each block's start position; with 480-sample blocks the
        // positions are exact multiples of 480, so each test matches once: 24000 (0.5 s) and 38400
        // (0.8 s).
        rig.beforeBlock = [&r] (juce::int64 position)
        {
            if (position == 480 * 50)
                r.crash (0.8f);
            if (position == 480 * 80)
            {
                r.setDispersion (0.2f);
                r.outFiltHighPass = true;
                r.outFiltSnap = true;
                r.outFiltReset = true;
            }
        };

        // The send lasts 28800 samples inside a 120000-sample render, so most of the output is the
        // tail after the input stops.
        const auto send = ReverbSignals::sirenLike ((int) (0.6 * rate), rate, 0.7f);
        Checksum sum;
        sum.add (rig.render (send, (int) (2.5 * rate)));
        return sum;
    }

    Checksum springTankRender()
    {
        SpringTank tank;
        // Set before prepare.
        tank.requestedStages = 80;
        tank.prepare (44100.0);

        const int total = (int) (1.5 * 44100.0);
        auto input = ReverbSignals::noise ((int) (0.25 * 44100.0), 0.8f, 9);
        // The 11025 samples of noise are padded with zeros to 66150, so the tank decays on silence
        // after the burst.
        input.resize ((size_t) total, 0.0f);
        std::vector<float> left ((size_t) total), right ((size_t) total);

        BlockSizes sizes;
        for (int start = 0, step = 0; start < total; ++step)
        {
            // Every third step draws 1 to 7 samples, the others 1 to 600.
            const int n = juce::jmin (total - start, sizes.next (step % 3 == 0 ? 7 : 600));
            if (step == 30)
            {
                tank.dwell = 0.9f;
                tank.tankDecay = 0.8f;
                tank.tankDamping = 0.1f;
                tank.dispersionAmount = 0.3f;
                tank.startCrash (1.5f);
            }
            // One input channel feeds two output channels; all three pointers advance by the same
            // start offset.
            tank.process (input.data() + start, left.data() + start, right.data() + start, n);
            start += n;
        }

        Checksum sum;
        sum.add (left.data(), total);
        sum.add (right.data(), total);
        return sum;
    }

    Checksum limiterRender()
    {
        MasterLimiter limiter;
        limiter.attackMs = 2.0f;
        limiter.releaseMs = 80.0f;
        // The release coefficient is assigned after prepare, computed for the same 80 ms and rate.
        limiter.prepare (rate, MasterLimiter::lookaheadForSampleRate (rate));
        limiter.releaseCoef = MasterLimiter::releaseCoefficientFor (80.0f, rate);

        const int total = (int) (1.0 * rate);
        // Amplitudes of 2.5 and 1.5 exceed full scale, so the limiter has to reduce gain.
        const auto loud = ReverbSignals::sirenLike (total, rate, 2.5f);
        const auto noise = ReverbSignals::noise (total, 1.5f, 4);
        std::vector<float> left (loud), right ((size_t) total);
        // The right channel carries full noise for the first 24000 samples and a tenth of it
        // after, so the render also covers the limiter's recovery.
        for (size_t i = 0; i < right.size(); ++i)
            right[i] = i < right.size() / 2 ? noise[i] : 0.1f * noise[i];

        BlockSizes sizes;
        for (int start = 0, step = 0; start < total; ++step)
        {
            // Every fifth step draws 1 to 5 samples, the others 1 to 700.
            const int n = juce::jmin (total - start, sizes.next (step % 5 == 0 ? 5 : 700));
            // Processes in place, so left and right then hold the limited output that is hashed.
            limiter.process (left.data() + start, right.data() + start, n);
            start += n;
        }

        Checksum sum;
        sum.add (left.data(), total);
        sum.add (right.data(), total);
        return sum;
    }
}

TEST (ReferenceRenders, EveryEngineRendersTheReferenceBits)
{
    // std::function lets the plain render functions sit in one table with their names and expected
    // values.
    struct Case { const char* engine; std::function<Checksum()> render; std::uint64_t expected; };
    const Case cases[] {
        { "siren engine", sirenRender, 0x367cf6f1b80b7855ull },
        { "tape delay", tapeDelayRender, 0xf839f30803e490f5ull },
        { "spring reverb", springReverbRender, 0x5bccdc0d81c55ee6ull },
        { "spring tank", springTankRender, 0xd38acd93e1da60bcull },
        { "master limiter", limiterRender, 0x9db1041c2b99b685ull },
    };

    for (const auto& c : cases)
    {
        // Each call builds a fresh engine and input, so two renders should match bit for bit.
        const auto first = c.render();
        EXPECT_EQ (hex (first.value), hex (c.expected)) << c.engine;
        // A peak above 0.05 rules out a render that is silent or nearly so.
        EXPECT_GT (first.peak, 0.05f) << c.engine << ": the render carries sound";
        // A second render must reproduce the first exactly.
        EXPECT_EQ (hex (c.render().value), hex (first.value)) << c.engine << ": a second render differs";
    }
}
