#include "processor/PlayedProcessor.h"
#include <gtest/gtest.h>

namespace
{
    /** What the note map drives, as the engines see it after a block. */
    struct HeldActions
    {
        bool gate = false, wailFast = false, wailSlow = false, rise = false, dive = false, freeze = false;

        bool operator== (const HeldActions& o) const
        {
            return gate == o.gate && wailFast == o.wailFast && wailSlow == o.wailSlow
                && rise == o.rise && dive == o.dive && freeze == o.freeze;
        }
    };

    std::ostream& operator<< (std::ostream& os, const HeldActions& a)
    {
        return os << "{gate " << a.gate << ", wailFast " << a.wailFast << ", wailSlow " << a.wailSlow
                  << ", rise " << a.rise << ", dive " << a.dive << ", freeze " << a.freeze << "}";
    }

    HeldActions heldActions (KlaxmoorAudioProcessor& p)
    {
        const auto& voice = p.sirenEngine.voice;
        return { p.sirenEngine.gate.load(), voice.wailFastIn.load(), voice.wailSlowIn.load(),
                 voice.riseIn.load(), voice.diveIn.load(), p.tapeDelay.hold.load() };
    }

    struct NoteCase
    {
        int note;
        HeldActions whileHeld;
    };

    // Every class of the fixed map; the crash note holds nothing (its strength is checked by ear).
    // A wail, rise or dive on its own also opens the gate.
    const std::vector<NoteCase> noteCases {
        { 36,  { true } },
        { 48,  { true } },
        { 60,  { true } },
        { 127, { true } },
        { 38,  { true, true } },
        { 40,  { true, false, true } },
        { 41,  { true, false, false, true } },
        { 43,  { true, false, false, false, true } },
        { 47,  { false, false, false, false, false, true } },
        { 45,  {} },
        { 0,   {} }, { 35, {} }, { 37, {} }, { 39, {} }, { 42, {} }, { 44, {} }, { 46, {} },
    };
}

TEST (MidiNoteMap, EveryNoteClassActsOnEveryChannelAndReleasesWithEitherNoteOff)
{
    for (const int channel : { 1, 10, 16 })
    {
        for (const bool releaseWithVelocityZero : { false, true })
        {
            // One processor plays the whole map: each release must leave nothing behind for the next note.
            PlayedProcessor played;

            for (const auto& c : noteCases)
            {
                SCOPED_TRACE (testing::Message() << "channel " << channel << " note " << c.note
                                                 << (releaseWithVelocityZero ? ", released by velocity 0" : ", released by note-off"));

                played.play ({ noteOn (channel, c.note) });
                EXPECT_EQ (heldActions (played.processor), c.whileHeld) << "while held";

                played.play ({ releaseWithVelocityZero ? noteOn (channel, c.note, 0) : noteOff (channel, c.note) });
                EXPECT_EQ (heldActions (played.processor), HeldActions {}) << "after release";
            }
        }
    }
}

TEST (MidiNoteMap, EchoFreezeSetsTheFeedbackRampForEntryAndRelease)
{
    PlayedProcessor played;
    auto& delay = played.processor.tapeDelay;

    delay.feedbackRampSec = 0.7f;
    played.play ({ noteOff (1, 47) });
    EXPECT_FALSE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.7f) << "a release while not frozen changes no ramp time";

    played.play ({ noteOn (3, 47, 1) });
    EXPECT_TRUE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.05f) << "a freeze closes the loop quickly";

    played.play ({ noteOn (3, 47, 0) });
    EXPECT_FALSE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 2.2f) << "leaving a freeze lets the repeats fade slowly";
}

TEST (MidiNoteMap, NotesAndControllersAreQueuedForLearnInOrder)
{
    PlayedProcessor played;

    played.play ({ juce::MidiMessage::controllerEvent (3, 7, 100),
                   noteOn (10, 37, 90),
                   noteOff (1, 60),
                   noteOn (16, 60, 0),
                   juce::MidiMessage::pitchWheel (1, 9000),
                   juce::MidiMessage::programChange (1, 4),
                   juce::MidiMessage::channelPressureChange (1, 80),
                   juce::MidiMessage::aftertouchChange (1, 60, 80),
                   juce::MidiMessage::allNotesOff (2) });

    const auto events = played.drainLearnQueue();
    const std::vector<std::array<int, 3>> expected {
        { 7, 2, 100 },   // controller: number, channel, value
        { 165, 9, 90 },  // note 37: mapped to nothing, still learnable
        { 188, 0, 0 },   // note-off
        { 188, 15, 0 },  // note-on with velocity 0
        { 123, 1, 0 },   // all-notes-off is a controller too
    };

    ASSERT_EQ (events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (events[i].number, expected[i][0]) << "event " << i;
        EXPECT_EQ (events[i].channel, expected[i][1]) << "event " << i;
        EXPECT_EQ (events[i].value, expected[i][2]) << "event " << i;
    }

    EXPECT_TRUE (played.drainLearnQueue().empty()) << "draining frees the queue";
}

TEST (MidiNoteMap, AFullLearnQueueDropsEventsButTheNoteMapStillPlays)
{
    PlayedProcessor played;

    // 255 controllers fill the queue; the gate note after them is dropped from it but still opens the gate.
    for (int i = 0; i < 255; ++i)
        played.render.addMidi (juce::MidiMessage::controllerEvent (1, i % 128, i % 128), played.render.position);

    played.play ({ noteOn (1, 60) });
    EXPECT_TRUE (played.gate());

    auto events = played.drainLearnQueue();
    ASSERT_EQ (events.size(), 255u);
    EXPECT_EQ (events.front().number, 0);
    EXPECT_EQ (events.back().number, 254 % 128);
    EXPECT_EQ (events.back().value, 254 % 128);

    played.play ({ noteOff (1, 60) });
    EXPECT_FALSE (played.gate());
    events = played.drainLearnQueue();
    ASSERT_EQ (events.size(), 1u) << "the queue takes events again once drained";
    EXPECT_EQ (events.front().number, 188);
}

TEST (MidiNoteMap, DamagedMessagesReachNeitherTheNoteMapNorTheLearnQueue)
{
    PlayedProcessor played;

    const juce::uint8 shortNoteOn[] { 0x90, 60 };
    const juce::uint8 shortController[] { 0xB0, 7 };
    const juce::uint8 wideNote[] { 0x90, 0xC8, 100 };
    const juce::uint8 wideVelocity[] { 0x91, 60, 0xFF };

    juce::MidiBuffer midi;
    midi.addEvent (shortNoteOn, 2, 0);
    midi.addEvent (shortController, 2, 0);
    midi.addEvent (wideNote, 3, 0);
    midi.addEvent (wideVelocity, 3, 0);
    ASSERT_EQ (midi.getNumEvents(), 4);

    juce::AudioBuffer<float> block (2, PlayedProcessor::blockSize);
    played.processor.processBlock (block, midi);

    EXPECT_FALSE (played.gate());
    EXPECT_TRUE (played.drainLearnQueue().empty());
}

TEST (MidiNoteMap, ZeroLengthBlocksStillDeliverTheirNotes)
{
    PlayedProcessor played;
    auto& p = played.processor;
    juce::AudioBuffer<float> empty (2, 0);

    played.play();
    p.mix.peakL = 0.5f;

    juce::MidiBuffer midi;
    midi.addEvent (noteOn (1, 60), 0);
    p.processBlock (empty, midi);

    EXPECT_FALSE (played.gate()) << "triggers wait for a block with samples";
    EXPECT_EQ (p.midiActivityFlag.load(), 0);
    EXPECT_FLOAT_EQ (p.mix.peakL.load(), 0.5f) << "meters untouched";
    ASSERT_EQ (played.drainLearnQueue().size(), 1u);

    played.play();
    EXPECT_TRUE (played.gate()) << "the note held in the empty block opens the gate in the next one";

    midi.clear();
    midi.addEvent (noteOff (1, 60), 0);
    p.processBlock (empty, midi);
    played.play();
    EXPECT_FALSE (played.gate()) << "a note-off in an empty block is not lost";
}

TEST (MidiNoteMap, NotesBeforePreparationAreKept)
{
    KlaxmoorAudioProcessor p;
    juce::AudioBuffer<float> block (2, 128);
    juce::MidiBuffer midi;

    midi.addEvent (noteOn (1, 60), 0);
    midi.addEvent (noteOn (1, 38), 0);
    p.processBlock (block, midi);

    EXPECT_TRUE (p.sirenEngine.gate.load());
    EXPECT_TRUE (p.sirenEngine.voice.wailFastIn.load());

    midi.clear();
    midi.addEvent (noteOff (1, 60), 0);
    p.processBlock (block, midi);
    EXPECT_FALSE (p.sirenEngine.gate.load());

    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (c, i), 0.0f) << "an unprepared processor renders silence";
}
