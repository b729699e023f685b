#pragma once

#include "host/HostedRig.h"
#include <juce_audio_processors/juce_audio_processors.h>

/**
    A seeded stream of what a session throws at an instrument: notes of the fixed note map (and
    some it ignores) and controllers at random places inside the blocks, and host automation of
    random parameters between blocks. Events are scheduled in samples, so the same seed plays the
    same performance whatever the block size.
*/
class HostScript
{
public:
    explicit HostScript (juce::int64 seed, int meanSamplesBetweenEvents = 400);

    /** The MIDI of the block starting at the script's current position; advances by `numSamples`. */
    juce::MidiBuffer nextBlock (int numSamples);

    /** Applies the automation due before the block that starts at the current position. */
    void automate (HostedRig& rig);

    /** A random plain setting for every instrument parameter (triggers off or on at random). */
    void randomiseAll (HostedRig& rig);

    /** Turns the instrument up so the effects and the limiter have work: full level, both sends,
        strong feedback, trigger held and a crash. */
    static void playLoud (HostedRig& rig);

    juce::Random random;

private:
    juce::MidiMessage randomMessage();

    const int meanGap;
    juce::int64 position = 0, nextEvent = 0, nextAutomation = 0;
};
