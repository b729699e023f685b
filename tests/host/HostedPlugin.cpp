#include "host/HostedPlugin.h"
#include <gtest/gtest.h>

namespace HostedPlugin
{
juce::PluginDescription describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELTRANE_VST3_PATH);

    if (found.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << VELTRANE_VST3_PATH;
        return {};
    }

    EXPECT_EQ (found.size(), 1) << "the bundle holds exactly one instrument";
    return *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "could not create the plug-in: " << error;

    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == name)
            return parameter;

    return nullptr;
}
}
