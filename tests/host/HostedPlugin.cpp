/*
 * Scans the built VST3 bundle once, creates instances from that description, finds parameters by
 * display name, and moves the plug-in's own state in and out of the XML that JUCE's VST3 host
 * saves. Failures are recorded as non-fatal gtest failures, and the caller sees them as null or
 * empty results it must check.
 */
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
        // An empty description lets the caller carry on; the running test is already marked as
        // failed.
        return {};
    }

    EXPECT_EQ (found.size(), 1) << "the bundle holds exactly one instrument";
    return *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize)
{
    // Scanning the bundle costs as much as creating an instance; a host scans once.
    static const auto description = describe();

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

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

const juce::StringArray& instrumentParameterNames()
{
    static const juce::StringArray names { "Siren Delay Send", "Siren Reverb Send", "Siren Volume", "Siren Frequency",
                                           "Siren Speed", "Siren Depth", "Echo Time", "Echo Feedback", "Echo Wet",
                                           "Spring Decay", "Spring Mix", "Trigger", "Wail Fast", "Wail Slow", "Rise",
                                           "Dive", "Crash" };
    return names;
}

std::vector<juce::AudioProcessorParameter*> instrumentParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> found;

    for (const auto& name : instrumentParameterNames())
    {
        if (auto* parameter = findParameter (instance, name))
            found.push_back (parameter);
        else
            ADD_FAILURE() << "the host does not see the parameter " << name;
    }

    return found;
}

bool isTrigger (const juce::AudioProcessorParameter& parameter)
{
    // Positions 11 to 16 are Trigger through Crash, so reordering the list changes which
    // parameters count; a name not in the list gives -1 and is not a trigger.
    return instrumentParameterNames().indexOf (parameter.getName (256)) >= 11;
}

// JUCE's VST3 host keeps a plug-in's state as XML holding the component's and the controller's
// own bytes in base64.
juce::MemoryBlock pluginStateWithin (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());

    return bytes;
}

juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement xml ("VST3PluginState");
    // Only the component element is written, with no controller bytes beside it.
    xml.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    return hostState;
}
}
