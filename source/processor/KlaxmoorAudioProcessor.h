#pragma once

#include "dsp/MasterLimiter.h"
#include "dsp/SirenEngine.h"
#include "dsp/SpringReverb.h"
#include "dsp/TapeDelay.h"
#include "processor/MidiLearnEvent.h"
#include "processor/MixState.h"
#include "processor/TempoState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <cstdint>

/**
    The plug-in processor: owns every engine, the parameter tree and the shared records the user
    interface reads and writes, and runs the audio path block by block.

    Everything the editor and panels touch is a public member; values that cross threads are
    single atomic fields and change flags are consumed by exchanging them back to 0.
*/
class KlaxmoorAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               private juce::Timer
{
public:
    KlaxmoorAudioProcessor();
    ~KlaxmoorAudioProcessor() override;

    const juce::String getName() const override { return "Veltrane Siren"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Change flags for the editor's timer: raised with release, consumed by exchange with acquire.
    std::atomic<std::uint8_t> uiRefreshFlag { 0 };
    std::atomic<std::uint8_t> paramsDirtyFlag { 0 };
    std::atomic<std::uint8_t> tempoChangedFlag { 0 };
    std::atomic<float> uiScale { 1.0f };
    std::atomic<std::uint8_t> midiActivityFlag { 0 };

    SirenEngine sirenEngine;
    TapeDelay tapeDelay;
    SpringReverb springReverb;
    MasterLimiter limiter;
    MixState mix;
    TempoState tempo;

    // Written by the editor while a pad or key is held: wail fast, wail slow, rise, dive.
    std::array<std::atomic<std::uint8_t>, 4> padFlags {};
    std::atomic<std::uint8_t> crashRequest { 0 };

    /** Sub-block length in samples; 0 until prepared. */
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

private:
    void timerCallback() override;
    void handleMidiInput (const juce::MidiBuffer& midi);
    void updateTriggers();
    void renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void publishPeaks (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    juce::AudioBuffer<float> sirenBuffer, delaySendBuffer;
    int maxBlockSize = 0;
    juce::LinearSmoothedValue<float> outputGainRamp, dryGainRamp;

    juce::AbstractFifo midiEventFifo { 256 };
    std::array<MidiLearnEvent, 256> midiEvents {};

    std::atomic<float>* gateParam = nullptr;
    std::atomic<float>* wailFastParam = nullptr;
    std::atomic<float>* wailSlowParam = nullptr;
    std::atomic<float>* riseHoldParam = nullptr;
    std::atomic<float>* diveHoldParam = nullptr;
    std::atomic<float>* crashParam = nullptr;

    std::atomic<double> hostBpm { 0.0 };
    double lastHostBpm = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlaxmoorAudioProcessor)
};
