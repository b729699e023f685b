#include "processor/KlaxmoorAudioProcessor.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <cstring>

namespace
{
    struct IdleCase { double sampleRate; int blockSize; };

    /** What one processor rendered, and whether each effect skipped silent blocks on the way. */
    struct IdleRun
    {
        juce::AudioBuffer<float> out;
        bool echoSkipped = false, limiterSkipped = false, reverbQuiet = false;
        int idleSoundingSamples = 0;   // samples in the idle stretch that were not exact zeros
    };

    /**
        The siren sounds with both effects, falls silent until every tail has died away and the
        instrument idles, then sounds again while the echo time and feedback move.
    */
    IdleRun renderIdleScenario (const IdleCase& c, bool skipping)
    {
        const auto at = [&c] (double seconds) { return (int) (seconds * c.sampleRate); };
        const int total = at (10.5), idleFrom = at (8.5), idleTo = at (9.5);

        KlaxmoorAudioProcessor processor;
        processor.tapeDelay.random.setSeed (4242);
        processor.tapeDelay.delayMs.store (100.0f);
        processor.tapeDelay.updateDelaySamples();
        processor.springReverb.setRoomSize (0.0f);   // a short tail, so the pause can be short
        processor.tapeDelay.skipWhenQuiet = skipping;
        processor.limiter.skipWhenQuiet = skipping;
        processor.springReverb.tank.skipWhenQuiet = skipping;
        processor.prepareToPlay (c.sampleRate, c.blockSize);

        IdleRun run;
        run.out.setSize (2, total);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += c.blockSize)
        {
            const int k = juce::jmin (c.blockSize, total - start);
            processor.sirenEngine.setGate (start < at (0.5) || start >= idleTo);

            if (start >= at (9.4) && processor.tapeDelay.delayMs.load() != 230.0f)
            {
                processor.tapeDelay.delayMs.store (230.0f);
                processor.tapeDelay.updateDelaySamples();
                processor.tapeDelay.setFeedback (0.7f);
            }

            juce::AudioBuffer<float> view (run.out.getArrayOfWritePointers(), 2, start, k);
            view.clear();
            processor.processBlock (view, midi);

            if (start >= idleFrom && start < idleTo)
            {
                run.echoSkipped = run.echoSkipped || processor.tapeDelay.skippedLastBlock();
                run.limiterSkipped = run.limiterSkipped || processor.limiter.skippedLastBlock();
                run.reverbQuiet = run.reverbQuiet || processor.springReverb.tank.isQuiet();

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < k; ++i)
                        run.idleSoundingSamples += view.getSample (ch, i) != 0.0f ? 1 : 0;
            }
        }

        return run;
    }
}

class IdleSkip : public testing::TestWithParam<IdleCase> {};

// An idle instrument skips its silent effect blocks, stays exactly silent, and sounds again bit for
// bit as if every silent sample had been computed.
TEST_P (IdleSkip, IdleInstrumentIsSilentAndResumesAsIfComputed)
{
    const auto skipping = renderIdleScenario (GetParam(), true);
    const auto computing = renderIdleScenario (GetParam(), false);

    EXPECT_TRUE (skipping.echoSkipped) << "the echo never skipped while idle";
    EXPECT_TRUE (skipping.limiterSkipped) << "the limiter never skipped while idle";
    EXPECT_TRUE (skipping.reverbQuiet) << "the reverb never settled while idle";
    EXPECT_FALSE (computing.echoSkipped || computing.limiterSkipped);
    EXPECT_EQ (skipping.idleSoundingSamples, 0);

    const int total = skipping.out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* a = skipping.out.getReadPointer (ch);
        const float* b = computing.out.getReadPointer (ch);
        int firstDifference = total;
        for (int i = 0; i < total && firstDifference == total; ++i)
            if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
                firstDifference = i;

        EXPECT_EQ (firstDifference, total) << "channel " << ch;
    }

    const int resumed = (int) (9.5 * GetParam().sampleRate);
    EXPECT_GT (SignalMeasure::peak (computing.out.getReadPointer (0) + resumed, total - resumed), 0.01f) << "the siren sounds again";
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, IdleSkip, testing::Values (IdleCase { 48000.0, 512 }, IdleCase { 44100.0, 33 }),
    [] (const testing::TestParamInfo<IdleCase>& info)
    {
        return std::to_string ((int) info.param.sampleRate) + "Hz_" + std::to_string (info.param.blockSize);
    });
