#include "processor/KlaxmoorAudioProcessor.h"
#include "processor/ParameterLayout.h"

#include <cmath>

KlaxmoorAudioProcessor::KlaxmoorAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Klaxmoor", createParameterLayout())
{
    mix.delay = &tapeDelay;
    mix.limiter = &limiter;

    gateParam = parameters.getRawParameterValue ("gate");
    wailFastParam = parameters.getRawParameterValue ("wailFast");
    wailSlowParam = parameters.getRawParameterValue ("wailSlow");
    riseHoldParam = parameters.getRawParameterValue ("riseHold");
    diveHoldParam = parameters.getRawParameterValue ("diveHold");
    crashParam = parameters.getRawParameterValue ("crash");

    startTimer (50);
}

KlaxmoorAudioProcessor::~KlaxmoorAudioProcessor()
{
    // First, so no timer callback can run against members that are being torn down.
    stopTimer();
}

bool KlaxmoorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() && ! layouts.getMainInputChannelSet().isDisabled())
        return false;

    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* KlaxmoorAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void KlaxmoorAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that reports no usable rate gets no audio path: processBlock then only clears.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
    {
        maxBlockSize = 0;
        return;
    }

    const int subBlock = juce::jmax (16, samplesPerBlock);

    sirenEngine.prepare (sampleRate);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) subBlock, 2 };
    tapeDelay.prepare (spec);
    springReverb.prepare (spec);

    const int lookahead = MasterLimiter::lookaheadForSampleRate (sampleRate);
    limiter.prepare (sampleRate, lookahead);

    sirenBuffer.setSize (2, subBlock);
    sirenBuffer.clear();
    delaySendBuffer.setSize (2, subBlock);
    delaySendBuffer.clear();

    outputGainRamp.reset ((int) std::floor (0.05 * sampleRate));
    outputGainRamp.setCurrentAndTargetValue (mix.outputGain.load());
    dryGainRamp.reset ((int) std::floor (0.012 * sampleRate));
    dryGainRamp.setCurrentAndTargetValue (mix.dryMute.load() ? 0.0f : 1.0f);

    if (lookahead != getLatencySamples())
        setLatencySamples (lookahead);

    // Last, so a block that races a re-prepare never sees a size larger than its buffers.
    maxBlockSize = subBlock;
}

void KlaxmoorAudioProcessor::releaseResources()
{
    sirenEngine.reset();
    tapeDelay.reset();
    springReverb.reset();
    limiter.reset();
}

//==============================================================================
void KlaxmoorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            if (const auto bpm = position->getBpm())
                if (*bpm > 20.0 && *bpm < 999.0)
                    hostBpm.store (*bpm, std::memory_order_relaxed);

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    buffer.clear();

    // Not prepared (or prepared with an unusable rate), or no channels: silence is all we can give.
    if (maxBlockSize <= 0 || buffer.getNumChannels() <= 0)
        return;

    if (! midi.isEmpty())
        midiActivityFlag.store (1, std::memory_order_relaxed);

    handleMidiInput (midi);
    updateTriggers();

    for (int start = 0; start < n; start += maxBlockSize)
        renderSubBlock (buffer, start, juce::jmin (maxBlockSize, n - start));

    publishPeaks (buffer, n);
}

void KlaxmoorAudioProcessor::renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int k)
{
    const int outChannels = buffer.getNumChannels();
    juce::AudioBuffer<float> out (buffer.getArrayOfWritePointers(), outChannels, start, k);
    juce::dsp::AudioBlock<float> block (out);

    const bool sirenActive = sirenEngine.gate.load (std::memory_order_relaxed)
                          || sirenEngine.env.load (std::memory_order_relaxed) > 1e-5f;

    if (sirenActive)
    {
        sirenBuffer.clear();
        sirenEngine.process (juce::dsp::AudioBlock<float> (sirenBuffer).getSubBlock (0, (size_t) k));

        const float reverbSend = mix.reverbSend.load (std::memory_order_relaxed);
        if (reverbSend > 0.01f && k <= springReverb.sendBuffer.getNumSamples())
        {
            const int channels = juce::jmin (sirenBuffer.getNumChannels(), springReverb.sendBuffer.getNumChannels());
            for (int c = 0; c < channels; ++c)
                springReverb.sendBuffer.addFrom (c, 0, sirenBuffer, c, 0, k, reverbSend);

            springReverb.sendFilled.store (true, std::memory_order_release);
        }

        const int dryChannels = juce::jmin (2, outChannels, sirenBuffer.getNumChannels());
        for (int i = 0; i < k; ++i)
        {
            const float g = dryGainRamp.getNextValue();
            for (int c = 0; c < dryChannels; ++c)
                out.getWritePointer (c)[i] += g * sirenBuffer.getReadPointer (c)[i];
        }

        if (tapeDelay.enabled.load (std::memory_order_relaxed))
        {
            delaySendBuffer.copyFrom (0, 0, sirenBuffer, 0, 0, k);
            delaySendBuffer.copyFrom (1, 0, sirenBuffer, sirenBuffer.getNumChannels() > 1 ? 1 : 0, 0, k);

            const float delaySend = mix.delaySend.load (std::memory_order_relaxed);
            if (delaySend > 0.0f)
                tapeDelay.addToInput (juce::dsp::AudioBlock<const float> (delaySendBuffer).getSubBlock (0, (size_t) k),
                                      delaySend);
        }
    }

    if (tapeDelay.enabled.load (std::memory_order_relaxed))
        tapeDelay.process (block);

    springReverb.process (block);

    for (int i = 0; i < k; ++i)
    {
        const float g = outputGainRamp.getNextValue();
        for (int c = 0; c < outChannels; ++c)
            out.getWritePointer (c)[i] *= g;
    }

    limiter.process (out.getWritePointer (0), outChannels > 1 ? out.getWritePointer (1) : nullptr, k);
}

void KlaxmoorAudioProcessor::publishPeaks (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto peakOf = [&buffer, n] (int channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), n);
        return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    };

    const float left = peakOf (0);
    mix.peakL.store (left, std::memory_order_relaxed);
    mix.peakR.store (buffer.getNumChannels() > 1 ? peakOf (1) : left, std::memory_order_relaxed);
}

//==============================================================================
void KlaxmoorAudioProcessor::handleMidiInput (const juce::MidiBuffer&)
{
}

void KlaxmoorAudioProcessor::updateTriggers()
{
    const float outputGain = mix.outputGain.load (std::memory_order_relaxed);
    if (std::isfinite (outputGain) && outputGain != outputGainRamp.getTargetValue())
        outputGainRamp.setTargetValue (outputGain);

    const float dryTarget = mix.dryMute.load (std::memory_order_relaxed) ? 0.0f : 1.0f;
    if (dryTarget != dryGainRamp.getTargetValue())
        dryGainRamp.setTargetValue (dryTarget);
}

void KlaxmoorAudioProcessor::parameterChanged (const juce::String&, float)
{
}

void KlaxmoorAudioProcessor::timerCallback()
{
    // Drain the learn queue; events are handed to the learn registry once it exists.
    const auto scope = midiEventFifo.read (midiEventFifo.getNumReady());
    juce::ignoreUnused (scope);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KlaxmoorAudioProcessor();
}
