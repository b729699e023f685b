#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

/**
    One spring of the tank: a high-passed, saturated input, a chain of short all-pass stages that
    smears the signal into the dispersive chirp, a tone low-pass, a DC blocker and a delay line
    whose length wanders slowly at random, fed back from its output. A crash adds a decaying
    burst of filtered noise at the input of the chain.

    The all-pass chain itself is run by the owner (`SpringTank`), which keeps both springs'
    chain histories side by side; a spring hands it the chain's input (`chainInput`) and takes
    its output back (`takeChainOutput`).

    Everything runs on the audio thread; the owner (`SpringTank`) hands over crashes and settings.
*/
class SpringLine
{
public:
    static constexpr int maxStages = 128;
    static constexpr int maxStageLength = 24;

    SpringLine() = default;

    /** Sizes the delay line and designs the filters, then clears. Allocates. */
    void prepare (double newSampleRate, double delaySeconds, std::uint32_t seed);

    /** Silences every state (delay line, filters, crash); seeds and coefficients stay. */
    void clear() noexcept;

    /** Starts a crash burst of the given amplitude (both envelopes at full). */
    void startCrash (float amplitude) noexcept;

    /** True while a crash burst still sounds (either envelope at or above 1e-6). */
    bool crashActive() const noexcept { return crashEnvA >= crashFloor || crashEnvB >= crashFloor; }

    /**
        The all-pass chain's input for the next sample: the high-passed input saturated by
        `drive` (normalised by tanh (drive)), plus the crash and the delay line's feedback.
    */
    float chainInput (float x, float drive, float tanhOfDrive) noexcept;

    /**
        Takes the chain's output for the sample: tone low-pass, DC blocker, delay line write, then
        the wandering read, which it returns and feeds back times `feedback`.
    */
    float takeChainOutput (float u, float feedback, float toneStepValue) noexcept;

    /** The tone low-pass step for a cutoff in Hz: 1 - exp (-2π f / sr). */
    float toneStep (float cutoffHz) const noexcept { return 1.0f - std::exp (-twoPiOverRate * cutoffHz); }

    /** The next crash sample (0 while the burst is over); advances the crash noise and envelopes. */
    float nextCrashSample() noexcept;

    /** The next wandering read delay in samples; advances the wander noise once. */
    float nextDelay() noexcept;

    /** Reads the delay line `delay` samples behind the write position, interpolating linearly. */
    float readDelayed (float delay) const noexcept { return readDelayed (writeIndex, delay); }

    /** Reads the delay line `delay` samples behind `writePosition`. */
    float readDelayed (int writePosition, float delay) const noexcept;

    /**
        The longest run of samples the owner may compute in passes (all inputs first, then the
        chain, then the writes): within it the line only reads samples written before the run.
    */
    int longestRun() const noexcept;

    /** True when no crash sounds and the filter states and the feedback are below 1e-20. */
    bool statesSilent() const noexcept;

    /**
        When nothing in the spring (delay line, filter states, feedback) reaches 1e-20 any more
        and no crash sounds, sets all of it to exactly zero and returns true. The owner calls it
        only when the spring's chain histories are below 1e-20 too, and zeroes them with it: the
        spring is then silent and stays so until it is fed. Under flush-to-zero the tail would
        otherwise hover at the bottom of the float range for a long time. Zeroing the whole loop
        at once (never one state alone) cannot start a limit cycle.
    */
    bool settleIfSilent() noexcept;

    /** Advances the write position by `count` samples, as processing them would. */
    void advancePositions (int count) noexcept;

    static constexpr float crashFloor = 1.0e-6f;

    //==============================================================================
    std::vector<float> line;
    std::int32_t writeIndex = 0;
    std::int32_t lineLength = 0;

    float hpState = 0.0f, hpCoef = 0.5f;
    float toneState = 0.0f, toneCoef = 0.5f;
    float previousTone = 0.0f;
    float dcOut = 0.0f;
    float dcPole = 0.995f;

    std::uint32_t wanderSeed = 1;
    float wanderState = 0.0f, wanderCoef = 0.0001f;

    float crashB0 = 0.0f, crashB2 = 0.0f, crashA1 = 0.0f, crashA2 = 0.0f;
    float crashX1 = 0.0f, crashX2 = 0.0f, crashY1 = 0.0f, crashY2 = 0.0f;
    float crashEnvA = 0.0f, crashDecayA = 0.0f;
    float crashEnvB = 0.0f, crashDecayB = 0.0f;
    float crashAmp = 0.0f;
    std::uint32_t crashSeed = 22222;
    float noiseLowState = 0.0f, noiseLowCoef = 0.5f;
    float noiseBassState = 0.0f, noiseBassCoef = 0.5f;

    float baseDelay = 2469.0f;
    float wanderDepth = 13.0f;
    float feedbackSample = 0.0f;
    double sampleRate = 44100.0;

    /** 2π / sample rate in single precision: a corner in Hz times this is the one-pole exponent. */
    float twoPiOverRate = 0.000142475f;
};
