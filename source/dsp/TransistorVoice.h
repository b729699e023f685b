#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <limits>

/**
    The voice of siren engine one (VX1): a model of a transistor dub siren.

    A low-frequency sweep (square, charge-and-fall, or both) bends the pitch of a band-limited
    pulse oscillator; held wail inputs swell the pitch up, rise and dive bend it an octave; the
    pulse is overdriven, split into an edge and a body, darkened by a tone low-pass and gated by a
    short amplitude envelope. Internals run in double precision.

    Settings and held inputs are written from other threads by single atomic stores; `render`
    takes them up once per call, so a change never lands in the middle of a call.
*/
class TransistorVoice
{
public:
    TransistorVoice() = default;

    /** Sets the sample rate (44100 when not positive), the smoother ramps and clears the state. */
    void prepare (double sampleRate);

    /** Adds `count` samples of the voice into `out`. Does nothing without a rate, buffer or samples. */
    void render (float* out, int count);

    /** Two-sample band-limited step correction. */
    static double polyBlep (double t, double dt) noexcept;

    // Constructor values of the settings; one that is not finite falls back to its own.
    static constexpr float defaultPitch = 250.0f, defaultDepth = 17.5f, defaultRate = 1.23f;
    static constexpr float defaultCharge = 100.0f, defaultFall = 440.0f, defaultPulseWidth = 0.5f;
    static constexpr float defaultTone = 4000.0f, defaultDrive = 0.5f;
    static constexpr float defaultOutputLevel = 0.8f, defaultWailRange = 24.0f;

    // Settings (written by panels, host parameters, programs, slots and the session).
    std::atomic<float> pitch { defaultPitch };           // Hz
    std::atomic<float> depth { defaultDepth };           // semitones of sweep
    std::atomic<float> rate { defaultRate };             // sweep rate, Hz
    std::atomic<float> charge { defaultCharge };         // charge time constant, ms
    std::atomic<float> fall { defaultFall };             // fall time, ms
    std::atomic<float> pulseWidth { defaultPulseWidth }; // 0..1
    std::atomic<float> tone { defaultTone };             // Hz
    std::atomic<float> drive { defaultDrive };           // 0..8
    std::atomic<float> outputLevel { defaultOutputLevel };
    std::atomic<float> wailRange { defaultWailRange };   // semitones
    std::atomic<int> route { 2 };                        // 0 OFF, 1 SQ, 2 TRI, 3 BOTH

    // Held inputs (written once per block by the processor's trigger logic).
    std::atomic<bool> wailFastIn { false };
    std::atomic<bool> wailSlowIn { false };
    std::atomic<bool> riseIn { false };
    std::atomic<bool> diveIn { false };

    std::atomic<bool> sounding { false };       // gate open or engine envelope audible
    std::atomic<bool> restartRequest { false }; // consumed by render

    /** Whether calls with every setting at rest take the loops specialised for them; off only to
        render a comparison through the general loop. */
    bool specialised = true;

    /** Oscillator frequency at the end of the last render, for the siren display. */
    std::atomic<float> lastFrequency { 250.0f };

    // The engine-one knob ranges. Targets outside them (or non-finite) are clamped to them, so no
    // session, preset or automation value can make the voice diverge. Drive goes down to 0 so the
    // constructor's 0.5 stays valid.
    static constexpr float minPitch = 40.0f, maxPitch = 2200.0f;
    static constexpr float minDepth = 0.0f, maxDepth = 44.0f;
    static constexpr float minRate = 0.03f, maxRate = 30.0f;
    static constexpr float minCharge = 5.0f, maxCharge = 12000.0f;
    static constexpr float minFall = 5.0f, maxFall = 12000.0f;
    static constexpr float minPulseWidth = 0.08f, maxPulseWidth = 0.97f;
    static constexpr float minTone = 500.0f, maxTone = 8000.0f;
    static constexpr float minDrive = 0.0f, maxDrive = 8.0f;

private:
    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    enum SmootherIndex { pitchIndex, depthIndex, rateIndex, pulseWidthIndex,
                         outputLevelIndex, driveIndex, wailRangeIndex, toneIndex, numSmoothers };

    /** The smoothed settings as the voice may use them, in smoother order. */
    std::array<double, numSmoothers> settingTargets() const noexcept;

    std::array<Smoother, numSmoothers> smoothers;

    /** Steps that depend on the sample rate alone, for the rate they were worked out at. */
    struct RateSteps
    {
        double rate = 0.0;
        double fastSwell = 0.0, slowSwell = 0.0, squareSmooth = 0.0, gateStep = 0.0, bendStep = 0.0;
        double fastRelease = 0.0, slowRelease = 0.0, outStep = 0.0;
    };

    /** Terms derived from one input each, kept from call to call and recomputed when it moves. */
    struct DerivedTerms
    {
        static constexpr double unset = std::numeric_limits<double>::quiet_NaN();
        double depth = unset, depthRatio = 0.0, wailRange = unset, wailRatio = 0.0;
        double tone = unset, toneStep = 0.0, drive = unset, driveHigh = 0.0, driveLow = 0.0;
        double chargeMs = unset, chargeStep = 0.0;
    };

    RateSteps rateSteps;
    DerivedTerms derived;

    double sampleRate = 44100.0;
    double lfoPhase = 0.0, oscPhase = 0.0;
    double chargeEnv = 0.0, squareEnv = 0.0, wailEnv = 0.0;
    double amp = 0.0, gateSmooth = 1.0, bend = 0.0;
    bool relaxHigh = false;
    double toneState = 0.0, outState = 0.0, hpPrevIn = 0.0, hpState = 0.0, lowState = 0.0;
    double lowCoef = 0.0, ampCoef = 0.0, hpCoef = 0.999;
    bool lastWailFast = true;
    double frequency = 250.0;
    bool prevAnyIn = false;
};
