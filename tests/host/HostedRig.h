#pragma once

#include "host/HostedPlugin.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <string>
#include <vector>

/**
    A hosted instance of the built plug-in, prepared the way a host's audio engine prepares it,
    and played block by block. Every block is rendered into a larger buffer filled with a marker,
    so a plug-in that writes past the block the host gave it is caught even without a sanitizer;
    every block is checked as a host would want it: finite, no subnormal numbers, never above the
    limiter's ceiling, and the host thread's floating-point mode left as it was.
*/
class HostedRig
{
public:
    /** Creates and prepares an instance with `numChannels` (1 or 2) output channels. */
    HostedRig (double sampleRate, int blockSize, int numChannels = 2);
    ~HostedRig();

    /** False when the instance could not be created (a failure has been recorded). */
    bool isValid() const noexcept { return plugin != nullptr; }

    /** Releases, changes the layout when asked and prepares again. */
    void prepare (double newSampleRate, int newBlockSize, int newNumChannels);

    /** Processes one block of `numSamples` carrying `midi`, checks it and returns it. Any length
        from 0 to the prepared size: VST3 forbids longer blocks, and the framework's wrapper renders
        into a buffer of the prepared size. */
    const juce::AudioBuffer<float>& process (int numSamples, const juce::MidiBuffer& midi = {});

    /** Renders `numSamples` in blocks of the prepared size; `midi` arrives in the first block. */
    juce::AudioBuffer<float> render (int numSamples, const juce::MidiBuffer& midi = {});

    /** A parameter by the name the host lists; throws when missing. */
    juce::AudioProcessorParameter& parameter (const juce::String& name);

    /** Sets a parameter as host automation does. */
    void set (const juce::String& name, float normalisedValue);

    /** The first problem any block showed, empty while all were sound. */
    const std::string& firstFault() const noexcept { return fault; }

    /** The largest magnitude of any sample rendered so far. */
    float peak() const noexcept { return largestPeak; }

    /** The limiter's default ceiling, with the tolerance its look-ahead leaves. */
    static constexpr float ceiling = 0.977f * (1.0f + 1.0e-4f);

    std::unique_ptr<juce::AudioPluginInstance> plugin;

    /** The instrument's own parameters in host order, looked up once. */
    std::vector<juce::AudioProcessorParameter*> instrumentParameters;

    double sampleRate;
    int blockSize;
    int numChannels;
    int blocksProcessed = 0;

private:
    void check (int numSamples);
    void note (const std::string& problem);

    static constexpr int guardSamples = 64;
    static constexpr float marker = 12345.0f;

    juce::AudioBuffer<float> storage, view;
    juce::MidiBuffer midiScratch;
    std::string fault;
    float largestPeak = 0.0f;
};
