#include "processor/KlaxmoorAudioProcessor.h"
#include <benchmark/benchmark.h>

// Real-time factor of the whole processor: seconds of audio rendered per CPU second, 48 kHz stereo.
namespace
{
    constexpr double sampleRate = 48000.0;

    // The timed block, apart from the settling ones, so a profiler can count it alone
    // (valgrind --tool=callgrind --toggle-collect='*measuredBlock*').
    __attribute__ ((noinline)) void measuredBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                                   juce::MidiBuffer& midi)
    {
        processor.processBlock (buffer, midi);
    }

    enum Scenario { sirenSounding = 0, wholeInstrument = 1, idle = 2 };

    void runProcessor (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        const auto scenario = (Scenario) state.range (1);

        KlaxmoorAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);

        if (scenario == wholeInstrument)
            processor.tapeDelay.setFeedback (0.6f);

        processor.sirenEngine.setGate (scenario != idle);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // Settle: the siren attacks, or (idle) every tail has died away.
        const int settleBlocks = (int) ((scenario == idle ? 20.0 : 1.0) * sampleRate / blockSize);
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
                                                             benchmark::Counter::kIsRate
                                                                 | benchmark::Counter::kInvert);
    }
}

BENCHMARK (runProcessor)
    ->Name ("Processor")
    ->ArgNames ({ "block", "scenario" })
    ->ArgsProduct ({ { 32, 512 }, { sirenSounding, wholeInstrument, idle } });

BENCHMARK_MAIN();
