#pragma once

#include "dsp/MasterLimiter.h"
#include "dsp/SirenEngine.h"
#include "dsp/SpringReverb.h"
#include "dsp/TapeDelay.h"
#include "processor/MidiLearnEvent.h"
#include "processor/MidiLearnRegistry.h"
#include "processor/MixState.h"
#include "processor/ParameterBinding.h"
#include "processor/SirenProgramRecord.h"
#include "processor/SlotBank.h"
#include "processor/TempoState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <thread>
#include <vector>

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

    /** Program 0 is "INIT", which loads nothing; programs 1..27 are the factory siren programs. */
    int getNumPrograms() override { return 28; }

    /** The factory program the siren's program screen names (1..27), else 0. */
    int getCurrentProgram() override { return sirenProgram.hostProgram(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** The session document in the framework's XML state container; any thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores a session; refused or unreadable data changes nothing. Any thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /**
        The 50 ms duties, in order: drain the MIDI-learn queue, take the host tempo over, push
        engine values that moved back to the host parameters. Message thread.
    */
    void timerCallback() override;

    /**
        Message thread (the queue's only consumer): hands every event queued by the audio thread,
        oldest first, to `handler` and frees their slots.
    */
    template <typename Handler>
    void drainMidiLearnEvents (Handler&& handler)
    {
        const auto scope = midiEventFifo.read (midiEventFifo.getNumReady());

        for (int i = scope.startIndex1; i < scope.startIndex1 + scope.blockSize1; ++i)
            handler (midiEvents[(size_t) i]);

        for (int i = scope.startIndex2; i < scope.startIndex2 + scope.blockSize2; ++i)
            handler (midiEvents[(size_t) i]);
    }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Change flags for the editor's timer: raised with release, consumed by exchange with acquire.
    std::atomic<std::uint8_t> uiRefreshFlag { 0 };
    std::atomic<std::uint8_t> paramsDirtyFlag { 0 };
    std::atomic<std::uint8_t> tempoChangedFlag { 0 };
    std::atomic<float> uiScale { 1.0f };
    std::atomic<std::uint8_t> midiActivityFlag { 0 };

    /**
        Raised once a sound was set on purpose: a restored session, a host program that loads a
        siren, or the first editor. Until then an opening editor may write its defaults; after it,
        editors only show the engines. Never stored in the session.
    */
    std::atomic<bool> soundEstablished { false };

    /** The four siren slots the editor fills and recalls; carried through the session. */
    SlotBank slotBank;

    SirenEngine sirenEngine;
    TapeDelay tapeDelay;
    SpringReverb springReverb;
    MasterLimiter limiter;
    MixState mix;
    TempoState tempo;

    /** Every control MIDI can drive and the learned bindings; fed by the timer. */
    MidiLearnRegistry learnRegistry;

    // Written by the editor while a pad or key is held: wail fast, wail slow, rise, dive.
    std::array<std::atomic<std::uint8_t>, 4> padFlags {};
    std::atomic<std::uint8_t> crashRequest { 0 };

    /**
        HOLD: a gate source of its own beside the gate parameter and the gate notes, so a latched
        siren outlives a wail, rise or dive and the window itself. The editor latches and releases
        it; the trigger logic clears it when the gate parameter or the last gate note closes the
        gate (the latest change wins), and the window then shows HOLD dark.
    */
    std::atomic<std::uint8_t> holdLatch { 0 };

    /**
        The siren program last applied and the name its screen shows, whoever applied it (the
        window, the host or a session); the host's current program follows it.
    */
    SirenProgramRecord sirenProgram;

    /** Sub-block length in samples; 0 until prepared. */
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** The eleven host parameter bindings, in host order. */
    const std::vector<ParameterBinding>& getBindings() const noexcept { return bindings; }

private:
    void handleMidiInput (const juce::MidiBuffer& midi);
    void queueForMidiLearn (const MidiLearnEvent& event) noexcept;
    void applyNoteMap (bool noteOn, int channel, int note, int velocity) noexcept;
    void updateTriggers();
    void takeOverHostTempo();
    void syncParametersToHost();
    void renderSubBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void publishPeaks (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    juce::AudioBuffer<float> sirenBuffer;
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

    // Trigger state, audio thread only. Gate notes are tracked per channel and note so that a
    // repeated note-on or a stray note-off cannot leave the count, and with it the gate, wrong.
    enum TriggerIndex { wailFastIndex, wailSlowIndex, riseIndex, diveIndex };
    enum TriggerStateIndex { gateParamState, notesHeldState, anyModifierState, crashParamState, holdLatchState };
    std::array<std::uint8_t, 4> midiFlags {};
    std::array<std::bitset<128>, 16> heldGateNoteBits {};
    int heldGateNotes = 0;
    std::array<std::uint8_t, 5> lastTriggerState {};

    std::vector<ParameterBinding> bindings;

    // The thread whose back-sync is notifying the host (none otherwise). The notification calls
    // parameterChanged synchronously on that thread; only that echo is ignored, never a genuine
    // host change arriving on another thread meanwhile.
    std::atomic<std::thread::id> syncingParameters {};

    std::atomic<double> hostBpm { 0.0 };
    double lastHostBpm = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlaxmoorAudioProcessor)
};
