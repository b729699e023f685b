#include "dsp/TapeDelay.h"
#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
    constexpr double benchSampleRate = 48000.0;

    /** Echo settings for a benchmark case. */
    enum class EchoCase { standard, howl, idle };

    /**
        The echo alone at 48 kHz stereo, as the processor drives it while the siren sounds: a swept
        tone added into the input ring, then one process call, per block (clearing the output block
        is included). Reported as seconds of audio per CPU second. The idle case sends nothing, as
        while the siren is silent and the echo has died away.
    */
    void tapeDelay (benchmark::State& state, EchoCase echoCase)
    {
        const int blockSize = (int) state.range (0);

        TapeDelay delay;

        if (echoCase == EchoCase::howl)
        {
            // Past unity with damping and the sample-and-hold wander: every branch of the loop runs.
            delay.setFeedback (1.15f);
            delay.damp.store (0.5f);
            delay.updateDampFilter();
            delay.sandHOn.store (true);
            delay.sandHRate.store (8.0f);
        }

        delay.bandLow.store (true);
        delay.setBands();
        delay.prepare ({ benchSampleRate, (juce::uint32) blockSize, 2 });

        // One second of a swept tone, built before timing starts.
        const int sendLength = (int) benchSampleRate;
        juce::AudioBuffer<float> sweep (2, sendLength);
        double phase = 0.0;
        for (int i = 0; i < sendLength; ++i)
        {
            phase += (300.0 + 200.0 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * i / benchSampleRate)) / benchSampleRate;
            const float s = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * phase);
            sweep.setSample (0, i, s);
            sweep.setSample (1, i, s);
        }

        juce::AudioBuffer<float> out (2, blockSize);
        int position = 0;

        for (auto _ : state)
        {
            if (position + blockSize > sendLength)
                position = 0;

            out.clear();
            if (echoCase != EchoCase::idle)
                delay.addToInput (juce::dsp::AudioBlock<const float> (sweep).getSubBlock ((size_t) position, (size_t) blockSize), 1.0f);

            delay.process (juce::dsp::AudioBlock<float> (out));
            benchmark::DoNotOptimize (out.getReadPointer (0));
            position += blockSize;
        }

        state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / benchSampleRate,
                                                           benchmark::Counter::kIsRate);
    }
}

BENCHMARK_CAPTURE (tapeDelay, standard, EchoCase::standard)->Arg (32)->Arg (512);
BENCHMARK_CAPTURE (tapeDelay, howl, EchoCase::howl)->Arg (32)->Arg (512);
BENCHMARK_CAPTURE (tapeDelay, idle, EchoCase::idle)->Arg (32)->Arg (512);
