#include "processor/KlaxmoorAudioProcessor.h"

#include "editor/KlaxmoorAudioProcessorEditor.h"
#include "processor/FactorySirenProgram.h"
#include "processor/ParameterLayout.h"
#include "processor/ProcessorLearnTargets.h"
#include "processor/SessionState.h"

#include <cmath>

// parameterChanged can run on the audio thread, which must never wait on a lock.
static_assert (std::atomic<std::thread::id>::is_always_lock_free);

namespace
{
    bool isOn (const std::atomic<float>* rawValue) noexcept
    {
        return rawValue != nullptr && rawValue->load (std::memory_order_relaxed) > 0.5f;
    }

    constexpr int firstUpperGateNote = 48;

    enum MappedNote
    {
        lowGateNote = 36,
        wailFastNote = 38,
        wailSlowNote = 40,
        riseNote = 41,
        diveNote = 43,
        crashNote = 45,
        freezeNote = 47
    };
}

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

    bindings = buildParameterBindings (*this);
    for (const auto& binding : bindings)
        parameters.addParameterListener (binding.paramID, this);

    registerProcessorLearnTargets (*this);

    // Engine values that differ from the parameter defaults reach the parameters now, before any
    // host is attached, rather than from the first timer tick while a host may still be wiring
    // up its side.
    syncParametersToHost();

    startTimer (50);
}

KlaxmoorAudioProcessor::~KlaxmoorAudioProcessor()
{
    // First, so no timer callback can run against members that are being torn down.
    stopTimer();

    for (const auto& binding : bindings)
        parameters.removeParameterListener (binding.paramID, this);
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
    return new KlaxmoorAudioProcessorEditor (*this);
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

    // Hosts send empty blocks with events in them; a note-off lost here would leave the siren
    // sounding. Such a block only feeds the note map and the learn queue.
    if (n <= 0)
    {
        handleMidiInput (midi);
        return;
    }

    if (! midi.isEmpty())
        midiActivityFlag.store (1, std::memory_order_relaxed);

    handleMidiInput (midi);
    updateTriggers();

    // Not prepared (or prepared with an unusable rate), or no channels: silence is all we can
    // give, but the notes and triggers above still count. Otherwise each sub-block clears what
    // the dry siren does not write.
    if (maxBlockSize <= 0 || buffer.getNumChannels() <= 0)
    {
        buffer.clear();
        return;
    }

    for (int start = 0; start < n; start += maxBlockSize)
        renderSubBlock (buffer, start, juce::jmin (maxBlockSize, n - start));

    publishPeaks (buffer, n);
}

void KlaxmoorAudioProcessor::renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int k)
{
    const int outChannels = buffer.getNumChannels();
    const auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) k);
    const auto channel = [&block] (int c) { return block.getChannelPointer ((size_t) c); };

    const bool sirenActive = sirenEngine.gate.load (std::memory_order_relaxed)
                          || sirenEngine.env.load (std::memory_order_relaxed) > 1e-5f;

    // The dry siren is written into its channels as 0 + g * siren, the sum adding it to a
    // cleared channel would give (zero and its sign included), so only the channels it does not
    // reach are cleared, and the siren replaces its buffer's content rather than adding to a
    // cleared one.
    int dryChannels = 0;

    if (sirenActive)
    {
        sirenEngine.render (juce::dsp::AudioBlock<float> (sirenBuffer).getSubBlock (0, (size_t) k));

        const float reverbSend = mix.reverbSend.load (std::memory_order_relaxed);
        if (reverbSend > 0.01f && k <= springReverb.sendBuffer.getNumSamples())
        {
            const int channels = juce::jmin (sirenBuffer.getNumChannels(), springReverb.sendBuffer.getNumChannels());
            for (int c = 0; c < channels; ++c)
                springReverb.sendBuffer.addFrom (c, 0, sirenBuffer, c, 0, k, reverbSend);

            springReverb.sendFilled.store (true, std::memory_order_release);
        }

        dryChannels = juce::jmin (2, outChannels, sirenBuffer.getNumChannels());
        if (dryGainRamp.isSmoothing())
        {
            for (int i = 0; i < k; ++i)
            {
                const float g = dryGainRamp.getNextValue();
                for (int c = 0; c < dryChannels; ++c)
                    channel (c)[i] = 0.0f + g * sirenBuffer.getReadPointer (c)[i];
            }
        }
        else
        {
            // A settled ramp yields its target for every sample: the same sums of products, vectorised.
            const float g = dryGainRamp.getTargetValue();
            for (int c = 0; c < dryChannels; ++c)
            {
                float* const out = channel (c);
                const float* const siren = sirenBuffer.getReadPointer (c);
                for (int i = 0; i < k; ++i)
                    out[i] = 0.0f + siren[i] * g;
            }
        }

        // The echo reads the siren's own two channels; it never writes to what it is sent.
        const float delaySend = mix.delaySend.load (std::memory_order_relaxed);
        if (delaySend > 0.0f && tapeDelay.enabled.load (std::memory_order_relaxed))
            tapeDelay.addToInput (juce::dsp::AudioBlock<const float> (sirenBuffer).getSubBlock (0, (size_t) k), delaySend);
    }

    for (int c = dryChannels; c < outChannels; ++c)
        juce::FloatVectorOperations::clear (channel (c), k);

    if (tapeDelay.enabled.load (std::memory_order_relaxed))
        tapeDelay.process (block);

    springReverb.process (block);

    if (outputGainRamp.isSmoothing())
    {
        for (int i = 0; i < k; ++i)
        {
            const float g = outputGainRamp.getNextValue();
            for (int c = 0; c < outChannels; ++c)
                channel (c)[i] *= g;
        }
    }
    else if (const float g = outputGainRamp.getTargetValue(); g != 1.0f)
    {
        // A settled ramp yields its target for every sample: the same products, vectorised.
        for (int c = 0; c < outChannels; ++c)
            juce::FloatVectorOperations::multiply (channel (c), g, k);
    }

    limiter.process (channel (0), outChannels > 1 ? channel (1) : nullptr, k);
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
void KlaxmoorAudioProcessor::handleMidiInput (const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        // Note and controller messages carry two data bytes; anything shorter is damaged.
        if (metadata.numBytes < 3)
            continue;

        const auto* data = metadata.data;
        const int type = data[0] & 0xF0;
        const int channel = data[0] & 0x0F;
        const int d1 = data[1];
        const int d2 = data[2];

        if ((type != 0x80 && type != 0x90 && type != 0xB0) || d1 > 127 || d2 > 127)
            continue;

        if (type == 0xB0)
        {
            queueForMidiLearn ({ d1, channel, d2 });
            continue;
        }

        const bool noteOn = type == 0x90 && d2 > 0;
        queueForMidiLearn ({ 128 + d1, channel, noteOn ? d2 : 0 });
        applyNoteMap (noteOn, channel, d1, d2);
    }
}

void KlaxmoorAudioProcessor::queueForMidiLearn (const MidiLearnEvent& event) noexcept
{
    // A full queue drops the event: the audio thread never waits for the timer.
    const auto scope = midiEventFifo.write (1);

    if (scope.blockSize1 > 0)
        midiEvents[(size_t) scope.startIndex1] = event;
    else if (scope.blockSize2 > 0)
        midiEvents[(size_t) scope.startIndex2] = event;
}

void KlaxmoorAudioProcessor::applyNoteMap (bool noteOn, int channel, int note, int velocity) noexcept
{
    if (note == lowGateNote || note >= firstUpperGateNote)
    {
        auto&& held = heldGateNoteBits[(size_t) channel][(size_t) note];

        if (noteOn && ! held)
        {
            held = true;
            ++heldGateNotes;
        }
        else if (! noteOn && held)
        {
            held = false;
            --heldGateNotes;
        }

        return;
    }

    switch (note)
    {
        case wailFastNote: midiFlags[wailFastIndex] = noteOn ? 1 : 0; break;
        case wailSlowNote: midiFlags[wailSlowIndex] = noteOn ? 1 : 0; break;
        case riseNote:     midiFlags[riseIndex] = noteOn ? 1 : 0; break;
        case diveNote:     midiFlags[diveIndex] = noteOn ? 1 : 0; break;

        case crashNote:
            if (noteOn)
                springReverb.crash (juce::jlimit (0.05f, 1.0f, (float) velocity / 127.0f));
            break;

        case freezeNote:
            tapeDelay.setHold (noteOn);
            break;

        default: break;
    }
}

void KlaxmoorAudioProcessor::updateTriggers()
{
    auto& voice = sirenEngine.voice;
    const std::array<const std::atomic<float>*, 4> modifierParams { wailFastParam, wailSlowParam, riseHoldParam, diveHoldParam };
    const std::array<std::atomic<bool>*, 4> voiceInputs { &voice.wailFastIn, &voice.wailSlowIn, &voice.riseIn, &voice.diveIn };

    bool anyModifier = false;

    for (size_t k = 0; k < modifierParams.size(); ++k)
    {
        const bool on = isOn (modifierParams[k])
                     || padFlags[k].load (std::memory_order_relaxed) != 0
                     || midiFlags[k] != 0;
        voiceInputs[k]->store (on, std::memory_order_relaxed);
        anyModifier = anyModifier || on;
    }

    // Each source moves the gate only when it changes itself, so the latest change wins; the
    // modifiers open the gate on their own only while nothing else holds it. The gate parameter
    // or the gate notes closing the gate also let go of HOLD, which would otherwise show latched
    // over a silent siren.
    const bool gateOn = isOn (gateParam);
    const bool notesOn = heldGateNotes > 0;
    bool holdOn = holdLatch.load (std::memory_order_relaxed) != 0;

    if (holdOn != (lastTriggerState[holdLatchState] != 0))
        sirenEngine.setGate (holdOn);

    const auto closeWithHold = [this, &holdOn]
    {
        sirenEngine.setGate (false);

        if (holdOn)
        {
            holdLatch.store (0, std::memory_order_relaxed);
            holdOn = false;
        }
    };

    if (gateOn != (lastTriggerState[gateParamState] != 0))
    {
        if (gateOn)
            sirenEngine.setGate (true);
        else
            closeWithHold();
    }

    if (notesOn != (lastTriggerState[notesHeldState] != 0))
    {
        if (notesOn)
            sirenEngine.setGate (true);
        else
            closeWithHold();
    }

    if (anyModifier != (lastTriggerState[anyModifierState] != 0) && ! gateOn && ! notesOn && ! holdOn)
        sirenEngine.setGate (anyModifier);

    lastTriggerState[gateParamState] = gateOn ? 1 : 0;
    lastTriggerState[notesHeldState] = notesOn ? 1 : 0;
    lastTriggerState[anyModifierState] = anyModifier ? 1 : 0;
    lastTriggerState[holdLatchState] = holdOn ? 1 : 0;

    // The crash fires on the parameter's rising edge; an editor request in the same block waits
    // for the next one.
    const bool crashOn = isOn (crashParam);

    if (crashOn && lastTriggerState[crashParamState] == 0)
        springReverb.crash (1.0f);
    else if (crashRequest.exchange (0, std::memory_order_acq_rel) != 0)
        springReverb.crash (1.0f);

    lastTriggerState[crashParamState] = crashOn ? 1 : 0;

    const float outputGain = mix.outputGain.load (std::memory_order_relaxed);
    if (std::isfinite (outputGain) && outputGain != outputGainRamp.getTargetValue())
        outputGainRamp.setTargetValue (outputGain);

    const float dryTarget = mix.dryMute.load (std::memory_order_relaxed) ? 0.0f : 1.0f;
    if (dryTarget != dryGainRamp.getTargetValue())
        dryGainRamp.setTargetValue (dryTarget);
}

//==============================================================================
void KlaxmoorAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Our own back-sync notification, or a value no engine can take (hosts and restored
    // states can deliver "nan").
    if (syncingParameters.load (std::memory_order_relaxed) == std::this_thread::get_id() || ! std::isfinite (newValue))
        return;

    for (const auto& binding : bindings)
    {
        if (parameterID == binding.paramID)
        {
            binding.setter (newValue);
            paramsDirtyFlag.store (1, std::memory_order_release);
            return;
        }
    }
}

void KlaxmoorAudioProcessor::timerCallback()
{
    drainMidiLearnEvents ([this] (const MidiLearnEvent& event)
    {
        learnRegistry.handleMidiEvent (event.number, event.channel, event.value);
    });

    takeOverHostTempo();
    syncParametersToHost();
}

void KlaxmoorAudioProcessor::takeOverHostTempo()
{
    const double bpm = hostBpm.load (std::memory_order_relaxed);

    // A tapped tempo stays until the host's tempo really moves.
    if (bpm > 0.0 && std::abs (bpm - lastHostBpm) > 0.01)
    {
        tempo.bpm.store (juce::jlimit (20.0, 300.0, bpm), std::memory_order_relaxed);
        lastHostBpm = bpm;
        tempoChangedFlag.store (1, std::memory_order_release);
    }
}

void KlaxmoorAudioProcessor::syncParametersToHost()
{
    for (const auto& binding : bindings)
    {
        if (binding.param == nullptr)
            continue;

        const float value = binding.getter();
        if (! std::isfinite (value))
            continue;

        // The engine may sit outside the host range (the delay panel goes below 10 ms): the
        // host sees the clamped value and the engine keeps its own.
        const auto& range = binding.param->getNormalisableRange();
        const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));

        if (std::abs (normalised - binding.param->getValue()) > 0.004f)
        {
            syncingParameters.store (std::this_thread::get_id(), std::memory_order_relaxed);
            binding.param->setValueNotifyingHost (normalised);
            syncingParameters.store ({}, std::memory_order_relaxed);
        }
    }
}

//==============================================================================
void KlaxmoorAudioProcessor::setCurrentProgram (int index)
{
    // "INIT" (and anything below it) loads nothing; the program screen then names no program.
    // The refresh lets an open window show that.
    if (index <= 0)
    {
        sirenProgram.clear();
        uiRefreshFlag.store (1, std::memory_order_release);
        return;
    }

    const int program = juce::jmin (index, FactorySirenProgram::numPrograms);
    const auto& row = FactorySirenProgram::table()[(size_t) (program - 1)];

    row.applyTo (sirenEngine);
    sirenEngine.engine.store (1);
    sirenProgram.setFactoryProgram (program - 1);
    soundEstablished.store (true);
    uiRefreshFlag.store (1, std::memory_order_release);
}

const juce::String KlaxmoorAudioProcessor::getProgramName (int index)
{
    if (index >= 1 && index <= FactorySirenProgram::numPrograms)
        return FactorySirenProgram::table()[(size_t) (index - 1)].name;

    return "INIT";
}

//==============================================================================
void KlaxmoorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SessionState::save (*this, destData);
}

void KlaxmoorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (SessionState::restore (*this, data, sizeInBytes))
        soundEstablished.store (true);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KlaxmoorAudioProcessor();
}
