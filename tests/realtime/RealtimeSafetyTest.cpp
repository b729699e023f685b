// Runs the processor's audio path inside RealtimeSanitizer's real-time context: any heap
// allocation, lock or blocking system call made by processBlock aborts the program with a report.
#include "processor/KlaxmoorAudioProcessor.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <thread>

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace
{
    /** Runs `action` inside the real-time context. */
    template <typename Action>
    void realtime (Action&& action)
    {
        __rtsan_realtime_enter();
        action();
        __rtsan_realtime_exit();
    }

    /** Calls `write` (with a running count) over and over on another thread while `play` runs here. */
    template <typename Write, typename Play>
    void whileAnotherThreadWrites (Write&& write, Play&& play)
    {
        std::atomic<bool> running { true };
        std::thread writer ([&]
        {
            for (int i = 0; running.load(); ++i)
            {
                write (i);
                std::this_thread::yield();
            }
        });

        play();
        running = false;
        writer.join();
    }

    /**
        Host automation as a VST3 host delivers it, on the audio thread inside its process call:
        the parameter takes the value, the parameter tree's raw value follows, and the processor is
        told as the tree's listeners are. That is the framework's own path minus its listener locks
        (uncontended mutexes around the callbacks), which are the framework's and which the
        sanitizer would report before ever reaching the processor.
    */
    void automate (KlaxmoorAudioProcessor& processor, juce::AudioProcessorParameter& parameter, float normalised)
    {
        parameter.setValue (normalised);

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
        {
            const float plain = ranged->convertFrom0to1 (ranged->getValue());
            if (auto* raw = processor.parameters.getRawParameterValue (ranged->paramID))
                raw->store (plain);
            processor.parameterChanged (ranged->paramID, plain);
        }
    }

    void processRealtime (KlaxmoorAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        __rtsan_realtime_enter();
        processor.processBlock (buffer, midi);
        __rtsan_realtime_exit();
    }

    juce::MidiBuffer notesForBlock (int block, int blockSize)
    {
        juce::MidiBuffer midi;
        const int notes[] = { 60, 38, 40, 41, 43, 45, 47, 36, 72 };
        const int note = notes[block % (int) std::size (notes)];
        const int offset = blockSize > 1 ? (block * 7) % blockSize : 0;
        midi.addEvent (juce::MidiMessage::noteOn (1 + block % 16, note, (juce::uint8) (1 + block % 127)), offset);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), offset);
        if (block % 3 == 2)
            midi.addEvent (juce::MidiMessage::noteOff (1 + block % 16, note), blockSize > 1 ? blockSize - 1 : 0);
        return midi;
    }
}

TEST (RealtimeSafety, ProcessBlockMakesNoUnsafeCallOncePrepared)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int channels : { 2, 1 })
        {
            KlaxmoorAudioProcessor processor;
            auto layout = processor.getBusesLayout();
            layout.getChannelSet (false, 0) = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            ASSERT_TRUE (processor.setBusesLayout (layout));
            processor.setRateAndBufferSizeDetails (rate, 512);
            processor.prepareToPlay (rate, 512);

            juce::AudioBuffer<float> storage (channels, 4096);
            const int sizes[] = { 512, 1, 0, 64, 100, 512, 4096, 16 };

            for (int block = 0; block < 400; ++block)
            {
                const int n = sizes[block % (int) std::size (sizes)];
                juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), channels, 0, n);
                auto midi = notesForBlock (block, juce::jmax (1, n));

                processor.sirenEngine.setGate (block % 50 < 30);
                auto* parameter = processor.getParameters()[block % juce::jmax (1, processor.getParameters().size())];

                realtime ([&]
                {
                    if (parameter != nullptr)
                        automate (processor, *parameter, (float) ((block * 37) % 101) / 100.0f);
                    processor.processBlock (view, midi);
                });
            }

            processor.releaseResources();
        }
    }
}

// The check cannot pass for want of a working sanitizer: an allocation inside the real-time
// context must end the program with the sanitizer's report.
TEST (RealtimeSafetyDeathTest, AnAllocationInsideTheRealTimeContextAborts)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    static std::atomic<void*> escaped { nullptr };  // kept, so the allocation cannot be optimised away

    EXPECT_DEATH (realtime ([] { escaped.store (std::malloc (64)); }), "Real-time violation.*malloc");
    std::free (escaped.exchange (nullptr));

    // Outside the context the same call is fine.
    escaped.store (std::malloc (64));
    EXPECT_NE (escaped.load(), nullptr);
    std::free (escaped.exchange (nullptr));
}

TEST (RealtimeSafety, WritesFromAnotherThreadNeverMakeTheAudioPathUnsafe)
{
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.sirenEngine.setGate (true);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    whileAnotherThreadWrites ([&] (int i)
    {
        processor.mix.outputGain = (float) (i % 10) / 10.0f;
        processor.mix.dryMute = (i % 7) == 0;
        processor.sirenEngine.voice.pitch = 100.0f + (float) (i % 500);
        processor.sirenEngine.decay = 0.01f + (float) (i % 100) / 50.0f;
        processor.tapeDelay.setFeedback ((float) (i % 115) / 100.0f);
        processor.springReverb.crash (0.5f);
    },
    [&]
    {
        for (int block = 0; block < 2000; ++block)
            processRealtime (processor, buffer, midi);
    });
}

TEST (RealtimeSafety, ProgramChangesDeliveredOnTheAudioThread)
{
    // VST3 hosts send a program change as a parameter change inside the process call.
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.sirenEngine.setGate (true);

    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 300; ++block)
    {
        auto midi = notesForBlock (block, 256);
        realtime ([&]
        {
            if (block % 5 == 0)
                processor.setCurrentProgram (block % 31 - 1);  // -1 and indices past the list too
            processor.processBlock (buffer, midi);
        });
    }
}

TEST (RealtimeSafety, PreparedAgainWithoutAReleaseAtOtherRatesAndSizes)
{
    KlaxmoorAudioProcessor processor;
    processor.sirenEngine.setGate (true);
    juce::AudioBuffer<float> storage (2, 8192);
    int block = 0;

    for (const auto& [rate, size] : { std::pair { 48000.0, 512 }, std::pair { 96000.0, 1024 }, std::pair { 22050.0, 64 },
                                      std::pair { 192000.0, 4096 }, std::pair { 44100.0, 1 } })
    {
        // A host switching devices prepares again straight away; blocks up to twice the size follow.
        processor.setRateAndBufferSizeDetails (rate, size);
        processor.prepareToPlay (rate, size);

        for (const int n : { size, 1, 0, 2 * size, size / 2 })
        {
            juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 0, n);
            auto midi = notesForBlock (block++, juce::jmax (1, n));
            processRealtime (processor, view, midi);
        }
    }
}

TEST (RealtimeSafety, StatesRestoredBetweenBlocksAndFromAnotherThread)
{
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Two different sessions to switch between.
    juce::MemoryBlock plain, changed;
    processor.getStateInformation (plain);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.37f);
    processor.setCurrentProgram (12);
    processor.tapeDelay.setFeedback (1.1f);
    processor.getStateInformation (changed);

    juce::AudioBuffer<float> buffer (2, 256);
    int block = 0;

    // On the host's state thread between blocks, with the message thread's duties in between.
    for (; block < 200; ++block)
    {
        if (block % 3 == 0)
        {
            const auto& state = block % 2 == 0 ? plain : changed;
            processor.setStateInformation (state.getData(), (int) state.getSize());
            processor.timerCallback();
        }

        processor.sirenEngine.setGate (block % 20 < 15);
        auto midi = notesForBlock (block, 256);
        processRealtime (processor, buffer, midi);
    }

    // And while the audio thread plays.
    whileAnotherThreadWrites ([&] (int i)
    {
        const auto& state = i % 2 == 0 ? plain : changed;
        processor.setStateInformation (state.getData(), (int) state.getSize());
    },
    [&]
    {
        for (; block < 2200; ++block)
        {
            auto midi = notesForBlock (block, 256);
            processRealtime (processor, buffer, midi);
        }
    });
}

TEST (RealtimeSafety, LearnedMidiBindingsDrivingTheirTargets)
{
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    // The audio thread queues each block's events; the message thread's timer then learns them or
    // drives the mapped targets, and the next block plays what they set.
    const auto playThenTick = [&] (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& message : messages)
            midi.addEvent (message, 17);

        processRealtime (processor, buffer, midi);
        processor.timerCallback();
        juce::MidiBuffer none;
        processRealtime (processor, buffer, none);
    };

    const auto learn = [&] (const char* target, const juce::MidiMessage& message)
    {
        processor.learnRegistry.arm (target);
        playThenTick ({ message });
        EXPECT_FALSE (processor.learnRegistry.isArmed()) << target;
    };

    learn ("dr1Pitch", juce::MidiMessage::controllerEvent (1, 74, 100));
    learn ("gate", juce::MidiMessage::controllerEvent (1, 64, 127));
    learn ("dr1Tone", juce::MidiMessage::controllerEvent (2, 71, 50));
    learn ("inf", juce::MidiMessage::noteOn (1, 39, (juce::uint8) 100));
    learn ("mute", juce::MidiMessage::noteOn (1, 42, (juce::uint8) 100));

    for (int round = 0; round < 64; ++round)
    {
        const int value = (round * 37) % 128;
        playThenTick ({ juce::MidiMessage::controllerEvent (1, 74, value),
                        juce::MidiMessage::controllerEvent (1, 64, round % 8 < 5 ? 127 : 0),
                        juce::MidiMessage::controllerEvent (2, 71, 127 - value),
                        round % 4 == 0 ? juce::MidiMessage::noteOn (1, 39, (juce::uint8) 90)
                                       : juce::MidiMessage::noteOff (1, 39),
                        round % 6 == 0 ? juce::MidiMessage::noteOn (1, 42, (juce::uint8) 90)
                                       : juce::MidiMessage::noteOff (1, 42) });

        const auto& pitch = *processor.parameters.getParameter ("dr1Pitch");
        EXPECT_NEAR (pitch.getValue(), (float) value / 127.0f, 1.0e-6f) << "round " << round;
        EXPECT_EQ (processor.sirenEngine.gate.load(), round % 8 < 5) << "round " << round;
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
