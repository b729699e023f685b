/*
 * Checks what a host sees of the built plug-in: its description, what the VST3 component reports
 * about buses and factory programs, the JUCE-level buses, tail and latency, and the output with no
 * input. Each test makes its own instance through HostedPlugin::create, so no state carries from
 * one test to the next. Two helpers reach below the JUCE wrapper. One converts the fixed UTF-16
 * text arrays used by the VST3 interfaces. The other digs the IComponent out of the hosted
 * instance so the tests can query it directly.
 */
#include "host/HostedPlugin.h"
#include <gtest/gtest.h>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#pragma GCC diagnostic pop

namespace
{
    // VST3 hands names over as fixed arrays of UTF-16 units; JUCE reads them up to the first zero
    // unit, so the array's unused tail is ignored.
    juce::String fromString128 (const Steinberg::Vst::String128& text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    /** The plug-in's VST3 component, as the host holds it. */
    Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
    {
        // getExtensions calls visitVST3Client only when the instance is a VST3 plug-in; for any
        // other format the pointer stays null, which the caller checks with ASSERT_NE.
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
            }

            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;

        instance.getExtensions (visitor);
        return visitor.component;
    }
}

TEST (HostedIdentity, HostSeesOneInstrumentWithTheProductIdentity)
{
    const auto desc = HostedPlugin::describe();

    EXPECT_EQ (desc.name, "Veltrane Siren");
    EXPECT_EQ (desc.manufacturerName, "Orvane");
    EXPECT_EQ (desc.version, "1.0.1");
    EXPECT_EQ (desc.pluginFormatName, "VST3");
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_EQ (desc.category, "Instrument|Synth");
    EXPECT_EQ (desc.numInputChannels, 0);
    EXPECT_EQ (desc.numOutputChannels, 2);
}

// What the host reads through the VST3 interfaces themselves: one MIDI input of 16 channels, no MIDI
// output, and the 28 programs as one list named "Factory Presets".
TEST (HostedIdentity, MidiInputAndFactoryPresetList)
{
    using namespace Steinberg;

    // The rate and block size only matter for creation here; the test reads interfaces and never
    // processes audio.
    auto plugin = HostedPlugin::create (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto* component = componentOf (*plugin);
    ASSERT_NE (component, nullptr);

    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    Vst::BusInfo midiInput {};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midiInput), kResultTrue);
    EXPECT_EQ (midiInput.channelCount, 16);
    EXPECT_EQ (midiInput.busType, Vst::kMain);

    Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface hands back a counted reference, which is why the test releases
    // units at the end.
    ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultTrue);
    ASSERT_NE (units, nullptr);

    EXPECT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (fromString128 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 28);

    Vst::String128 name {};
    // getProgramName takes the list's ID, not its position, so the ID read from the list info is
    // passed back in.
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultTrue);
    EXPECT_EQ (fromString128 (name), "INIT");

    units->release();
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

    // Builds a layout with one output bus and no input buses, matching the plug-in's zero audio
    // inputs, so only the output channel set decides support.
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

    // The expected latencies all match 3 ms rounded up to a whole sample: 0.003 × 44100 = 132.3
    // gives 133, while 144 and 288 are exact at 48 and 96 kHz.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 133 }, std::pair { 48000.0, 144 }, std::pair { 96000.0, 288 } })
    {
        // Storing the rate first makes the processor's own rate agree with what prepareToPlay is
        // given.
        plugin->setRateAndBufferSizeDetails (rate, 512);
        plugin->prepareToPlay (rate, 512);
        // The wrapper announces a latency change to the host asynchronously.
        for (int wait = 0; wait < 100 && plugin->getLatencySamples() != latency; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (plugin->getLatencySamples(), latency) << "at " << rate << " Hz";
        // Releasing before the next rate makes each pass a full prepare cycle, as a host does when
        // the rate changes.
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

    // 200 blocks of 512 at 48 kHz is about 2.1 s, long enough for any start-up transient to show.
    for (int block = 0; block < 200; ++block)
    {
        // Clearing before each block means any non-zero sample was written by the plug-in, not
        // left over from the previous block; ASSERT stops at the first one so a bad block reports
        // once.
        buffer.clear();
        plugin->processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << "block " << block << " channel " << c << " sample " << i;
    }

    plugin->releaseResources();
}
