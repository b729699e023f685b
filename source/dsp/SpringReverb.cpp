#include "dsp/SpringReverb.h"

void SpringReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sendBuffer.setSize (2, (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize));
    reset();
}

void SpringReverb::reset()
{
    sendBuffer.clear();
    sendFilled.store (false);
}

void SpringReverb::process (const juce::dsp::AudioBlock<float>&) noexcept
{
    if (sendFilled.exchange (false, std::memory_order_acquire))
        sendBuffer.clear();
}

void SpringReverb::crash (float) noexcept {}
