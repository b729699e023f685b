#pragma once

#include <juce_dsp/juce_dsp.h>
#include <atomic>
#include <cstdint>

/**
    The stereo tape echo: a four-second tape loop read at a delay that wow, flutter and an optional
    sample-and-hold wander modulate. Each repeat passes a worn head (low-pass, 80 Hz high-pass,
    optional damping) and goes back onto the tape through a ramped feedback amount (up to 1.15,
    saturated and limited). `hold` freezes the loop.

    Senders add into the input ring (`addToInput`); `process` writes the ring onto the tape through
    the band high-pass and low-pass that the three band switches set (the panel's input filter),
    consumes it, and adds the wet echo into the block in place.

    Threads: `prepare`, `reset`, `addToInput` and `process` run on the audio thread (or while audio
    is stopped). Settings may be written from any thread; `process` takes them up once per block.
    The update calls only publish plain values: the audio thread designs the biquads itself at the
    start of its next block, so a filter is never half-written or freed under it. The processor
    runs `process` with flush-to-zero on; states that fall below 1e-20 are set to exactly zero so
    tails end in true silence.

    Once the whole tape and every running filter hold exact zeros, a block with nothing in the input
    ring would add exact zeros; such a block only moves what moves on regardless (wow, flutter and
    wander phases, the wander's random draws, the delay glide, the smoothers, the write head), with
    the same arithmetic as the full loop, so what follows sounds the same as if it had been computed.
*/
class TapeDelay
{
public:
    TapeDelay();

    /** Sizes the two four-second rings for the given rate (44100 when unusable) and clears all state. */
    void prepare (const juce::dsp::ProcessSpec& setup);

    /** Clears both rings and the filters and puts the read head back on the current delay time. */
    void reset();

    /** Audio thread: adds `gain` times the block (stereo or mono) into the input ring, each side clamped to ±1. */
    void addToInput (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept;

    /** Audio thread: runs the echo for the block and adds the wet signal to its channels. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** After `delayMs` changes: converts it to whole samples, at least 1 and at most `length` - 1. */
    void updateDelaySamples() noexcept;

    /** Feedback clamped to 0..1.15, reached over a 50 ms ramp. */
    void setFeedback (float newFeedback) noexcept;

    /**
        Feedback clamped to 0..1.15, reached over `rampSec`, but only while the feedback still holds
        `expected` (give or take `tolerance`): the check and the write are one compare-and-set, so
        a level another thread writes meanwhile stands. It glides over its own ramp time, except
        where that thread stored its ramp time just before this call and its level just after this
        call wrote: then it glides over `rampSec`. Returns whether it wrote.
    */
    bool replaceFeedback (float expected, float newFeedback, float rampSec = 0.05f, float tolerance = 0.0f) noexcept;

    /**
        A held gesture throws the feedback to `thrownLevel` (SPIN's dub throw) and will glide back
        to `returnLevel` when let go. The throw stays on record until `endThrow` or `forgetThrow`,
        so that a session saved while it is held keeps the player's level, not the throw's. Record
        the throw before the feedback is pushed: a save in between then finds the old level.
    */
    void beginThrow (float thrownLevel, float returnLevel) noexcept;

    /**
        Ends the throw on record: the feedback glides back to `returnLevel` over `rampSec`, only
        over the thrown level itself (`replaceFeedback` within 1e-4), so a level set during the
        throw stands. Nothing is written when no throw is on record. Returns whether it wrote.
    */
    bool endThrow (float returnLevel, float rampSec) noexcept;

    /** Drops the throw on record, as a restored session does: its release then moves nothing. */
    void forgetThrow() noexcept;

    /** The feedback a session keeps: while a throw holds the feedback, the level it returns to. */
    float settledFeedback() const noexcept;

    /** After `hpFreq` changes: redesigns the band high-pass. */
    void updateHighPass() noexcept;

    /** After `lpFreq` changes: redesigns the band low-pass. */
    void updateBandLowPass() noexcept;

    /** After `damp` changes: redesigns the damping low-pass at `tapeLPFreq`. */
    void updateDampFilter() noexcept;

    /** After `tapeLPFreq` changes: redesigns the head low-pass and the 80 Hz high-pass. */
    void updateTapeFilters() noexcept;

    /**
        Derives `hpOn`, `hpFreq`, `lpOn` and `lpFreq` from the three band switches, then redesigns
        both band filters. Writers from several threads are serialised; never called on the audio thread.
    */
    void setBands() noexcept;

    /**
        Freezes the loop or ends a freeze, the way every writer of `hold` must: the feedback ramps
        in 50 ms into a freeze, and glides back over 2.2 s when a freeze ends.
    */
    void setHold (bool shouldHold) noexcept;

    /** The delay panel's INIT: default time, feedback, levels, bands and tape character. */
    void resetToDefaults() noexcept;

    /** Rational tanh approximation: x (x² + 27) / (9x² + 27), saturating at ±4. */
    static float tanhPade (float x) noexcept;

    /** sin(6.283185 × phase) for a phase in 0..1, within 1e-6. */
    static float sineOfPhase (double phase) noexcept;

    /** tanh(x) within 1e-6. */
    static float fastTanh (float x) noexcept;

    /** Delay in whole samples for a time in ms at a rate, within 1..ringLength - 1. */
    static int millisecondsToSamples (float ms, double rate, int ringLength) noexcept;

    // Fields ---------------------------------------------------------------------------------

    juce::AudioBuffer<float> tape;   // the tape loop: 2 × length
    juce::AudioBuffer<float> input;  // the input ring: 2 × length, consumed (cleared) by process
    juce::Random random;             // sample-and-hold values

    int writeIndex = 0;                   // ring position written by the current sample (audio thread)
    std::atomic<int> length { 1 };        // ring length: (int) (4 × sampleRate)
    std::atomic<double> sampleRate { 44100.0 };

    double wowPhase = 0.0, flutterPhase = 0.0;   // 0..1

    std::atomic<float> meter { 0.0f };           // output level for the delay panel

    std::atomic<float> wowRate { 0.5f };         // Hz, 0..3
    std::atomic<float> wowDepth { 0.4f };        // ms, 0..2
    std::atomic<float> flutterRate { 6.0f };     // Hz, 0..15
    std::atomic<float> flutterDepth { 0.08f };   // ms, 0..0.5
    std::atomic<float> saturation { 1.5f };      // feedback drive, 0..4
    std::atomic<float> tapeLPFreq { 4500.0f };   // head low-pass, 1000..20000 Hz
    std::atomic<float> delayMs { 375.0f };       // 1..2000
    std::atomic<float> feedback { 0.31f };       // 0..1.15
    std::atomic<float> feedbackRampSec { 0.05f };// ramp time of the feedback smoother

    float lastRampSec = 0.05f;                   // ramp time the feedback smoother was last given

    // The throw on record (beginThrow): the level it pushed the feedback to and the one it returns
    // to; a negative return level when none is held.
    std::atomic<float> thrownFeedback { 0.0f };
    std::atomic<float> throwReturnFeedback { -1.0f };

    std::atomic<float> mix { 1.0f };             // wet level, 0..1
    std::atomic<bool> hold { false };            // freeze the loop
    std::atomic<bool> sandHOn { false };         // sample-and-hold wander on
    std::atomic<float> sandHRate { 2.0f };       // Hz, 0.1..20
    std::atomic<float> sandHDepth { 100.0f };    // ms, 0..500
    std::atomic<float> sandHValue { 0.5f };      // last random value, 0..1
    double sandHPhase = 0.0;                     // 0..1

    std::atomic<float> damp { 0.0f };            // 0..1; above 0.01 the damping low-pass is on
    std::atomic<float> hpFreq { 280.0f };        // band high-pass, 20..8000 Hz (200 from the default bands)
    std::atomic<bool> hpOn { false };            // on from the default bands
    std::atomic<float> lpFreq { 20000.0f };      // band low-pass
    std::atomic<bool> lpOn { false };
    std::atomic<bool> bandLow { false }, bandMid { true }, bandTop { true };
    std::atomic<float> bandSplitLow { 200.0f }, bandSplitHigh { 4500.0f };
    std::atomic<bool> send1 { false }, send2 { false };   // stored and shown only
    std::atomic<bool> enabled { true };
    std::atomic<float> output { 1.0f };          // output level, 0..1

    std::atomic<int> delaySamples { 1 };         // from delayMs
    float smoothedDelay = 1.0f;                  // delay as read, gliding towards the target (audio thread)
    std::atomic<int> sandHDelaySamples { 1 };    // chosen by the last sample-and-hold step

    /** Whether silent blocks on a silent tape are skipped; off only to render a comparison. */
    bool skipWhenQuiet = true;

    /** Whether the last `process` call skipped its block as silent. */
    bool skippedLastBlock() const noexcept { return skipped; }

    // Setting ranges, also used to keep stray values out of the audio path.
    static constexpr float maxFeedback = 1.15f;
    static constexpr float minDelayMs = 1.0f, maxDelayMs = 2000.0f;
    static constexpr float minTapeLPFreq = 1000.0f, maxTapeLPFreq = 20000.0f;
    static constexpr float minFilterFreq = 20.0f, maxFilterFreq = 20000.0f;
    static constexpr float tapeHighPassFreq = 80.0f;

private:
    /** One transposed direct-form II biquad, normalised (a0 = 1). */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }

        void setCoefficients (const std::array<float, 6>& c) noexcept;
        void clearState() noexcept { s1 = s2 = 0.0f; }

        /** Zeroes states that are tiny or not finite, so a tail ends in true silence. */
        void settle() noexcept;
    };

    /** Left/right pair of one filter stage. */
    using BiquadPair = std::array<Biquad, 2>;

    /** True when the tape and every filter this block runs hold exact zeros. */
    bool loopIsSilent (bool dampOn, bool highPassOn, bool lowPassOn) const noexcept;

    /** True when the input ring holds only zeros over the `count` samples from the write head. */
    bool inputIsSilent (int count) const noexcept;

    void designFilters() noexcept;
    void resetFilters() noexcept;
    void publishDesign (std::atomic<float>& designHz, float hz) noexcept;

    BiquadPair bandHighPass, bandLowPass, dampLowPass, tapeLowPass, tapeHighPass;

    /** One filter stage's coefficients for each of four lanes (left, right, and a second pair). */
    struct LaneCoefficients
    {
        alignas (16) float b0[4], b1[4], b2[4], a1[4], a2[4];
    };

    /**
        What the block settings come to, kept from block to block and worked out again only when
        one of them (as read, bit for bit), the band switches or a filter design changed: most
        blocks then skip the sanitising, the divisions and the ordering of the lane coefficients.
        Audio thread only.
    */
    struct BlockShape
    {
        static constexpr int numRaw = 11;
        std::array<std::uint32_t, numRaw> raw {};   // the settings it was worked out from
        bool valid = false;                         // false: work it out at the next block
        bool frozen = false, highPassOn = false, lowPassOn = false;

        double wowStep = 0.0, flutterStep = 0.0, wanderStep = 0.0;
        float wetGain = 0.0f, wowMs = 0.0f, flutterMs = 0.0f, drive = 0.0f, inverseDrive = 0.0f;
        float msToSamples = 0.0f, wanderMs = 0.0f, wanderCentreMs = 0.0f;
        bool dampOn = false;

        // The head's low-pass and high-pass beside the send's band filters that are on, and the damping.
        LaneCoefficients first, second, damping;
    };

    BlockShape blockShape;

    /** The three lane filters' states in lane order. */
    struct LaneStates
    {
        alignas (16) float s1[4], s2[4];
    };

    // While the lane arrangement holds, the states stay in lanes from block to block, and the
    // stages in lanes hold stale ones: whatever reads or writes a stage's state puts them back first.
    LaneStates laneStates[3];
    bool statesInLanes = false;

    /** The send's band filters that ride in the lanes beside the head's low-pass and high-pass. */
    std::pair<BiquadPair*, BiquadPair*> sendStagesInLanes (bool highPassOn, bool lowPassOn) noexcept;

    /** Puts states kept in lanes back into the stages. */
    void statesToPairs() noexcept;

    /** Copies the stages' states into lane order. */
    void statesToLanes() noexcept;

    /** Works out `blockShape` from settings read once for this block. */
    void shapeBlock (const std::array<std::uint32_t, BlockShape::numRaw>& raw, bool frozen, bool highPassOn, bool lowPassOn) noexcept;

    // The frequency each stage was last asked for, and a serial the audio thread compares
    // against (release/acquire) to know that it has to redesign.
    std::atomic<float> designHighPassHz { 280.0f }, designBandLowPassHz { 20000.0f },
                       designDampHz { 4500.0f }, designTapeHz { 4500.0f };
    std::atomic<std::uint32_t> designSerial { 0 };
    std::uint32_t appliedDesignSerial = 0;

    /** Keeps concurrent setBands calls (panel and session reader) from interleaving. */
    juce::SpinLock bandsLock;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoother, inputGateSmoother;

    // Audio-thread copies of the sizes the rings were prepared with.
    double rate = 44100.0;
    int ringLength = 1;

    // Samples in a row written to the tape as exact zeros, up to the ring length (then the whole tape is silent).
    int silentWrites = 1;
    bool skipped = false;

    // Whether each switchable stage ran in the last block, so it starts clean when switched on.
    bool dampWasOn = false, hpWasOn = false, lpWasOn = false;
};
