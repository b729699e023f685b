#pragma once

#include "processor/KlaxmoorAudioProcessor.h"

#include <functional>
#include <vector>

/**
    Drives a processor offline, block by block, as a host would: prepares it, delivers MIDI at
    absolute sample positions, applies parameter changes and engine-field writes between blocks,
    and collects the output.
*/
class OfflineRender
{
public:
    OfflineRender (KlaxmoorAudioProcessor& processor, double sampleRate = 48000.0,
                   int blockSize = 512, int numChannels = 2);

    /** The siren as a player holds it: on until closeGate. */
    void openGate();
    void closeGate();

    /** Sets a host parameter to a plain (denormalised) value, notifying like host automation. */
    void setParameter (const juce::String& parameterId, float plainValue);

    /** Queues a MIDI message at an absolute sample position from the start of rendering. */
    void addMidi (const juce::MidiMessage& message, juce::int64 samplePosition);

    /** Renders `numSamples` more samples and returns them (channels × samples). */
    juce::AudioBuffer<float> render (int numSamples);

    /** Called before each host block with the block's absolute start position. */
    std::function<void (juce::int64)> beforeBlock;

    KlaxmoorAudioProcessor& processor;
    const double sampleRate;
    const int blockSize;
    const int numChannels;
    juce::int64 position = 0;

private:
    struct TimedMessage { juce::MidiMessage message; juce::int64 position; };
    std::vector<TimedMessage> pending;
};
