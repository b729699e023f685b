/*
 * Plays a seeded test performance into the hosted instrument. nextBlock puts random MIDI at sample
 * offsets inside each block and moves the shared position on. automate applies parameter changes
 * whose scheduled sample has been reached by that position, while randomiseAll and playLoud set
 * parameters directly. One Random and the sample counters fix the whole sequence for a seed.
 */
#include "host/HostScript.h"

HostScript::HostScript (juce::int64 seed, int meanSamplesBetweenEvents)
    : random (seed), meanGap (meanSamplesBetweenEvents)
{
    // The first event falls within the first meanGap samples, the first automation within four
    // times that.
    nextEvent = random.nextInt (meanGap);
    nextAutomation = random.nextInt (4 * meanGap);
}

juce::MidiMessage HostScript::randomMessage()
{
    // Gate notes most of the time, so the siren sounds; the mapped actions; notes the map ignores.
    static constexpr int notes[] = { 36, 48, 60, 72, 127, 38, 40, 41, 43, 45, 47, 0, 37, 42 };
    const int note = notes[random.nextInt ((int) std::size (notes))];
    const int channel = 1 + random.nextInt (16);

    // Of eight equal cases, three are note-ons with velocity 1 to 127, two note-offs, one a
    // zero-velocity note-on, one a controller and one a pitch wheel.
    switch (random.nextInt (8))
    {
        case 0: case 1: case 2: return juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127)));
        case 3: case 4:         return juce::MidiMessage::noteOff (channel, note);
        case 5:                 return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0);
        case 6:                 return juce::MidiMessage::controllerEvent (channel, random.nextInt (128), random.nextInt (128));
        default:                return juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
    }
}

juce::MidiBuffer HostScript::nextBlock (int numSamples)
{
    juce::MidiBuffer midi;

    while (nextEvent < position + numSamples)
    {
        midi.addEvent (randomMessage(), (int) (nextEvent - position));
        // Gaps run from 1 to 2*meanGap, so with meanGap 400 they average about 400 samples.
        nextEvent += 1 + random.nextInt (2 * meanGap);
    }

    position += numSamples;
    return midi;
}

void HostScript::automate (HostedRig& rig)
{
    const auto& parameters = rig.instrumentParameters;

    // The empty check keeps nextInt from being given a size of zero.
    while (nextAutomation <= position && ! parameters.empty())
    {
        auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
        // Triggers only get 0 or 1, other parameters any normalised value.
        parameter->setValueNotifyingHost (HostedPlugin::isTrigger (*parameter) ? (float) random.nextInt (2)
                                                                               : random.nextFloat());
        // Automation gaps average about four times the event gap.
        nextAutomation += 1 + random.nextInt (8 * meanGap);
    }
}

void HostScript::randomiseAll (HostedRig& rig)
{
    for (auto* parameter : rig.instrumentParameters)
        parameter->setValueNotifyingHost (HostedPlugin::isTrigger (*parameter) ? (float) random.nextInt (2)
                                                                               : random.nextFloat());
}

void HostScript::playLoud (HostedRig& rig)
{
    rig.set ("Siren Volume", 1.0f);
    rig.set ("Siren Delay Send", 1.0f);
    rig.set ("Siren Reverb Send", 1.0f);
    rig.set ("Echo Time", 0.12f);  // about 20 ms: echoes pile up within the shortest render
    rig.set ("Echo Feedback", 0.95f);
    rig.set ("Echo Wet", 1.0f);
    rig.set ("Spring Mix", 1.0f);
    rig.set ("Trigger", 1.0f);
    rig.set ("Crash", 1.0f);
}
