#include "dsp/TapeDelay.h"

void TapeDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    length = juce::jmax (2, (int) (4.0 * sampleRate));
    tape.setSize (2, length);
    input.setSize (2, length);
    reset();
}

void TapeDelay::reset()
{
    tape.clear();
    input.clear();
    writeIndex = 0;
}

void TapeDelay::addToInput (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    if (! enabled.load (std::memory_order_relaxed) || gain <= 0.0f || input.getNumSamples() != length)
        return;

    const auto n = (int) block.getNumSamples();
    const auto channels = block.getNumChannels();
    auto* ringL = input.getWritePointer (0);
    auto* ringR = input.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        const float l = channels > 0 ? gain * block.getSample (0, i) : 0.0f;
        const float r = channels > 1 ? gain * block.getSample (1, i) : l;
        const int j = (writeIndex + i) % length;
        ringL[j] += juce::jlimit (-1.0f, 1.0f, l);
        ringR[j] += juce::jlimit (-1.0f, 1.0f, r);
    }
}

void TapeDelay::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Placeholder echo path: consume the input ring so it never accumulates.
    if (input.getNumSamples() != length)
        return;

    const auto n = (int) block.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        input.setSample (0, writeIndex, 0.0f);
        input.setSample (1, writeIndex, 0.0f);
        writeIndex = (writeIndex + 1) % length;
    }
}
