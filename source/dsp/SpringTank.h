#pragma once

#include "dsp/SpringLine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <cstdint>

/**
    The sound-producing core of the spring reverb: a mono input drives two springs that share
    their controls but differ in delay and wander seed, and a fixed output stage darkens, warms
    and softly saturates each of them into one stereo channel.

    Controls (`dwell`, `dispersionAmount`, `tankDecay`, `tankDamping`, `spread`, `crashScale`)
    may be written from any thread; the audio thread reads them once per block and glides to
    them over 20 ms. `spread` takes effect at the next `prepare`.
*/
class SpringTank
{
public:
    SpringTank() = default;

    /** Sizes and designs both springs for the rate (44.1 kHz if unusable). Allocates. */
    void prepare (double newSampleRate);

    /** Silences both springs and the output stage. */
    void reset() noexcept;

    /** Renders `count` samples from the mono input into the two outputs. Audio thread. */
    void process (const float* input, float* outLeft, float* outRight, int count) noexcept;

    /**
        The same rendering one sample at a time, stage by stage: the plain form that `process` must
        match, used where the block form cannot run.
    */
    void processBySample (const float* input, float* outLeft, float* outRight, int count) noexcept;

    /** Starts a crash of the given amplitude in both springs. Audio thread. */
    void startCrash (float amplitude) noexcept;

    /** True while both springs and the output stage are exactly silent (see `process`). */
    bool isQuiet() const noexcept { return quiet; }

    /**
        While quiet and no crash sounds, takes `count` samples of silent input without computing
        them (the outputs would be exact zeros) and returns true; otherwise does nothing.
    */
    bool skipSilence (int count) noexcept;

    //==============================================================================
    SpringLine left, right;

    float leftToneState = 0.0f, leftToneCoef = 0.5f;
    float rightToneState = 0.0f, rightToneCoef = 0.5f;
    float leftBassState = 0.0f, leftBassCoef = 0.5f;
    float rightBassState = 0.0f, rightBassCoef = 0.5f;

    double sampleRate = 44100.0;
    bool prepared = false;
    std::int32_t requestedStages = 64;
    std::int32_t stages = 64;
    std::int32_t stageLength = 5;
    double stageSpacingHz = 2800.0;

    std::atomic<double> spread { 0.03 };
    std::atomic<float> dwell { 0.25f };
    std::atomic<float> dispersionAmount { 0.62f };
    std::atomic<float> tankDecay { 0.55f };
    std::atomic<float> tankDamping { 0.35f };
    std::atomic<float> crashScale { 1.0f };

    /** Whether silent blocks are skipped while quiet; off only to render a comparison. */
    bool skipWhenQuiet = true;

    /**
        Whether the dispersion chains may use 256-bit AVX registers (both springs in one) when the
        processor has them; off only to check the SSE form. Both give the same numbers.
    */
    bool allowWideVectors = true;

    juce::SmoothedValue<float> dwellSmoother { 0.25f };
    juce::SmoothedValue<float> decaySmoother { 0.55f };
    juce::SmoothedValue<float> dampingSmoother { 0.35f };
    juce::SmoothedValue<float> dispersionSmoother { 0.62f };

    /** The longest run the block form computes at once. */
    static constexpr int maxRun = 256;

    /** Floats in one row of chain history: per four columns, the left spring's four then the right's. */
    static constexpr int chainRowFloats = 8 * (SpringLine::maxStageLength / 4);

    /** Where column `column` of spring `lane` (0 left, 1 right) sits in a row of chain history. */
    static constexpr int chainColumn (int column, int lane) noexcept { return 8 * (column / 4) + 4 * lane + column % 4; }

    static constexpr std::uint32_t leftSeed = 0x9e3779b9u;
    static constexpr std::uint32_t rightSeed = 0x85ebca6bu;
    static constexpr double nominalDelaySeconds = 0.056;

private:
    /** Per-sample controls; the costly derived values are recomputed only when their input moved. */
    struct Controls
    {
        float dwell = -1.0f, drive = 1.0f, tanhOfDrive = 1.0f;
        float decay = -1.0f, feedback = 0.55f;
        float damping = -1.0f, toneStep = 0.5f;
        float dispersion = -1.0f, allpassCoef = 0.22f;
    };

    /** Advances the four smoothers by one sample and updates `controls`. */
    void advanceControls() noexcept;

    Controls controls;

    /** Renders one run of at most `runLimit` samples in the block form. */
    void processRun (const float* input, float* outLeft, float* outRight, int count) noexcept;

    /** Runs both springs' dispersion chains from `chainInPairs` into `chainOutPairs`. */
    void runChains (int count, bool constantCoef) noexcept;

    /** Longest run for the block form, from the springs' delays; 0 when it cannot be used. */
    int runLimit = 0;

    /**
        Both springs' dispersion chains: `stages` all-pass stages of `stageLength` samples each.
        Row s holds the input history of stage s, which is the output history of stage s - 1, so
        each is kept once; the springs sit side by side, so that one 256-bit register holds four
        columns of both (see `chainColumn`).
    */
    alignas (32) float chainHistory[(SpringLine::maxStages + 1) * chainRowFloats] {};

    /** The column of the chains' next sample; both springs step in lockstep. */
    std::int32_t chainIndex = 0;

    /** Silences both chains. */
    void clearChains() noexcept;

    /** Runs one sample through one spring's chain (lane 0 left, 1 right) at `chainIndex`. */
    float chainSample (int lane, float u, float coef) noexcept;

    /** Settles one spring (lane 0 left, 1 right) with its chain when all of it is below 1e-20. */
    bool settleSpring (int lane) noexcept;

    /** The processor has AVX (checked in prepare). */
    bool wideVectorsAvailable = false;

    /**
        Set when both springs settled to exact silence. Silent input then only advances what runs
        on regardless (smoothers, delay wander, positions), so the output after the silence is
        the same as if every sample had been computed.
    */
    bool quiet = false;

    /** Takes a block through `skipSilence` when its input is silent; true when it did. */
    bool skipSilentInput (const float* input, float* outLeft, float* outRight, int count) noexcept;

    /** Skips `count` samples of silent input while quiet. */
    void advanceSilent (int count) noexcept;

    // Scratch for one run. Per-spring values are kept in pairs (left, right) per sample so that
    // both springs' recursions run side by side in the lanes of one SSE register; the chains'
    // rows are paired as their histories are.
    static constexpr int chainCapacity = 4 * (maxRun + 2 * SpringLine::maxStageLength);
    alignas (32) float chainRows[2 * chainCapacity] {};
    alignas (16) float coefRows[chainCapacity] {};
    alignas (16) float runInput[maxRun] {};
    alignas (16) float runDrive[maxRun] {}, runTanhOfDrive[maxRun] {}, runFeedback[maxRun] {};
    alignas (16) float runToneStep[maxRun] {}, runAllpassCoef[maxRun] {};
    alignas (16) float chainInPairs[2 * maxRun] {};
    alignas (16) float chainOutPairs[2 * maxRun] {};
    alignas (16) float lineOutPairs[2 * maxRun] {};
    alignas (16) float readDelayPairs[2 * maxRun] {}; // how far behind its write each sample reads the lines
    alignas (16) float outputPairs[2 * maxRun] {};

    /** How many leading run values hold the settled controls (0 after gliding ones). */
    int steadyRun = 0;

    /** The run's per-sample controls; returns true when the dispersion stays constant. */
    bool fillRunControls (const float* input, int count) noexcept;

    /** The springs' high-passed inputs and their delay lines' outputs (both recursions in SSE lanes). */
    void readRun (int count) noexcept;

    /** Saturates the inputs and adds crash and feedback: the chains' inputs. */
    void feedRun (int count) noexcept;

    /** Tone filters, DC blockers and line writes, with the output stage's filters beside them. */
    void writeRun (int count) noexcept;

    /** The output stage's saturation into the two outputs. */
    void emitRun (float* outLeft, float* outRight, int count) noexcept;

    /**
        Sets the one-pole states outside the feedback loops to exactly zero once they fall below
        1e-20: under flush-to-zero they would otherwise stall just above the smallest normal number.
    */
    void settleTinyStates() noexcept;

    /** Gives the smoothers the controls as targets; a damaged control keeps the old target. */
    void retargetSmoothers() noexcept;

    /** The tank's output stage for one channel. */
    static float outputStage (float y, float& tone, float toneCoef, float& bass, float bassCoef) noexcept;
};
