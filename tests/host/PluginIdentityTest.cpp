#include "host/HostedPlugin.h"
#include <gtest/gtest.h>
#include <cmath>

TEST (HostedIdentity, HostSeesOneInstrumentWithTheProductIdentity)
{
    const auto desc = HostedPlugin::describe();

    EXPECT_EQ (desc.name, "Veltrane Siren");
    EXPECT_EQ (desc.manufacturerName, "Orvane");
    EXPECT_EQ (desc.version, "1.0.1");
    EXPECT_EQ (desc.pluginFormatName, "VST3");
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_TRUE (desc.category.contains ("Instrument"));
    EXPECT_TRUE (desc.category.contains ("Synth"));
    EXPECT_EQ (desc.numInputChannels, 0);
    EXPECT_EQ (desc.numOutputChannels, 2);
}

TEST (HostedIdentity, BusesTailAndLatency)
{
    auto plugin = HostedPlugin::create (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getBusCount (true), 0) << "no audio input bus";
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 8.0);

    const auto layoutWith = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };

    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::quadraphonic())));

    for (const auto& [rate, latency] : { std::pair { 44100.0, 133 }, std::pair { 48000.0, 144 }, std::pair { 96000.0, 288 } })
    {
        plugin->setRateAndBufferSizeDetails (rate, 512);
        plugin->prepareToPlay (rate, 512);
        // The wrapper announces a latency change to the host asynchronously.
        for (int wait = 0; wait < 100 && plugin->getLatencySamples() != latency; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (plugin->getLatencySamples(), latency) << "at " << rate << " Hz";
        plugin->releaseResources();
    }
}

TEST (HostedIdentity, ProcessingWithoutInputIsSilentAndFinite)
{
    auto plugin = HostedPlugin::create (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 200; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "block " << block << " channel " << c << " sample " << i;
    }

    plugin->releaseResources();
}
