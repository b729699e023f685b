/*
 * Runs a SpringReverb block by block. Before each block it calls beforeBlock with a position that
 * carries over between render calls, loads the send only when the block has a nonzero sample, then
 * copies the wet output into the result.
 */
#include "dsp/ReverbRig.h"

ReverbRig::ReverbRig (double rate, int block, int channels)
    : sampleRate (rate), blockSize (block), numChannels (channels)
{
    reverb.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
}

juce::AudioBuffer<float> ReverbRig::render (const std::vector<float>& send, int numSamples)
{
    juce::AudioBuffer<float> result (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    size_t inputPos = 0;

    for (int done = 0; done < numSamples;)
    {
        // Only the last block can be shorter than blockSize.
        const int n = juce::jmin (blockSize, numSamples - done);

        if (beforeBlock)
            beforeBlock (position);

        bool carriesSignal = false;
        // A block that is all zeros, or lies past the end of send, leaves the send buffer alone
        // and sendFilled unset.
        for (int i = 0; i < n && inputPos + (size_t) i < send.size(); ++i)
            carriesSignal = carriesSignal || send[inputPos + (size_t) i] != 0.0f;

        if (carriesSignal)
        {
            for (int c = 0; c < reverb.sendBuffer.getNumChannels(); ++c)
                for (int i = 0; i < n; ++i)
                    reverb.sendBuffer.setSample (c, i, inputPos + (size_t) i < send.size() ? send[inputPos + (size_t) i] : 0.0f);

            // The release store makes the sample writes above visible to any thread that reads the
            // flag with acquire.
            reverb.sendFilled.store (true, std::memory_order_release);
        }

        // The reverb adds into this block, so clearing it keeps the previous block's output out of
        // this one.
        block.clear();
        reverb.process (juce::dsp::AudioBlock<float> (block).getSubBlock (0, (size_t) n));

        for (int c = 0; c < numChannels; ++c)
            result.copyFrom (c, done, block, c, 0, n);

        done += n;
        // position persists across render calls while inputPos restarts with each call, so
        // beforeBlock sees positions that continue from the last render.
        position += n;
        inputPos += (size_t) n;
    }

    return result;
}
