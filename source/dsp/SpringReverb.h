#pragma once

#include "dsp/SpringTank.h"

#include <juce_dsp/juce_dsp.h>
#include <atomic>

/**
    The stereo spring reverb. The processor writes the block's send into `sendBuffer` and raises
    `sendFilled` (release); `process` consumes it (acquire), filters it with the three-band input
    switch, runs it through the tank, sets the stereo width, applies the ramped wet level and the
    optional resonant output filter, and adds the wet signal into the block in place.

    Settings are atomics that panels, presets, the session reader and host parameters write from
    their own threads; the audio thread reads them once per block and alone retargets its
    smoothers and designs its filters.
*/
class SpringReverb
{
public:
    /** Applies its own settings to the tank and the input filter, as any later setter call would. */
    SpringReverb();

    /** Sizes every buffer for the given maximum block size and prepares the tank. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Silences the tank, drops a crash that has not started yet and lets the wet gain jump to `wetLevel`. */
    void reset();

    /** Audio thread: adds the wet signal into `block` (stereo, or the mid signal when mono). */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /**
        Strikes the tank, strength 0..1. Safe from any thread: the strike is handed over whole and
        starts at the beginning of the next block.
    */
    void crash (float strength) noexcept;

    /** Decay 0..1; drives the tank's feedback. Bound to "spDecay". */
    void setRoomSize (float x) noexcept;

    /** As setRoomSize, but only while `roomSize` holds `expected`, checked and written in one compare-and-set. */
    bool replaceRoomSize (float expected, float x) noexcept;

    /** Damping 0..1; the tank's brightness is 1 - damping. */
    void setDamping (float x) noexcept;

    /** Stereo width; above 1 widens. The springs' delay spread follows at the next prepare. */
    void setWidth (float x) noexcept;

    /** Spring dispersion ("boing"), 0..0.9. */
    void setDispersion (float x) noexcept;

    /** Derives the input filter from the three band switches; call after writing a switch. */
    void setBands() noexcept;

    /** Biquad in transposed direct form II whose coefficients are rewritten in place. */
    struct OutputFilter
    {
        void setCoefficients (const std::array<float, 6>& c) noexcept;
        void resetState() noexcept { s1 = s2 = 0.0f; }
        float processSample (float x) noexcept;
        void settleTinyState() noexcept;

        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    //==============================================================================
    SpringTank tank;
    juce::AudioBuffer<float> work;
    std::atomic<float> dispersion { 0.62f };
    juce::AudioBuffer<float> wet;
    std::atomic<float> meter { 0.0f };
    double sampleRate = 44100.0;
    std::atomic<float> roomSize { 0.92f };
    std::atomic<float> damping { 0.18f };
    std::atomic<float> wetLevel { 0.8f };
    juce::SmoothedValue<float> wetGain { 0.8f };
    std::atomic<float> width { 1.0f };
    std::atomic<bool> enabled { true };
    std::atomic<bool> send1 { false }, send2 { false };

    juce::AudioBuffer<float> sendBuffer;
    std::atomic<bool> sendFilled { false };

    OutputFilter outFilterLeft, outFilterRight;
    std::atomic<float> outFiltCutoff { 20000.0f };
    std::atomic<float> outFiltResonance { 0.707f };
    float cutoffNow = 20000.0f, qNow = 0.707f;
    double filterSampleRate = 44100.0;
    std::atomic<bool> outFiltEnabled { false };
    std::atomic<bool> outFiltHighPass { false };
    std::atomic<bool> outFiltSnap { false };
    std::atomic<bool> outFiltReset { false };
    std::atomic<bool> outFiltStepped { false };
    std::atomic<float> outFiltCutoffTarget { 20000.0f };
    std::atomic<float> outFiltResonanceTarget { 0.707f };

    std::atomic<bool> bandLow { false }, bandMid { true }, bandTop { true };
    std::atomic<bool> hpOn { true };
    std::atomic<bool> lpOn { false };
    std::atomic<float> hpFreq { 200.0f };
    std::atomic<float> lpFreq { 4000.0f };
    std::atomic<bool> inputMuted { false };
    float hpState = 0.0f, lpState = 0.0f;

    static constexpr float lowBandHz = 200.0f;
    static constexpr float highBandHz = 4000.0f;
    static constexpr float minCutoff = 38.0f, maxCutoff = 20000.0f;
    static constexpr float minResonance = 0.1f, maxResonance = 10.0f;
    static constexpr int filterChunk = 16;

private:
    void filterInput (int offset, int count, bool filled) noexcept;
    void applyWidthAndLevel (int count, bool stereo) noexcept;
    void applyOutputFilter (int count, bool stereo) noexcept;
    float addToBus (const juce::dsp::AudioBlock<float>& block, int offset, int count) const noexcept;
    void designOutputFilter() noexcept;
    void glideOutputFilter (bool stepped, float cutoffTarget, float qTarget) noexcept;
    bool skipSilence (int count, bool filterOn) noexcept;
    void consumeSend() noexcept;

    /** A crash strength waiting for the next block; negative when none is pending. */
    std::atomic<float> pendingCrash { -1.0f };

    /** Keeps concurrent setBands calls (panel and session reader) from interleaving. */
    juce::SpinLock bandsLock;

    int preparedBlock = 0;

    // The design last computed, so an unchanged filter is not designed again.
    float designedCutoff = -1.0f, designedQ = -1.0f;
    bool designedHighPass = false;
};
