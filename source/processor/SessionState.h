#pragma once

#include <juce_core/juce_core.h>
#include <memory>

class KlaxmoorAudioProcessor;

/**
    The session: the whole sound of the instrument as one "KlaxmoorSession" document (interface
    scale, limiter, tape delay, spring reverb, siren with its engine-one voice, the slots, the
    learned mappings and a copy of the host parameter tree), inside the framework's binary
    container for XML plug-in state.

    A host may call both operations on its own thread while audio, the processor's timer and the
    editor run: engine values are single atomic fields, and the registry, the slot bank and the
    parameter tree guard themselves.
*/
struct SessionState
{
    /** The session document of the processor's current state. */
    static std::unique_ptr<juce::XmlElement> createDocument (KlaxmoorAudioProcessor& processor);

    /** Writes the session into `destination` (the processor's getStateInformation). */
    static void save (KlaxmoorAudioProcessor& processor, juce::MemoryBlock& destination);

    /**
        Restores a session (the processor's setStateInformation). Data that the container refuses,
        that does not parse or whose root is not a session changes nothing and returns false.
    */
    static bool restore (KlaxmoorAudioProcessor& processor, const void* data, int sizeInBytes);

    /** Applies a parsed document; false (and nothing changed) when its root is not a session. */
    static bool applyDocument (KlaxmoorAudioProcessor& processor, const juce::XmlElement& root);
};
