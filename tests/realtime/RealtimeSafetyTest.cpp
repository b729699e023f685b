// Runs the processor's audio path inside RealtimeSanitizer's real-time context: any heap
// allocation, lock or blocking system call made by processBlock aborts the program with a report.
#include "processor/KlaxmoorAudioProcessor.h"

#include <gtest/gtest.h>
#include <thread>

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace
{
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
            layout.getMainOutputChannelSet() = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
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

                // Host automation arrives between blocks, on the host's side of the call.
                if (auto* parameter = processor.getParameters()[block % juce::jmax (1, processor.getParameters().size())])
                    parameter->setValueNotifyingHost ((float) ((block * 37) % 101) / 100.0f);

                processor.sirenEngine.setGate (block % 50 < 30);
                processRealtime (processor, view, midi);
            }

            processor.releaseResources();
        }
    }
}

TEST (RealtimeSafety, WritesFromAnotherThreadNeverMakeTheAudioPathUnsafe)
{
    KlaxmoorAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.sirenEngine.setGate (true);

    std::atomic<bool> running { true };
    std::thread writer ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            processor.mix.outputGain = (float) (i % 10) / 10.0f;
            processor.mix.dryMute = (i % 7) == 0;
            processor.sirenEngine.voice.pitch = 100.0f + (float) (i % 500);
            processor.sirenEngine.decay = 0.01f + (float) (i % 100) / 50.0f;
            processor.tapeDelay.setFeedback ((float) (i % 115) / 100.0f);
            processor.springReverb.crash (0.5f);
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2000; ++block)
        processRealtime (processor, buffer, midi);

    running = false;
    writer.join();
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
