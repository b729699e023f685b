#include "dsp/SpringReverb.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

// The spring reverb alone at 48 kHz stereo, reported as seconds of audio rendered per CPU second
// ("realtime_x"). Arguments: block size, then whether a siren-like send feeds it (0 = idle,
// tails already decayed).
namespace
{
    constexpr double benchRate = 48000.0;

    /** A wailing square-ish tone at send level: one second, played in a loop. */
    std::vector<float> makeSendSignal()
    {
        std::vector<float> signal ((size_t) benchRate);
        double phase = 0.0;
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const double t = (double) i / benchRate;
            const double hz = 700.0 + 400.0 * std::sin (2.0 * 3.14159265358979 * 2.5 * t);
            phase += hz / benchRate;
            phase -= std::floor (phase);
            signal[i] = (float) (0.4 * std::tanh (4.0 * std::sin (2.0 * 3.14159265358979 * phase)));
        }
        return signal;
    }

    void configure (SpringReverb& reverb)
    {
        reverb.setRoomSize (0.75f);
        reverb.setDamping (0.3f);
        reverb.wetLevel.store (0.45f);
        reverb.setWidth (0.9f);
        reverb.setDispersion (0.62f);
        reverb.tank.dwell.store (0.35f);
    }

    void springReverb (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        const bool fed = state.range (1) != 0;

        SpringReverb reverb;
        configure (reverb);
        reverb.prepare ({ benchRate, (juce::uint32) blockSize, 2 });

        const auto send = makeSendSignal();
        juce::AudioBuffer<float> out (2, blockSize);
        size_t readPos = 0;

        for (auto _ : state)
        {
            if (fed)
            {
                // The send loops over one second of signal, copied in at most two pieces.
                for (int done = 0; done < blockSize;)
                {
                    const int n = juce::jmin (blockSize - done, (int) (send.size() - readPos));
                    for (int c = 0; c < 2; ++c)
                        std::copy_n (send.data() + readPos, n, reverb.sendBuffer.getWritePointer (c) + done);
                    done += n;
                    readPos = (readPos + (size_t) n) % send.size();
                }
                reverb.sendFilled.store (true, std::memory_order_release);
            }

            out.clear();
            reverb.process (juce::dsp::AudioBlock<float> (out));
            benchmark::DoNotOptimize (out.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / benchRate,
                                                           benchmark::Counter::kIsRate);
    }
}

BENCHMARK (springReverb)->ArgNames ({ "block", "fed" })->Args ({ 32, 1 })->Args ({ 512, 1 })->Args ({ 32, 0 })->Args ({ 512, 0 });
