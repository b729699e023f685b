#pragma once

#include "processor/KlaxmoorAudioProcessor.h"
#include "support/OfflineRender.h"

#include <initializer_list>
#include <vector>

/** A prepared processor played block by block, with the MIDI of each block given up front. */
struct PlayedProcessor
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    KlaxmoorAudioProcessor processor;
    OfflineRender render { processor, sampleRate, blockSize };

    /** Renders one block carrying `messages` at its first sample. */
    juce::AudioBuffer<float> play (std::initializer_list<juce::MidiMessage> messages = {})
    {
        for (const auto& message : messages)
            render.addMidi (message, render.position);

        return render.render (blockSize);
    }

    /** Sets a trigger or continuous parameter as host automation would, then renders one block. */
    void playWithParameter (const char* id, float plainValue)
    {
        render.setParameter (id, plainValue);
        play();
    }

    bool gate() const { return processor.sirenEngine.gate.load(); }

    std::vector<MidiLearnEvent> drainLearnQueue()
    {
        std::vector<MidiLearnEvent> events;
        processor.drainMidiLearnEvents ([&events] (const MidiLearnEvent& e) { events.push_back (e); });
        return events;
    }
};

inline juce::MidiMessage noteOn (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage noteOff (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, note, (juce::uint8) 64);
}
