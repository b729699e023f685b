/*
 * Tests SirenEngine through SirenRig, mostly by reading engine.level, the envelope value left
 * after the latest call, and by comparing rendered samples. The checks cover attack and release
 * timing, results that do not depend on block size, and the gate being read once per call. They
 * also cover the shape of softClip, adding the same samples to every channel, render matching
 * process on a cleared buffer, volume limits, and processing without allocation. Damaged settings
 * (NaN, infinities, out-of-range values) are fed in to show how the engine falls back or clamps.
 */
#include "dsp/SirenRig.h"
#include "support/AllocationGuard.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
// Fed to decay and volume as damaged settings.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A steady tone, so level changes come from the envelope and the volume alone.
void steadyTone (SirenRig& rig)
{
    rig.setSweep (0, 500.0f, 0.0f, 1.0f);
}
}

TEST (SirenEngine, AttackRisesLinearlyIn4Ms)
{
    // Four calls of 48 samples climb 0.25, 0.5, 0.75 and 1.0, and the fifth stays at 1.
    SirenRig rig (48); // a quarter of the 192-sample attack at 48 kHz
    steadyTone (rig);
    rig.start();

    for (float expected : { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f })
    {
        rig.renderSamples (48);
        EXPECT_NEAR (rig.engine.level.load(), expected, 1.0e-5f);
    }
}

TEST (SirenEngine, ReleaseFallsLinearlyOverTheDecayTime)
{
    struct Case { float decay; double expectedSeconds; };
    // The expected times show decay held between 0.01 and 5 s: 0 and -2 give 0.01, and 10 gives 5.
    const Case cases[] = {
        { 0.3f, 0.3 }, { 1.0f, 1.0 }, { 0.0f, 0.01 }, { 10.0f, 5.0 }, { -2.0f, 0.01 },
        { notANumber, 0.3 }, { infinity, 0.3 }, { -infinity, 0.3 }, // damaged values fall back to the engine's own
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("decay " + std::to_string (c.decay));
        SirenRig rig;
        steadyTone (rig);
        rig.engine.decay = c.decay;
        rig.start();

        const auto held = rig.render (0.1);
        // Peak over the last 20 ms of the 100 ms hold, from sample 3840 to 4800 at 48 kHz.
        const float sustained = SignalMeasure::peak (held.data() + SirenRig::samplesFor (0.08), SirenRig::samplesFor (0.02));

        rig.engine.setGate (false);
        // With a 1.0 s decay this is 24000 samples, where a linear fall reaches 0.5.
        const int halfway = SirenRig::samplesFor (0.5 * c.expectedSeconds);
        const auto firstHalf = rig.renderSamples (halfway);
        EXPECT_NEAR (rig.engine.level.load(), 0.5f, 0.002f) << "halfway";

        // Checked only for releases of 0.3 s and longer, where 96 samples cover at most about 0.7%
        // of the fall.
        if (c.expectedSeconds >= 0.3)
        {
            // The voice keeps sounding through the release; only the envelope shapes it.
            const float heard = SignalMeasure::peak (firstHalf.data() + halfway - 96, 96) / sustained;
            EXPECT_NEAR (heard, 0.5f, 0.02f) << "level heard halfway";
        }

        auto release = firstHalf;
        // Renders 50 ms beyond the expected end to show the tail has reached silence.
        const auto rest = rig.render (0.5 * c.expectedSeconds + 0.05);
        release.insert (release.end(), rest.begin(), rest.end());

        int lastSound = -1;
        // Index of the last nonzero sample; adding 1 gives the sounding length in samples.
        for (int i = 0; i < (int) release.size(); ++i)
            if (release[(size_t) i] != 0.0f)
                lastSound = i;

        // The envelope steps in single precision, which shortens the longest release a little.
        EXPECT_NEAR ((lastSound + 1) / SirenRig::sampleRate, c.expectedSeconds, 0.0002 + 0.003 * c.expectedSeconds)
            << "silent after";
        EXPECT_EQ (rig.engine.level.load(), 0.0f);
    }
}

TEST (SirenEngine, ChunkedRenderingIsSeamlessWhateverTheBlockSize)
{
    // 1000 samples go through the voice as 256 + 256 + 256 + 232; the envelope runs on across
    // chunks and calls, so any block size renders the same sound as single samples do.
    const auto renderWith = [] (int blockSize)
    {
        // A 0.01 s decay is 480 samples, so the release ends well inside the 2000 samples rendered
        // after the gate closes.
        SirenRig rig (blockSize);
        rig.engine.decay = 0.01f;
        rig.start();
        auto audio = rig.renderSamples (2000);
        rig.engine.setGate (false);
        const auto release = rig.renderSamples (2000);
        audio.insert (audio.end(), release.begin(), release.end());
        return audio;
    };

    const auto reference = renderWith (1000);
    ASSERT_GT (SignalMeasure::rms (reference.data(), 2000), 0.01f);

    // The sizes fall below, at, between and above the 256-sample chunk and the 1000-sample
    // reference.
    for (int blockSize : { 1, 100, 256, 300, 4096 })
    {
        const auto audio = renderWith (blockSize);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR (audio[i], reference[i], 1.0e-6f) << "block size " << blockSize << ", sample " << i;
    }
}

TEST (SirenEngine, EmptyBlockChangesNothing)
{
    SirenRig rig;
    rig.start();
    rig.renderSamples (100);
    const float levelBefore = rig.engine.level.load();

    juce::AudioBuffer<float> empty (2, 0);
    rig.engine.process (juce::dsp::AudioBlock<float> (empty));
    EXPECT_EQ (rig.engine.level.load(), levelBefore);
}

TEST (SirenEngine, GateIsReadOncePerCall)
{
    // While another thread flips the gate, every call either rises all the way (192-sample attack)
    // or falls all the way (480-sample release): a call never mixes the two.
    SirenRig rig;
    rig.engine.decay = 0.01f;
    // prepare is called without start, so only the other thread sets the gate.
    rig.engine.prepare (SirenRig::sampleRate);

    std::atomic<bool> stop { false };
    std::thread flipper ([&]
    {
        bool on = false;
        while (! stop.load())
        {
            on = ! on;
            rig.engine.setGate (on);
            std::this_thread::yield();
        }
    });

    // 4096 samples exceed both the 192-sample attack and the 480-sample release, so every call
    // ends at exactly 0 or 1 unless it mixed the two.
    juce::AudioBuffer<float> buffer (1, 4096);
    for (int call = 0; call < 200; ++call)
    {
        buffer.clear();
        rig.engine.process (juce::dsp::AudioBlock<float> (buffer));
        const float level = rig.engine.level.load();
        if (level != 0.0f && level != 1.0f)
        {
            ADD_FAILURE() << "call " << call << " ended at level " << level;
            break;
        }
    }

    stop = true;
    flipper.join();
}

TEST (SirenEngine, ResetSilencesTheEnvelope)
{
    SirenRig rig (48);
    rig.start();
    // 960 samples are five attacks' worth, so the level is at 1.
    rig.renderSamples (960);
    ASSERT_EQ (rig.engine.level.load(), 1.0f);

    rig.engine.reset();
    EXPECT_EQ (rig.engine.env.load(), 0.0f);
    rig.renderSamples (48);
    EXPECT_NEAR (rig.engine.level.load(), 0.25f, 1.0e-5f) << "attacks again from silence";
}

TEST (SirenEngine, SoftClipPassesNormalLevelsAndBendsPeaksBelowFullScale)
{
    // Starts from the lowest input, so the first rising check compares equal values.
    float previous = SirenEngine::softClip (-20.0f);

    // Inputs run from -20 to 20 in steps of 0.001.
    for (int i = -20000; i <= 20000; ++i)
    {
        const float y = (float) i * 0.001f;
        const float clipped = SirenEngine::softClip (y);

        if (std::abs (y) <= 0.95f)
        {
            // Exact identity, not merely closeness, within ±0.95.
            ASSERT_EQ (clipped, y);
        }
        else
        {
            ASSERT_TRUE (std::abs (clipped) >= 0.95f && std::abs (clipped) <= 1.0f && std::signbit (clipped) == std::signbit (y))
                << y << " -> " << clipped;
        }

        ASSERT_GE (clipped, previous) << "rises with its input at " << y;
        // The input steps 0.001, so a rise of at most 0.0011 bounds the curve's slope near 1.1 and
        // rules out jumps.
        ASSERT_LE (clipped - previous, 0.0011f) << "no step at " << y;
        ASSERT_EQ (SirenEngine::softClip (-y), -clipped) << "symmetric at " << y;
        previous = clipped;
    }

    // Infinities land exactly on full scale.
    EXPECT_EQ (SirenEngine::softClip (infinity), 1.0f);
    EXPECT_EQ (SirenEngine::softClip (-infinity), -1.0f);
}

TEST (SirenEngine, AddsTheSameSamplesToEveryChannelAtTheBlocksPlace)
{
    constexpr int length = 3000, offset = 100;

    const auto renderInto = [] (juce::AudioBuffer<float>& buffer)
    {
        SirenRig rig;
        rig.start();
        juce::dsp::AudioBlock<float> block (buffer);
        // Blocks start at sample 100, so the first 100 samples stay untouched.
        for (int done = offset; done < length; done += 512)
            rig.engine.process (block.getSubBlock ((size_t) done, (size_t) juce::jmin (512, length - done)));
    };

    juce::AudioBuffer<float> clean (1, length);
    clean.clear();
    renderInto (clean);

    juce::AudioBuffer<float> mono (1, length);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.25f, length);
    renderInto (mono);

    juce::AudioBuffer<float> stereo (2, length);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (0), 0.25f, length);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), -0.5f, length);
    renderInto (stereo);

    ASSERT_GT (SignalMeasure::rms (clean.getReadPointer (0), length), 0.01f);

    for (int i = 0; i < length; ++i)
    {
        const float voice = clean.getSample (0, i);
        if (i < offset)
        {
            ASSERT_EQ (voice, 0.0f) << "before the block, sample " << i;
        }

        // Exact equality shows the voice is added on top of existing content, with the same value
        // on every channel.
        ASSERT_EQ (mono.getSample (0, i), 0.25f + voice) << "mono, sample " << i;
        ASSERT_EQ (stereo.getSample (0, i), 0.25f + voice) << "left, sample " << i;
        ASSERT_EQ (stereo.getSample (1, i), -0.5f + voice) << "right, sample " << i;
    }
}

TEST (SirenEngine, RenderReplacesTheBlockWithWhatProcessAddsToACleared)
{
    // Through the attack, a held tone, the release into silence and a new press: rendering over
    // leftover audio (negative zeros among it) gives, bit for bit, what adding to silence gives.
    constexpr int length = 48000, block = 300;
    // The gate is open for blocks starting before 12000 (0.25 s) and from 36000 (0.75 s), closed
    // in between.
    const auto gateOpenAt = [] (int start) { return start < 12000 || start >= 36000; };

    const auto play = [&] (bool rendering)
    {
        SirenRig rig;
        rig.start();

        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
        {
            // Leftover content mixes -0.0 and 0.75, so render has to overwrite it; -0.0 equals 0.0
            // under == but not under memcmp.
            buffer.setSample (0, i, i % 2 == 0 ? -0.0f : 0.75f);
            buffer.setSample (1, i, -0.0f);
        }

        // The process path starts from an all-positive-zero buffer.
        if (! rendering)
            buffer.clear();

        juce::dsp::AudioBlock<float> audio (buffer);
        for (int start = 0; start < length; start += block)
        {
            rig.engine.setGate (gateOpenAt (start));
            const auto part = audio.getSubBlock ((size_t) start, (size_t) juce::jmin (block, length - start));
            if (rendering)
                rig.engine.render (part);
            else
                rig.engine.process (part);
        }

        return buffer;
    };

    const auto added = play (false);
    const auto rendered = play (true);

    ASSERT_GT (SignalMeasure::rms (added.getReadPointer (0), 12000), 0.01f);
    // memcmp compares bits, so a -0.0 left behind where process would give +0.0 fails here.
    EXPECT_EQ (std::memcmp (added.getReadPointer (0), rendered.getReadPointer (0), sizeof (float) * length), 0);
    EXPECT_EQ (std::memcmp (added.getReadPointer (1), rendered.getReadPointer (1), sizeof (float) * length), 0);
}

TEST (SirenEngine, VolumeScalesTheOutputAndDamagedVolumeFallsBack)
{
    // RMS over the second 100 ms, after the attack has settled.
    const auto steadyRms = [] (float volume)
    {
        SirenRig rig;
        steadyTone (rig);
        rig.engine.volume = volume;
        rig.start();
        const auto audio = rig.render (0.2);
        return SignalMeasure::rms (audio.data() + SirenRig::samplesFor (0.1), SirenRig::samplesFor (0.1));
    };

    // The engine's own volume of 0.7 is the reference, so expected gains are ratios to it; 1.0
    // gives 1/0.7, about 1.43.
    const float reference = steadyRms (0.7f);
    ASSERT_GT (reference, 0.05f);

    struct Case { float volume; float expectedGain; };
    const Case cases[] = {
        { 0.35f, 0.5f }, { 0.0f, 0.0f }, { 1.0f, 1.0f / 0.7f },
        { notANumber, 1.0f }, { infinity, 1.0f }, { -infinity, 1.0f }, // the engine's own 0.7
        { 2.0f, 1.0f / 0.7f }, { -1.0f, 0.0f },        // held to 0..1
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyRms (c.volume) / reference, c.expectedGain, 1.0e-4f) << "volume " << c.volume;
}

TEST (SirenEngine, ProcessAllocatesNothing)
{
    SirenRig rig;
    rig.voice.wailFastIn = true;
    rig.start();

    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);

    // The guard counts allocations made while it is in scope; the sizes around 256 cross the chunk
    // boundary.
    AllocationGuard guard;
    for (int size : { 1, 255, 256, 257, 1000, 4096 })
        rig.engine.process (block.getSubBlock (0, (size_t) size));
    rig.engine.setGate (false);
    // A full 4096-sample block after closing the gate also runs the release path under the guard.
    rig.engine.process (block);

    EXPECT_EQ (guard.allocations(), 0u);
}
