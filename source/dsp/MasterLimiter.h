#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <vector>

/**
    Look-ahead peak limiter at the end of the audio path. The signal is delayed by `lookahead`
    samples (the processor reports that delay as the plug-in's latency); for every incoming sample
    the gain that holds it under the ceiling is found, the minimum over the look-ahead window falls
    at once and recovers exponentially, and a moving average over the attack time smooths it before
    it is applied to the delayed signal.

    Settings may be written from any thread and are taken up once per block. Non-finite input
    samples are replaced with silence before the delay line, and the gain applied to each sample
    leaving the line never exceeds the gain that sample itself needs, so the output stays under the
    ceiling for any input.

    At rest (silent line, silent input, the gain settled and the queue holding only the newest
    sample's unity gain) a block only passes through the delay line; such a block moves the line,
    the counters and the gain history on without the per-sample gain computation, leaving every
    state exactly where the computation would.
*/
class MasterLimiter
{
public:
    MasterLimiter() = default;

    /** Stores the rate, sizes the buffers for a look-ahead of L samples, resets, and derives the
        release coefficient. Not on the audio thread while it processes. */
    void prepare (double newSampleRate, int lookaheadSamples);

    /** Empties the delay lines and the gain history: the next sample starts from unity gain. */
    void reset();

    /** Limits `count` samples in place; `right` may be null for a mono bus. */
    void process (float* left, float* right, int count) noexcept;

    /** The look-ahead used at a sample rate: max(8, ceil(0.003 * rate)). */
    static int lookaheadForSampleRate (double rate) noexcept;

    /** Per-sample recovery coefficient for a release time (single precision): exp(-1 / (ms * rate / 1000)). */
    static float releaseCoefficientFor (float releaseMilliseconds, double rate) noexcept;

    std::atomic<float> ceiling { 0.977f };     // linear peak ceiling (about -0.2 dBFS)
    std::atomic<bool> enabled { true };        // gain reduction on
    std::atomic<float> attackMs { 0.5f };      // moving-average length, 0.1..50 ms
    std::atomic<float> releaseMs { 100.0f };   // 10..1000 ms
    std::atomic<float> releaseCoef { 0.999f }; // per-sample recovery coefficient
    std::atomic<double> sampleRate { 44100.0 };

    int lookahead = 0;           // L: delay and window length in samples
    int writeIndex = 0;          // position in the delay lines and the gain history
    int window = 1;              // moving-average length in samples
    double windowSum = 1.0;      // running sum of the last `window` smoothed gains
    float smoothedGain = 1.0f;   // after instant attack and exponential release
    int dequeHead = 0;           // front of the window-minimum queue
    int dequeCount = 0;          // entries in the queue
    std::int64_t sampleCounter = 0;

    std::vector<float> delayLeft, delayRight;   // L samples each
    std::vector<float> gainHistory;             // L smoothed gains
    std::vector<float> dequeGains;              // L + 1 required gains of the minimum queue
    std::vector<std::int64_t> dequeTimes;       // L + 1 sample numbers of the queued gains

    /** Whether blocks at rest skip the gain computation; off only to render a comparison. */
    bool skipWhenQuiet = true;

    /** Whether the last `process` call only passed its block through the delay line. */
    bool skippedLastBlock() const noexcept { return skipped; }

    static constexpr float defaultCeiling = 0.977f;
    static constexpr float fallbackCeiling = 0.98f;
    static constexpr float minCeiling = 0.01f, maxCeiling = 1.0f;
    static constexpr float minAttackMs = 0.1f, maxAttackMs = 50.0f;
    static constexpr float minReleaseMs = 10.0f, maxReleaseMs = 1000.0f;

private:
    /** True when the block can only pass through the delay line (see the class comment). */
    bool atRest (const float* left, const float* right, int count, float coef) const noexcept;

    /** Passes a block at rest through the delay line and moves the counters and history on. */
    void passThrough (float* left, float* right, int count) noexcept;

    // Inputs in a row that were exact zeros (up to L: then both lines hold only zeros), and
    // smoothed gains in a row equal to `smoothedGain` (up to L: then the history holds only it).
    int silentInputs = 0;
    int steadyGains = 0;

    // The attack time and rate the window length was last rounded for, and that length.
    float roundedAttack = -1.0f;
    double roundedRate = -1.0;
    long roundedWindow = 1;

    // A mono block leaves the right line as it was, so after a switch to stereo it is not known silent.
    bool lastBlockMono = false;
    bool skipped = false;
};
