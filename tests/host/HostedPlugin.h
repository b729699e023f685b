#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

/** Loads the built .vst3 bundle through JUCE's VST3 hosting, as a DAW would. */
namespace HostedPlugin
{
    /** The plug-in's description as the host scans it; fails the calling test when missing. */
    juce::PluginDescription describe();

    /** A fresh instance of the built plug-in, or null (with a failure recorded). */
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512);

    /** Finds a parameter by its name, as hosts list it. */
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);
}
