#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

/** Loads the built .vst3 bundle through JUCE's VST3 hosting, as a DAW would. */
namespace HostedPlugin
{
    /** The plug-in's description as the host scans it; fails the calling test when missing. */
    juce::PluginDescription describe();

    /** A fresh instance of the built plug-in, or null (with a failure recorded). */
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512);

    /** Finds a parameter by its name, as hosts list it. */
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

    /** The names of the instrument's own parameters, in host order; the last six are the triggers. */
    const juce::StringArray& instrumentParameterNames();

    /** The instrument's own parameters (not the wrapper's Bypass, Program and MIDI CC ones), in
        host order; fails the calling test when one is missing. */
    std::vector<juce::AudioProcessorParameter*> instrumentParameters (juce::AudioPluginInstance& instance);

    /** True for the six momentary trigger parameters. */
    bool isTrigger (const juce::AudioProcessorParameter& parameter);

    /** Pumps the host's message loop until `condition` holds, for at most five seconds. */
    template <typename Condition>
    bool eventually (Condition&& condition)
    {
        for (int waited = 0; waited < 5000; waited += 20)
        {
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return condition();
    }

    /** The bytes the plug-in itself wrote into a state the host saved (its component state). */
    juce::MemoryBlock pluginStateWithin (const juce::MemoryBlock& hostState);

    /** A host state that hands exactly `pluginState` to the plug-in when restored. */
    juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& pluginState);
}
