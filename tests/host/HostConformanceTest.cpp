// What strict validators and real hosts do to an instrument: every common sample rate and block
// size, notes inside blocks and automation between them; an overdriven echo against the limiter;
// no allocation in the process call once prepared.
#include "host/HostScript.h"
#include "support/AllocationGuard.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>

namespace
{
    /** One test per rate (a test program per test under ctest costs more than the rendering). */
    class HostGrid : public testing::TestWithParam<double> {};

    std::string nameOfRate (const testing::TestParamInfo<double>& info)
    {
        return std::to_string ((int) info.param) + "Hz";
    }
}

TEST_P (HostGrid, AutomatedPlayingAtEveryBlockSizeStaysFiniteAndUnderTheCeiling)
{
    const double rate = GetParam();

    for (const int block : { 1, 16, 64, 100, 512, 1024, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        HostedRig rig (rate, block);
        ASSERT_TRUE (rig.isValid());

        // The same performance for every block size: events are placed in samples.
        HostScript script ((juce::int64) rate);
        HostScript::playLoud (rig);

        // A fixed amount of audio, and at least a dozen blocks, keeps block size 1 as quick as 4096.
        const int total = juce::jmax (16384, 12 * block);

        for (int done = 0; done < total && rig.firstFault().empty(); done += block)
        {
            script.automate (rig);
            rig.process (block, script.nextBlock (block));
        }

        EXPECT_EQ (rig.firstFault(), "");
        EXPECT_GT (rig.peak(), 0.1f) << "the performance must be heard to prove anything";
    }
}

TEST_P (HostGrid, TheLimiterHoldsARunawayEchoAtTheCeiling)
{
    const double rate = GetParam();
    HostedRig rig (rate, 512);
    ASSERT_TRUE (rig.isValid());

    // Feedback above unity on a short echo, everything at full level, the siren held: the output
    // would grow without bound if the limiter let it.
    HostScript::playLoud (rig);
    rig.set ("Echo Feedback", 1.0f);
    rig.render ((int) rate);

    EXPECT_EQ (rig.firstFault(), "");
    EXPECT_GT (rig.peak(), 0.97f) << "the limiter had work to do";
}

INSTANTIATE_TEST_SUITE_P (EveryRate, HostGrid, testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0), nameOfRate);

TEST (HostRealtime, ProcessingThroughTheWrapperAllocatesNothingOncePrepared)
{
    HostedRig rig (48000.0, 512);
    ASSERT_TRUE (rig.isValid());
    HostScript script (13);
    HostScript::playLoud (rig);
    rig.render (4096);

    // Automation and program changes reach the plug-in inside its process call, on the audio
    // thread; so do the notes. (This counts operator new; the real-time program watches malloc,
    // locks and blocking calls of the processor itself.)
    for (int block = 0; block < 300; ++block)
    {
        script.automate (rig);
        if (block % 40 == 0)
            rig.plugin->setCurrentProgram (block / 40 % 28);

        const int n = block % 5 == 0 ? 100 : 512;
        auto midi = script.nextBlock (n);
        juce::AudioBuffer<float> buffer (2, n);

        AllocationGuard guard;
        rig.plugin->processBlock (buffer, midi);
        ASSERT_EQ (guard.allocations(), 0u) << "block " << block;
    }
}
