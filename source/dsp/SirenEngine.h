#pragma once

#include "dsp/TransistorVoice.h"
#include <juce_dsp/juce_dsp.h>
#include <atomic>

/**
    The siren voice of the instrument: the stored siren settings, the gate, a linear amplitude
    envelope with a decay time, and the engine-one voice, rendered in chunks of at most 256
    samples, shaped by the envelope, the volume and a soft clip, and added to every channel.

    Only `volume` and `decay` of the engine's own settings reach the sound; the rest are stored
    with the session, the slots and the preset files.
*/
class SirenEngine
{
public:
    SirenEngine() = default;

    /** Sets the sample rate and prepares the voice. */
    void prepare (double newSampleRate);

    /** Silences the envelope and asks the voice to restart its sweep. */
    void reset();

    /** Opens or closes the gate; safe from any thread. */
    void setGate (bool on) noexcept { gate.store (on); }

    /**
        Asks the audio thread to drop the envelope to 0 at the start of its next block, so a new
        press attacks from silence. Safe from any thread: the envelope itself is written only by
        `process` (and by `reset` while audio is stopped).
    */
    void requestEnvelopeReset() noexcept { envResetRequest.store (true, std::memory_order_release); }

    /** Renders one block and adds it into every channel of `block`. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Renders one block into every channel of `block` in place of what it held: the same
        samples `process` adds into a cleared block, without clearing it first. */
    void render (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Leaves samples within ±0.95 unchanged and bends larger ones smoothly towards ±1. */
    static float softClip (float y) noexcept;

    static constexpr int chunkSize = 256;

    // Constructor values of the two settings that reach the sound; a value that is not finite
    // falls back to its own.
    static constexpr float defaultVolume = 0.7f;
    static constexpr float defaultDecay = 0.3f;

    double sampleRate = 44100.0;
    std::atomic<float> env { 0.0f };
    std::atomic<bool> gate { false };
    std::atomic<bool> dubFxOn { false };
    std::atomic<int> waveform { 3 };
    std::atomic<int> modDestFlags { 1 };
    std::atomic<int> mode { 2 };
    std::atomic<float> pitch { 280.0f };
    std::atomic<float> volume { defaultVolume };
    std::atomic<float> modRate { 0.5f };
    std::atomic<float> modDepth { 24.0f };
    std::atomic<float> tone { 0.5f };
    std::atomic<float> porta { 0.08f };
    std::atomic<float> tremRate { 0.0f };
    std::atomic<float> tremDepth { 0.0f };
    std::atomic<float> decay { defaultDecay };
    std::atomic<bool> subOn { false };
    std::atomic<int> lfoWave { 0 };
    std::atomic<bool> lfo2On { true };
    std::atomic<float> lfo2Rate { 5.0f };
    std::atomic<float> lfo2Depth { 0.0f };
    std::atomic<bool> lfoRetrig { true };
    std::atomic<float> lfoStartPh { 0.0f };
    std::atomic<bool> bendHold { false };
    std::atomic<int> engine { 1 };

    TransistorVoice voice;

    std::atomic<bool> envResetRequest { false }; // consumed by process

    bool prevGate = false;
    std::atomic<float> currentFreq { 280.0f };
    std::atomic<float> level { 1.0f };

private:
    template <bool replacing>
    void run (const juce::dsp::AudioBlock<float>& block) noexcept;
};
