/*
 * Checks that the processor can be prepared again without a release, at six pairs of rate and
 * block size, while the tape delay runs at 1.15 feedback and the reverb has just been crashed.
 * Each block is processed into a buffer filled with a marker value. The test fails if anything is
 * written past the block, or if any sample is not finite or goes above the ceiling.
 */
#include "processor/KlaxmoorAudioProcessor.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

TEST (Preparation, PreparingAgainWithoutAReleaseKeepsTheAudioPathSound)
{
    // A host switching devices may prepare again at once, at another rate and size, while echoes
    // and the reverb still ring; blocks shorter and longer than prepared follow.
    KlaxmoorAudioProcessor processor;
    processor.tapeDelay.delayMs = 20.0f;
    processor.tapeDelay.updateDelaySamples();
    processor.tapeDelay.setFeedback (1.15f);
    processor.sirenEngine.setGate (true);

    // No processed sample is expected to equal this value, so finding it right after the block
    // shows that nothing was written beyond n.
    constexpr float marker = 12345.0f;
    // This is 0.977 with a relative margin of 1e-4, which comes to about 0.97710.
    constexpr float ceiling = 0.977f * (1.0f + 1.0e-4f);
    juce::AudioBuffer<float> storage (2, 16384);
    juce::MidiBuffer midi;

    for (const auto& [rate, size] : { std::pair { 48000.0, 512 }, std::pair { 96000.0, 1024 }, std::pair { 22050.0, 16 },
                                      std::pair { 192000.0, 4096 }, std::pair { 44100.0, 1 }, std::pair { 88200.0, 100 } })
    {
        processor.setRateAndBufferSizeDetails (rate, size);
        processor.prepareToPlay (rate, size);
        // Latency is 3 ms rounded up, with a floor of 8 samples. For example, at 44100 Hz
        // ceil(132.3) gives 133, and at 22050 Hz ceil(66.15) gives 67.
        EXPECT_EQ (processor.getLatencySamples(), std::max (8, (int) std::ceil (0.003 * rate))) << rate;
        processor.springReverb.crash (1.0f);

        for (int round = 0; round < 8; ++round)
        {
            // The lengths include zero, one and 2·size+3, so the processor also gets blocks longer
            // than the size it was prepared for.
            for (const int n : { size, 1, 2 * size + 3, 0, size / 2 + 1 })
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (storage.getWritePointer (c), marker, storage.getNumSamples());

                // The view has only the first n samples, so data[n] lies outside the block.
                // Storage holds 16384 samples and the largest n is 2·4096+3 = 8195, so data[n] is
                // always readable.
                juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 0, n);
                processor.processBlock (view, midi);

                for (int c = 0; c < 2; ++c)
                {
                    const float* data = storage.getReadPointer (c);
                    ASSERT_EQ (data[n], marker) << "wrote past a block of " << n << " at " << rate;
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (std::isfinite (data[i]) && std::abs (data[i]) <= ceiling)
                            << data[i] << " at " << rate << " Hz, block of " << n << ", sample " << i;
                }
            }
        }
    }
}
