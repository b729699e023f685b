// The ways hosts prepare, re-prepare and cut up the audio: blocks of any length up to and beyond
// the prepared size, empty blocks, a new rate without a release, release and prepare again, and
// mono and stereo buses.
#include "host/HostScript.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int preparedBlock = 512;

    /** A steady tone with no effects: PURE TONE MID at 272 Hz, dry. */
    void playSteadyTone (HostedRig& rig)
    {
        rig.plugin->setCurrentProgram (27);
        rig.set ("Siren Delay Send", 0.0f);
        rig.set ("Siren Reverb Send", 0.0f);
        rig.set ("Trigger", 1.0f);
    }

    double frequencyOf (const juce::AudioBuffer<float>& heard, int channel, double sampleRate)
    {
        const int skip = heard.getNumSamples() / 2;  // past the porta and the first waves
        return SignalMeasure::zeroCrossingFrequency (heard.getReadPointer (channel) + skip,
                                                     heard.getNumSamples() - skip, sampleRate);
    }

    /** Renders `total` samples cut into the given block lengths, repeated; empty blocks included. */
    juce::AudioBuffer<float> renderInBlocks (HostedRig& rig, int total, std::initializer_list<int> lengths)
    {
        juce::AudioBuffer<float> heard (rig.numChannels, total);
        int done = 0;

        for (int round = 0; done < total; ++round)
        {
            for (const int length : lengths)
            {
                const int n = juce::jmin (length, total - done);
                const auto& block = rig.process (n);

                for (int c = 0; c < rig.numChannels; ++c)
                    heard.copyFrom (c, done, block, c, 0, n);

                done += n;
            }
        }

        return heard;
    }
}

TEST (HostLifecycle, AnyCutOfTheBlocksGivesTheSameAudio)
{
    // Short and empty blocks: the instrument keeps time by samples, not by blocks. (Longer blocks
    // than prepared break the VST3 contract: the framework's wrapper renders into a buffer of the
    // prepared size. A host wanting longer blocks prepares again, tested below.)
    const auto play = [] (std::initializer_list<int> lengths)
    {
        HostedRig rig (rate, preparedBlock);
        HostScript::playLoud (rig);
        rig.process (0);  // the settings arrive with the first call, before any audio
        auto heard = renderInBlocks (rig, 48000, lengths);
        EXPECT_EQ (rig.firstFault(), "");
        return heard;
    };

    const auto regular = play ({ preparedBlock });
    const auto irregular = play ({ 100, 0, 1, 512, 0, 37, 16, 3, 511, 0, 64 });

    ASSERT_GT (SignalMeasure::peak (regular.getReadPointer (0), regular.getNumSamples()), 0.1f);

    float largestDifference = 0.0f;
    for (int c = 0; c < regular.getNumChannels(); ++c)
        for (int i = 0; i < regular.getNumSamples(); ++i)
            largestDifference = std::max (largestDifference, std::abs (regular.getSample (c, i) - irregular.getSample (c, i)));

    EXPECT_LT (largestDifference, 1.0e-6f);
}

TEST (HostLifecycle, PreparingAgainForANewRateAndLongerBlocksTakesThemOver)
{
    HostedRig rig (44100.0, 256);
    ASSERT_TRUE (rig.isValid());
    playSteadyTone (rig);
    EXPECT_NEAR (frequencyOf (rig.render (22050), 0, 44100.0), 272.0, 1.0);

    // A host switching its device: prepare again straight away, without releasing first.
    rig.sampleRate = 96000.0;
    rig.blockSize = 4096;
    rig.plugin->prepareToPlay (rig.sampleRate, rig.blockSize);

    EXPECT_NEAR (frequencyOf (rig.render (48000), 0, 96000.0), 272.0, 1.0) << "the siren keeps its pitch at the new rate";
    EXPECT_TRUE (HostedPlugin::eventually ([&rig] { return rig.plugin->getLatencySamples() == 288; }))
        << "latency " << rig.plugin->getLatencySamples();
    EXPECT_EQ (rig.firstFault(), "");
}

TEST (HostLifecycle, ReleaseAndPrepareAgainStartsFromSilence)
{
    HostedRig rig (48000.0, 512);
    ASSERT_TRUE (rig.isValid());
    HostScript::playLoud (rig);
    ASSERT_GT (SignalMeasure::peak (rig.render (48000).getReadPointer (0), 48000), 0.1f);

    // Transport stopped and started again: nothing of the earlier echoes and reverb comes back.
    rig.set ("Trigger", 0.0f);
    rig.set ("Crash", 0.0f);
    rig.prepare (44100.0, 256, 2);
    const auto heard = rig.render (44100);

    EXPECT_EQ (SignalMeasure::peak (heard.getReadPointer (0), heard.getNumSamples()), 0.0f);
    EXPECT_EQ (SignalMeasure::peak (heard.getReadPointer (1), heard.getNumSamples()), 0.0f);
    EXPECT_EQ (rig.firstFault(), "");
}

TEST (HostLifecycle, MonoAndStereoBusesBothPlay)
{
    HostedRig rig (rate, preparedBlock);
    ASSERT_TRUE (rig.isValid());

    for (const int channels : { 2, 1, 2 })
    {
        rig.prepare (rate, preparedBlock, channels);
        ASSERT_EQ (rig.plugin->getMainBusNumOutputChannels(), channels);
        playSteadyTone (rig);
        const auto heard = rig.render (24000);

        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR (frequencyOf (heard, c, rate), 272.0, 1.0) << channels << " channels, channel " << c;

        EXPECT_EQ (rig.firstFault(), "") << channels << " channels";
    }
}
