/*
 * Wraps a processor for offline rendering. The constructor requests a mono or stereo main output
 * and prepares the processor at the chosen rate and block size. `render` splits a request into
 * host-sized blocks; for each one it calls `beforeBlock`, moves due MIDI from the pending queue
 * into the block with block-relative offsets, runs processBlock and copies the output out.
 * `position` carries over between render calls, so MIDI positions and the `beforeBlock` argument
 * count from the first sample ever rendered. The gate helpers use a "gate" parameter when the
 * processor has one, and otherwise write to the siren engine.
 */
#include "support/OfflineRender.h"
#include <gtest/gtest.h>

OfflineRender::OfflineRender (KlaxmoorAudioProcessor& p, double rate, int block, int channels)
    : processor (p), sampleRate (rate), blockSize (block), numChannels (channels)
{
    auto layout = processor.getBusesLayout();
    // getMainOutputChannelSet() returns a copy: set the bus through getChannelSet.
    layout.getChannelSet (false, 0) = channels == 1 ? juce::AudioChannelSet::mono()
                                                    : juce::AudioChannelSet::stereo();
    // A refused layout is recorded as a test failure, but construction continues.
    if (! processor.setBusesLayout (layout))
        ADD_FAILURE() << "the processor refused a layout of " << channels << " channels";
    // The rate and block size are set on the processor before prepareToPlay, which receives the
    // same values.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void OfflineRender::openGate()
{
    if (processor.parameters.getParameter ("gate") != nullptr)
        setParameter ("gate", 1.0f);
    else
        processor.sirenEngine.setGate (true);
}

void OfflineRender::closeGate()
{
    if (processor.parameters.getParameter ("gate") != nullptr)
        setParameter ("gate", 0.0f);
    else
        processor.sirenEngine.setGate (false);
}

void OfflineRender::setParameter (const juce::String& parameterId, float plainValue)
{
    // The plain value is mapped through the parameter's own range to 0..1. An unknown id asserts
    // in debug builds and is ignored otherwise.
    auto* parameter = processor.parameters.getParameter (parameterId);
    jassert (parameter != nullptr);

    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void OfflineRender::addMidi (const juce::MidiMessage& message, juce::int64 samplePosition)
{
    pending.push_back ({ message, samplePosition });
}

juce::AudioBuffer<float> OfflineRender::render (int numSamples)
{
    juce::AudioBuffer<float> result (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples;)
    {
        // Only the last block can be short: 1000 samples at a block size of 512 render as 512,
        // then 488.
        const int n = juce::jmin (blockSize, numSamples - done);

        if (beforeBlock)
            beforeBlock (position);

        midi.clear();
        for (auto it = pending.begin(); it != pending.end();)
        {
            // A message is due if it falls before this block's end. For example, at position 512
            // with n = 512, a message at 700 gets offset 188. One queued for a position already
            // passed is clamped to offset 0 rather than dropped.
            if (it->position < position + n)
            {
                midi.addEvent (it->message, (int) juce::jmax ((juce::int64) 0, it->position - position));
                it = pending.erase (it);
            }
            else
            {
                ++it;
            }
        }

        // With avoidReallocating set, shrinking for a short final block reuses the existing
        // memory.
        block.setSize (numChannels, n, false, false, true);
        processor.processBlock (block, midi);

        for (int c = 0; c < numChannels; ++c)
            result.copyFrom (c, done, block, c, 0, n);

        // done and position advance together, so the next block's MIDI window starts exactly where
        // this one ended.
        done += n;
        position += n;
    }

    return result;
}
