/*
 * Runs the processor under three threads at once to check that saving and restoring survive
 * concurrent audio and message-thread work. Two saved states are built first on throwaway
 * instances. A spawned audio thread then renders blocks with mapped controllers and a pulsing
 * note, and a spawned host thread alternates saves and restores. Meanwhile the test's own thread
 * acts as the message thread, running the timer and editor calls on the learn registry and slot
 * bank. After both threads join, the audio must have stayed finite and a final restore must
 * reproduce a reference instance exactly.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/SessionFields.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>
#include <thread>

// A VST3 host on Linux saves and restores on its own thread while the processor's timer runs on
// the message thread and audio on the audio thread.
TEST (SessionThreads, SaveAndRestoreOnAHostThreadWhileAudioAndTimerRun)
{
    KlaxmoorAudioProcessor processor;
    // Rate and block size are set and the processor prepared before any thread starts, so the
    // audio thread's first processBlock already runs on a prepared instance.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // The two states are filled inside a scope so the instances `a` and `b` are gone before the
    // threads start; only their saved bytes are used afterwards.
    juce::MemoryBlock stateA, stateB;
    {
        KlaxmoorAudioProcessor a, b;
        setUnusualSession (a, false);
        setUnusualSession (b, true);
        // Slot 0 is assigned so stateA carries a slot bank in use, unlike stateB.
        a.slotBank.assignSlot (0, SirenSlot());
        a.learnRegistry.readXml (*juce::parseXML (R"(<S><MidiMappings><Map cc="7" ch="-1" param="echoWet"/></MidiMappings></S>)"));
        // `ch="0"` is index 0, that is MIDI channel 1, the channel the audio thread sends on; the
        // final check expects exactly these two mappings back.
        b.learnRegistry.readXml (*juce::parseXML (R"(<S><MidiMappings><Map cc="7" ch="0" param="spMix"/><Map cc="8" ch="0" param="mute"/></MidiMappings></S>)"));
        a.getStateInformation (stateA);
        b.getStateInformation (stateB);
    }

    // `hostDone` ends both the audio loop and the message loop; `audioFailed` is only set from the
    // audio thread and read after the joins.
    std::atomic<bool> hostDone { false }, audioFailed { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;

        while (! hostDone.load())
        {
            midi.clear();
            // Controllers 7 and 8 are the ones the stored states map, so mapped parameters move
            // while restores swap the mappings underneath; controller 8's value steps by 37, e.g.
            // block 5 sends 185 % 128 = 57.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, (block * 37) % 128), 3);
            // The note is on for 20 blocks and off for the next 20: block 25 gives 25 % 40 = 25, a
            // note-off.
            midi.addEvent (block % 40 < 20 ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)
                                           : juce::MidiMessage::noteOff (1, 60), 5);
            processor.processBlock (buffer, midi);

            // A bad block only raises the flag; the loop keeps rendering until the host finishes.
            if (! SignalMeasure::allFinite (buffer))
                audioFailed = true;

            ++block;
        }
    });

    std::thread host ([&]
    {
        for (int i = 0; i < 400; ++i)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);

            if (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()) == nullptr)
                ADD_FAILURE() << "a save taken during playback does not parse";

            // Every third pass restores the save just taken, the others alternate stateA and
            // stateB: i = 4 gives 4 % 3 = 1, so stateA.
            const auto& next = i % 3 == 0 ? saved : (i % 3 == 1 ? stateA : stateB);
            processor.setStateInformation (next.getData(), (int) next.getSize());
        }

        // Set only after all 400 passes, so the other two loops overlap the whole save and restore
        // sequence.
        hostDone = true;
    });

    // The message thread: the timer, and an editor learning, assigning slots and listing mappings.
    int ticks = 0;
    while (! hostDone.load())
    {
        processor.timerCallback();

        // Every fifth tick arms learning while mapped controllers keep arriving on the audio
        // thread; slot indices cycle 0 to 3.
        if (ticks % 5 == 0)
            processor.learnRegistry.arm ("dr1Tone");

        processor.slotBank.assignSlot (ticks % 4, SirenSlot());
        // The results are discarded: the calls only have to run while restores replace the same
        // data.
        juce::ignoreUnused (processor.learnRegistry.getMappings(), processor.learnRegistry.mappingLabel ("echoWet"),
                            processor.slotBank.getSlots());
        ++ticks;
    }

    host.join();
    audio.join();

    EXPECT_FALSE (audioFailed.load());
    // Proves the message loop ran at least once before the host finished, so the timer did overlap
    // the restores.
    EXPECT_GT (ticks, 0);

    // Afterwards everything still works: a restore gives exactly the stored sound.
    KlaxmoorAudioProcessor reference;
    setUnusualSession (reference, true);
    // The reference holds the same settings that produced stateB, so restoring stateB into the
    // stressed processor must match it field for field.
    restoreSession (processor, stateB);
    expectSameSession (reference, processor, "after the threads");
    EXPECT_EQ (processor.learnRegistry.getMappings().size(), 2u);
}
