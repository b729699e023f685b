/*
 * Renders a SirenEngine for tests: setSweep writes voice settings, start prepares the engine and
 * opens the gate, and each render call processes a fresh cleared mono buffer in blockSize pieces,
 * carrying on from the engine's current state.
 */
#include "dsp/SirenRig.h"

SirenRig::SirenRig (int size) : blockSize (size) {}

void SirenRig::setSweep (int route, float pitch, float depth, float rate)
{
    voice.route = route;
    voice.pitch = pitch;
    voice.depth = depth;
    voice.rate = rate;
}

void SirenRig::start()
{
    engine.prepare (sampleRate);
    engine.setGate (true);
}

void SirenRig::startSteadyTone (float pitch)
{
    // Depth 0 leaves the pitch unswept, and setting it before start makes it apply at once.
    setSweep (0, pitch, 0.0f, 1.0f);
    start();
    render (0.1);
}

std::vector<float> SirenRig::renderSamples (int numSamples)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);

    // The last piece may be shorter: 100 samples at blockSize 48 go as 48, 48 and 4.
    for (int done = 0; done < numSamples; done += blockSize)
        engine.process (block.getSubBlock ((size_t) done, (size_t) juce::jmin (blockSize, numSamples - done)));

    const float* data = buffer.getReadPointer (0);
    return { data, data + numSamples };
}

std::vector<float> SirenRig::render (double seconds)
{
    // samplesFor rounds to the nearest sample, so 0.02 s gives 960 samples.
    return renderSamples (samplesFor (seconds));
}

std::vector<SignalMeasure::FrequencyPoint> SirenRig::renderTrack (double seconds, int periods)
{
    const auto audio = render (seconds);
    return SignalMeasure::periodFrequencies (audio.data(), (int) audio.size(), sampleRate, periods);
}
