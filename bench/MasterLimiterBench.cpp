#include "dsp/MasterLimiter.h"
#include <benchmark/benchmark.h>
#include <cmath>

namespace
{
    constexpr double benchSampleRate = 48000.0;

    /**
        The limiter alone at 48 kHz stereo with its defaults, on a programme that swells above the
        ceiling every half second (or on silence, as while the instrument is idle), block by block.
        Reported as seconds of audio per CPU second.
    */
    void masterLimiter (benchmark::State& state, bool idle)
    {
        const int blockSize = (int) state.range (0);
        const int length = 48000;

        std::vector<float> programme ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double t = i / benchSampleRate;
            const double swell = 0.6 + 0.8 * std::abs (std::sin (juce::MathConstants<double>::twoPi * t));
            programme[(size_t) i] = idle ? 0.0f : (float) (swell * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                             * (0.8 + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 3.1 * t)));
        }

        MasterLimiter limiter;
        limiter.prepare (benchSampleRate, MasterLimiter::lookaheadForSampleRate (benchSampleRate));

        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        int position = 0;

        for (auto _ : state)
        {
            if (position + blockSize > length)
                position = 0;

            std::copy_n (programme.data() + position, blockSize, left.data());
            std::copy_n (programme.data() + position, blockSize, right.data());
            position += blockSize;

            limiter.process (left.data(), right.data(), blockSize);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }

        state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / benchSampleRate,
                                                           benchmark::Counter::kIsRate);
    }
}

BENCHMARK_CAPTURE (masterLimiter, playing, false)->Arg (32)->Arg (512);
BENCHMARK_CAPTURE (masterLimiter, idle, true)->Arg (32)->Arg (512);
