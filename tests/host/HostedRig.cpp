/*
 * Wraps one hosted instance in checks a host would want. Each block is rendered into storage
 * prefilled with a marker value, with a guard zone after the block and one spare channel.
 * Afterwards the storage is scanned for writes outside the block and for non-finite, subnormal or
 * too-loud samples. Only the first problem is kept, and the loudest valid sample is tracked.
 * process is the one place the plug-in runs; render splits longer spans into blocks.
 */
#include "host/HostedRig.h"
#include <cmath>
#include <stdexcept>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{
    /** The thread's SSE control word (flush-to-zero, denormals-are-zero, rounding); 0 elsewhere. */
    unsigned int floatingPointMode() noexcept
    {
       #if defined (__SSE__)
        return _mm_getcsr() & ~0x3Fu;  // without the sticky exception flags
       #else
        return 0;
       #endif
    }
}

HostedRig::HostedRig (double rate, int block, int channels)
    : plugin (HostedPlugin::create (rate, block)), sampleRate (rate), blockSize (block), numChannels (channels)
{
    if (plugin != nullptr)
    {
        instrumentParameters = HostedPlugin::instrumentParameters (*plugin);
        prepare (rate, block, channels);
    }
}

HostedRig::~HostedRig()
{
    if (plugin != nullptr)
        plugin->releaseResources();
}

void HostedRig::prepare (double rate, int block, int channels)
{
    // Resources are released first, so the layout below, along with the rate and block size, is
    // applied by the prepareToPlay that ends this method.
    plugin->releaseResources();

    auto layout = plugin->getBusesLayout();
    layout.getChannelSet (false, 0) = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    // A refused layout is noted, but preparation goes on with numChannels still set to the
    // requested count.
    if (! plugin->setBusesLayout (layout))
        note ("the host could not set a layout of " + std::to_string (channels) + " channels");

    sampleRate = rate;
    blockSize = block;
    numChannels = channels;
    plugin->prepareToPlay (rate, block);
}

const juce::AudioBuffer<float>& HostedRig::process (int numSamples, const juce::MidiBuffer& midi)
{
    // Room for the block and a marked zone after it, on every channel the bus has and one more.
    const int needed = numSamples + guardSamples;
    if (storage.getNumSamples() < needed || storage.getNumChannels() < numChannels + 1)
        storage.setSize (numChannels + 1, juce::jmax (needed, 2 * blockSize + guardSamples));

    for (int c = 0; c < storage.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (storage.getWritePointer (c), marker, storage.getNumSamples());

    // The view points into storage without copying, covering only the bus's channels and this
    // block's samples; the reference returned is overwritten by the next call.
    view.setDataToReferTo (storage.getArrayOfWritePointers(), numChannels, 0, numSamples);
    // processBlock takes the MIDI buffer by non-const reference, so the caller's const buffer is
    // copied into a member first.
    midiScratch = midi;

    // The SSE control word belongs to each thread, so reading it before and after processBlock on
    // the same thread catches only a change made inside the call.
    const auto fpMode = floatingPointMode();
    plugin->processBlock (view, midiScratch);

    if (floatingPointMode() != fpMode)
        note ("the plug-in left the host thread's floating-point mode changed");

    check (numSamples);
    ++blocksProcessed;
    return view;
}

juce::AudioBuffer<float> HostedRig::render (int numSamples, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> heard (numChannels, numSamples);
    juce::MidiBuffer first = midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last chunk is shorter: 600 samples with 256-sample blocks run as 256, 256 and 88.
        const int n = juce::jmin (blockSize, numSamples - start);
        // Copying out before the next process call matters, because block refers to storage that
        // the call refills.
        const auto& block = process (n, first);
        first.clear();

        for (int c = 0; c < numChannels; ++c)
            heard.copyFrom (c, start, block, c, 0, n);
    }

    return heard;
}

juce::AudioProcessorParameter& HostedRig::parameter (const juce::String& name)
{
    // The cached instrument parameters are searched first; others, such as Bypass, fall back to a
    // full scan of the plug-in's list.
    for (auto* candidate : instrumentParameters)
        if (candidate->getName (256) == name)
            return *candidate;

    if (auto* found = HostedPlugin::findParameter (*plugin, name))
        return *found;

    throw std::runtime_error (("no parameter " + name).toStdString());
}

void HostedRig::set (const juce::String& name, float normalisedValue)
{
    parameter (name).setValueNotifyingHost (normalisedValue);
}

void HostedRig::check (int numSamples)
{
    const auto where = [&] (int c, int i)
    {
        return " at block " + std::to_string (blocksProcessed) + " (" + std::to_string (numSamples)
             + " samples), channel " + std::to_string (c) + ", sample " + std::to_string (i);
    };

    for (int c = 0; c < storage.getNumChannels(); ++c)
    {
        const float* data = storage.getReadPointer (c);

        // The marked zone after the block, and the spare channel, must be untouched.
        const int firstMarked = c < numChannels ? numSamples : 0;
        for (int i = firstMarked; i < numSamples + guardSamples; ++i)
            if (data[i] != marker)
                return note ("the plug-in wrote outside the block it was given" + where (c, i));

        if (c >= numChannels)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data[i];

            if (! std::isfinite (x))
                return note ("a sample is not finite" + where (c, i));

            if (std::fpclassify (x) == FP_SUBNORMAL)
                return note ("a sample is subnormal" + where (c, i));

            if (std::abs (x) > ceiling)
                return note ("a sample of " + std::to_string (x) + " is above the ceiling" + where (c, i));

            largestPeak = std::max (largestPeak, std::abs (x));
        }
    }
}

void HostedRig::note (const std::string& problem)
{
    // Later problems are dropped, so the fault recorded is always the earliest one seen.
    if (fault.empty())
        fault = problem;
}
