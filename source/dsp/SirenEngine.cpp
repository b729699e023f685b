#include "dsp/SirenEngine.h"
#include <cmath>

namespace
{
    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
}

void SirenEngine::prepare (double newSampleRate)
{
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;
    voice.prepare (sampleRate);
}

void SirenEngine::reset()
{
    env.store (0.0f);
    voice.restartRequest.store (true);
}

float SirenEngine::softClip (float y) noexcept
{
    if (y > 0.95f)
        return 0.95f + 0.05f * std::tanh (4.0f * (y - 0.95f));

    if (y < -0.95f)
        return -0.95f + 0.05f * std::tanh (4.0f * (y + 0.95f));

    return y;
}

void SirenEngine::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    run<false> (block);
}

void SirenEngine::render (const juce::dsp::AudioBlock<float>& block) noexcept
{
    run<true> (block);
}

template <bool replacing>
void SirenEngine::run (const juce::dsp::AudioBlock<float>& block) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = (int) block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    const float sr = (float) sampleRate;

    const bool g = gate.load (std::memory_order_relaxed);
    if (g && ! prevGate)
        voice.restartRequest.store (true, std::memory_order_release);
    prevGate = g;

    // A reset asked for by the user interface lands here, before this block's envelope steps.
    const bool resetRequested = envResetRequest.exchange (false, std::memory_order_acquire);
    float e = env.load (std::memory_order_relaxed);
    if (resetRequested || ! std::isfinite (e))
        e = 0.0f;

    voice.sounding.store (g || e > 1e-4f, std::memory_order_relaxed);

    // A damaged volume or decay falls back to its constructor value rather than poisoning the envelope.
    const float vol = juce::jlimit (0.0f, 1.0f, finiteOr (volume.load (std::memory_order_relaxed), defaultVolume));
    const float decaySeconds = juce::jlimit (0.01f, 5.0f, finiteOr (decay.load (std::memory_order_relaxed), defaultDecay));
    const float attackStep = 1.0f / (sr * 0.004f);
    const float releaseStep = 1.0f / (sr * decaySeconds);
    const float target = g ? 1.0f : 0.0f;

    float scratch[chunkSize];

    for (int offset = 0; offset < n; offset += chunkSize)
    {
        const int len = juce::jmin (chunkSize, n - offset);
        std::fill (scratch, scratch + len, 0.0f);
        voice.render (scratch, len);

        if (e == target)
        {
            // A settled envelope stays where it is for the whole chunk, and the soft clip leaves
            // every sample within ±0.95 as it is: the level is applied in a loop that vectorises,
            // and the clip runs only over a chunk that reaches beyond (a NaN is left as it is
            // either way).
            int beyond = 0;
            for (int i = 0; i < len; ++i)
            {
                const float y = e * (vol * scratch[i] * 0.5f);
                scratch[i] = y;
                beyond |= std::abs (y) > 0.95f ? 1 : 0;
            }

            if (beyond != 0)
                for (int i = 0; i < len; ++i)
                    scratch[i] = softClip (scratch[i]);
        }
        else
        {
            for (int i = 0; i < len; ++i)
            {
                if (e < target)
                    e = juce::jmin (target, e + attackStep);
                else if (e > target)
                    e = juce::jmax (target, e - releaseStep);

                scratch[i] = softClip (e * (vol * scratch[i] * 0.5f));
            }
        }

        env.store (e, std::memory_order_relaxed);

        for (size_t c = 0; c < numChannels; ++c)
        {
            float* const channel = block.getChannelPointer (c) + offset;

            // What adding to a cleared channel gives, zero and its sign included.
            if (replacing)
                for (int i = 0; i < len; ++i)
                    channel[i] = 0.0f + scratch[i];
            else
                juce::FloatVectorOperations::add (channel, scratch, len);
        }
    }

    currentFreq.store (voice.lastFrequency.load (std::memory_order_relaxed), std::memory_order_relaxed);
    level.store (e, std::memory_order_relaxed);
}
