#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <benchmark/benchmark.h>

/** The processor benchmarks' shared measurement: settle, then time block after block. */
namespace BlockTiming
{
    /** The timed block, apart from the settling ones, so a profiler can count it alone
        (valgrind --tool=callgrind --toggle-collect='*measuredBlock*', see profile.sh). */
    __attribute__ ((noinline)) inline void measuredBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                                          juce::MidiBuffer& midi)
    {
        processor.processBlock (buffer, midi);
    }

    /**
        Renders `settleSeconds` of blocks untimed, then times blocks of the buffer's length and
        reports seconds of audio per CPU second (`realtime_x`) and microseconds per block.
    */
    inline void run (benchmark::State& state, juce::AudioProcessor& processor, double sampleRate, double settleSeconds)
    {
        const int blockSize = (int) state.range (0);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        const int settleBlocks = (int) (settleSeconds * sampleRate / blockSize);
        for (int i = 0; i < settleBlocks; ++i)
            processor.processBlock (buffer, midi);

        for (auto _ : state)
        {
            measuredBlock (processor, buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                           benchmark::Counter::kIsRate);
        state.counters["us_per_block"] = benchmark::Counter ((double) state.iterations() * 1.0e-6,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}
