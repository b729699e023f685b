#include "host/HostedPlugin.h"
#include "processor/KlaxmoorAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }

    float shownProgram (juce::AudioPluginInstance& plugin)
    {
        auto* program = HostedPlugin::findParameter (plugin, "Program");
        return program != nullptr ? program->getValue() * 27.0f : -1.0f;
    }
}

// A host that saves on a program and reloads (another program chosen in between, or a fresh
// instance) finds that program again, and the sound as it was saved.
TEST (HostProgram, ARestoredSessionBringsBackItsProgram)
{
    auto plugin = HostedPlugin::create (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, blockSize);

    plugin->setCurrentProgram (5);
    const auto saved = stateOf (*plugin);
    plugin->setCurrentProgram (19);
    ASSERT_EQ (plugin->getCurrentProgram(), 19);

    restore (*plugin, saved);
    EXPECT_EQ (plugin->getCurrentProgram(), 5);
    EXPECT_TRUE (HostedPlugin::eventually ([&] { return std::abs (shownProgram (*plugin) - 5.0f) < 0.01f; }))
        << "the host's program list shows " << shownProgram (*plugin);
    plugin->releaseResources();

    auto fresh = HostedPlugin::create (rate, blockSize);
    ASSERT_NE (fresh, nullptr);
    restore (*fresh, saved);
    EXPECT_EQ (fresh->getCurrentProgram(), 5);
}

// A session whose screen named a preset file (or nothing) is on no factory program.
TEST (HostProgram, ASessionAfterAPresetFileIsOnNoProgram)
{
    for (const char* name : { "my dub file", "" })
    {
        SCOPED_TRACE (name);
        KlaxmoorAudioProcessor source;
        source.setCurrentProgram (5);
        source.sirenProgram.set (4, name);
        juce::MemoryBlock session;
        source.getStateInformation (session);

        auto plugin = HostedPlugin::create (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->setCurrentProgram (12);
        restore (*plugin, HostedPlugin::hostStateHolding (session));
        EXPECT_EQ (plugin->getCurrentProgram(), 0);
    }
}
