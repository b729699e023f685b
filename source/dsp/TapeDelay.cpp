#include "dsp/TapeDelay.h"
#include "dsp/SilentSamples.h"
#include <algorithm>
#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define VELTRANE_TAPE_LANES 1
#else
 #define VELTRANE_TAPE_LANES 0
#endif

namespace
{
    /** A setting as the echo may use it: non-finite falls back to the default, then the range. */
    float setting (const std::atomic<float>& field, float fallback, float lo, float hi) noexcept
    {
        const float v = field.load (std::memory_order_relaxed);
        return juce::jlimit (lo, hi, std::isfinite (v) ? v : fallback);
    }

    /** Clamp to ±1 for the input ring; NaN becomes silence. */
    float sendSample (float x) noexcept
    {
        return x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f);
    }

   #if ! VELTRANE_TAPE_LANES
    /** Clamp to ±1.5 for the tape; tiny or NaN values become exactly zero, so the loop can fall silent. */
    float tapeSample (float x) noexcept
    {
        if (! (std::abs (x) >= 1.0e-20f))
            return 0.0f;

        return x > 1.5f ? 1.5f : (x < -1.5f ? -1.5f : x);
    }
   #endif

    /** Frozen loop: gentle knee above 0.75 instead of saturation and limiting. */
    float holdKnee (float x) noexcept
    {
        const float magnitude = std::abs (x);
        if (magnitude <= 0.75f)
            return x;

        const float bent = 0.75f + 0.2f * TapeDelay::tanhPade ((magnitude - 0.75f) / 0.2f);
        return x < 0.0f ? -bent : bent;
    }

    /** Wet output soft limit above ±1.2; tops out just above ±1.35. */
    float softLimit (float y) noexcept
    {
        if (y > 1.2f)
            return 1.2f + 0.15f * TapeDelay::tanhPade ((y - 1.2f) * 3.0f);

        if (y < -1.2f)
            return -1.2f + 0.15f * TapeDelay::tanhPade ((y + 1.2f) * 3.0f);

        return y;
    }

    /** One step of the delay glide towards `target`. */
    float glideTowards (float glide, float target) noexcept
    {
        const float glided = glide + (target - glide) * 0.0008f;
        // Near the target the step drops below the float resolution of a long delay; creep on by
        // the smallest step so the glide still arrives.
        return (glided != glide || glided == target) ? glided : std::nextafter (glide, target);
    }

    /** Calls `visit (start, length)` for the one or two runs of a ring that `count` samples from `from` cover. */
    template <typename Visit>
    void forRingRuns (int from, int count, int ringLength, Visit&& visit)
    {
        const int first = juce::jmin (count, ringLength - from);
        visit (from, first);
        if (count > first)
            visit (0, count - first);
    }

    constexpr float tinyState = 1.0e-20f;

   #if VELTRANE_TAPE_LANES
    /*
        The echo's left and right channels side by side in the two low lanes of an SSE register
        (the upper two carry zeros). Every lane operation is the scalar one in the same order, with
        no fused multiply-add, so each lane computes exactly what the per-channel code would.
    */
    inline __m128 lanesOf (float left, float right) noexcept {  return _mm_setr_ps (left, right, 0.0f, 0.0f); }
    inline float leftOf (__m128 v) noexcept                { return _mm_cvtss_f32 (v); }
    inline float rightOf (__m128 v) noexcept               { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
    inline __m128 magnitude (__m128 v) noexcept            { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
    inline bool anyOf (__m128 mask) noexcept                { return (_mm_movemask_ps (mask) & 3) != 0; }

    inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    /** `clamp (lo, hi, v)` as jlimit does it, for values that are not NaN. */
    inline __m128 clampLanes (__m128 v, float lo, float hi) noexcept
    {
        return _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (lo)), _mm_set1_ps (hi));
    }

    /** A scalar shaping applied to both channels, for the rare stages that have no lane form. */
    template <typename Shape>
    __m128 eachChannel (__m128 v, Shape&& shape) noexcept
    {
        return lanesOf (shape (leftOf (v)), shape (rightOf (v)));
    }

    /** TapeDelay::tanhPade in lanes. */
    inline __m128 tanhPadeLanes (__m128 x) noexcept
    {
        const __m128 x2 = _mm_mul_ps (x, x);
        const __m128 ratio = _mm_div_ps (_mm_mul_ps (x, _mm_add_ps (x2, _mm_set1_ps (27.0f))),
                                         _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.0f), x2), _mm_set1_ps (27.0f)));
        const __m128 saturated = select (_mm_cmpgt_ps (x, _mm_set1_ps (4.0f)), _mm_set1_ps (1.0f), ratio);
        return select (_mm_cmplt_ps (x, _mm_set1_ps (-4.0f)), _mm_set1_ps (-1.0f), saturated);
    }

    /** One left/right pair of transposed direct-form II biquads, held in lanes for a block. */
    struct BiquadLanes
    {
        template <typename Pair>
        explicit BiquadLanes (const Pair& p) noexcept
            : b0 (lanesOf (p[0].b0, p[1].b0)), b1 (lanesOf (p[0].b1, p[1].b1)), b2 (lanesOf (p[0].b2, p[1].b2)),
              a1 (lanesOf (p[0].a1, p[1].a1)), a2 (lanesOf (p[0].a2, p[1].a2)),
              s1 (lanesOf (p[0].s1, p[1].s1)), s2 (lanesOf (p[0].s2, p[1].s2))
        {
        }

        template <typename Pair>
        void storeStates (Pair& p) const noexcept
        {
            p[0].s1 = leftOf (s1);
            p[1].s1 = rightOf (s1);
            p[0].s2 = leftOf (s2);
            p[1].s2 = rightOf (s2);
        }

        __m128 process (__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
            s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
            s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
            return y;
        }

        __m128 b0, b1, b2, a1, a2, s1, s2;
    };
   #endif
}

//==============================================================================
void TapeDelay::Biquad::setCoefficients (const std::array<float, 6>& c) noexcept
{
    // ArrayCoefficients come normalised (a0 = 1): { b0, b1, b2, a0, a1, a2 }.
    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[4];
    a2 = c[5];
}

void TapeDelay::Biquad::settle() noexcept
{
    // Under flush-to-zero a decaying biquad can hover around 1e-37 for ever.
    if (! (std::abs (s1) >= tinyState) || ! std::isfinite (s1)) s1 = 0.0f;
    if (! (std::abs (s2) >= tinyState) || ! std::isfinite (s2)) s2 = 0.0f;
}

//==============================================================================
TapeDelay::TapeDelay()
{
    inputGateSmoother.setCurrentAndTargetValue (1.0f);
    feedbackSmoother.setCurrentAndTargetValue (feedback.load());

    // The band filter follows the band switches from the start, as it does after any writer (a
    // session restore among them) sets them: a new instance sounds like its own saved session.
    setBands();
    designFilters();
}

float TapeDelay::tanhPade (float x) noexcept
{
    if (x > 4.0f)
        return 1.0f;

    if (x < -4.0f)
        return -1.0f;

    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

float TapeDelay::sineOfPhase (double phase) noexcept
{
    // Fold the cycle onto a quarter, where an odd series to x^11 is good to about 1e-7.
    float p = (float) phase;
    if (p > 0.5f) p -= 1.0f;
    if (p > 0.25f) p = 0.5f - p;
    else if (p < -0.25f) p = -0.5f - p;

    const float x = 6.283185f * p;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                  + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

float TapeDelay::fastTanh (float x) noexcept
{
    // 1 - 2 / (e^2|x| + 1): one exp instead of the library's expm1 and divisions; within 1e-7.
    const float magnitude = std::min (std::abs (x), 20.0f);
    const float t = 1.0f - 2.0f / (std::exp (2.0f * magnitude) + 1.0f);
    return x < 0.0f ? -t : t;
}

int TapeDelay::millisecondsToSamples (float ms, double sr, int ringLength) noexcept
{
    // In double and bounded before the conversion, so no stray time can overflow an int.
    const double samples = (double) ms * 0.001 * sr;
    if (! (samples >= 1.0))
        return 1;

    return (int) juce::jmin (samples, (double) juce::jmax (1, ringLength - 1));
}

//==============================================================================
void TapeDelay::prepare (const juce::dsp::ProcessSpec& setup)
{
    rate = (setup.sampleRate > 0.0 && std::isfinite (setup.sampleRate)) ? setup.sampleRate : 44100.0;
    ringLength = juce::jmax (2, (int) (rate * 4.0));
    sampleRate.store (rate);
    length.store (ringLength);

    tape.setSize (2, ringLength);
    input.setSize (2, ringLength);
    tape.clear();
    input.clear();
    silentWrites = ringLength;

    writeIndex = 0;
    sandHPhase = 0.0;
    sandHValue.store (0.5f);
    wowPhase = flutterPhase = 0.0;

    updateDelaySamples();
    smoothedDelay = (float) delaySamples.load();

    feedbackSmoother.reset ((int) std::floor (0.05 * rate));
    feedbackSmoother.setCurrentAndTargetValue (setting (feedback, 0.31f, 0.0f, maxFeedback));
    lastRampSec = 0.05f;
    inputGateSmoother.reset ((int) std::floor (0.01 * rate));
    inputGateSmoother.setCurrentAndTargetValue (1.0f);

    updateHighPass();
    updateBandLowPass();
    updateDampFilter();
    updateTapeFilters();
    designFilters();
    resetFilters();
}

void TapeDelay::reset()
{
    tape.clear();
    input.clear();
    silentWrites = ringLength;
    writeIndex = 0;
    resetFilters();
    wowPhase = flutterPhase = 0.0;
    updateDelaySamples();
    smoothedDelay = (float) delaySamples.load();
}

void TapeDelay::resetFilters() noexcept
{
    for (auto* pair : { &bandHighPass, &bandLowPass, &dampLowPass, &tapeLowPass, &tapeHighPass })
        for (auto& f : *pair)
            f.clearState();
}

bool TapeDelay::loopIsSilent (bool dampOn, bool highPassOn, bool lowPassOn) const noexcept
{
    if (silentWrites < ringLength)
        return false;

    const auto still = [] (const BiquadPair& pair)
    {
        return pair[0].s1 == 0.0f && pair[0].s2 == 0.0f && pair[1].s1 == 0.0f && pair[1].s2 == 0.0f;
    };

    return still (tapeLowPass) && still (tapeHighPass)
        && (! dampOn || still (dampLowPass))
        && (! highPassOn || still (bandHighPass))
        && (! lowPassOn || still (bandLowPass));
}

bool TapeDelay::inputIsSilent (int count) const noexcept
{
    if (count > ringLength)
        return false;

    bool silent = true;
    forRingRuns (writeIndex, count, ringLength, [this, &silent] (int start, int runLength)
    {
        silent = silent && SilentSamples::check (input.getReadPointer (0, start), runLength)
                        && SilentSamples::check (input.getReadPointer (1, start), runLength);
    });
    return silent;
}

//==============================================================================
void TapeDelay::updateDelaySamples() noexcept
{
    const float ms = delayMs.load();
    const int samples = millisecondsToSamples (std::isfinite (ms) ? ms : 375.0f, sampleRate.load(), length.load());
    delaySamples.store (samples);
    sandHDelaySamples.store (samples);
}

void TapeDelay::setFeedback (float newFeedback) noexcept
{
    if (! std::isfinite (newFeedback))
        return;

    // The ramp time first: the audio thread reads the feedback before the ramp time, so it never
    // pairs the new target with an older ramp.
    feedbackRampSec.store (0.05f);
    feedback.store (juce::jlimit (0.0f, maxFeedback, newFeedback));
}

void TapeDelay::publishDesign (std::atomic<float>& designHz, float hz) noexcept
{
    if (! (sampleRate.load (std::memory_order_relaxed) > 0.0))
        return;

    designHz.store (hz, std::memory_order_relaxed);
    designSerial.fetch_add (1, std::memory_order_release);
}

void TapeDelay::updateHighPass() noexcept     { publishDesign (designHighPassHz, hpFreq.load()); }
void TapeDelay::updateBandLowPass() noexcept  { publishDesign (designBandLowPassHz, lpFreq.load()); }
void TapeDelay::updateDampFilter() noexcept   { publishDesign (designDampHz, tapeLPFreq.load()); }
void TapeDelay::updateTapeFilters() noexcept  { publishDesign (designTapeHz, tapeLPFreq.load()); }

void TapeDelay::designFilters() noexcept
{
    // The serial first: a design published while this runs is picked up on the next block.
    appliedDesignSerial = designSerial.load (std::memory_order_acquire);

    // Kept below Nyquist so that low session rates never get an unstable feedback loop.
    const float highest = (float) (0.49 * rate);
    const auto frequency = [highest] (const std::atomic<float>& hz, float fallback, float lo, float hi)
    {
        return juce::jmin (highest, setting (hz, fallback, lo, hi));
    };

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto bandHighCoefficients = Design::makeHighPass (rate, frequency (designHighPassHz, 280.0f, minFilterFreq, maxFilterFreq), 0.707f);
    const auto bandLowCoefficients = Design::makeLowPass (rate, frequency (designBandLowPassHz, 20000.0f, minFilterFreq, maxFilterFreq), 0.707f);
    const auto damping = Design::makeLowPass (rate, frequency (designDampHz, 4500.0f, minTapeLPFreq, maxTapeLPFreq), 0.707f);
    const auto head = Design::makeLowPass (rate, frequency (designTapeHz, 4500.0f, minTapeLPFreq, maxTapeLPFreq), 0.6f);
    const auto rumble = Design::makeHighPass (rate, juce::jmin (highest, tapeHighPassFreq), 0.5f);

    for (int c = 0; c < 2; ++c)
    {
        bandHighPass[(size_t) c].setCoefficients (bandHighCoefficients);
        bandLowPass[(size_t) c].setCoefficients (bandLowCoefficients);
        dampLowPass[(size_t) c].setCoefficients (damping);
        tapeLowPass[(size_t) c].setCoefficients (head);
        tapeHighPass[(size_t) c].setCoefficients (rumble);
    }
}

void TapeDelay::setBands() noexcept
{
    // A panel and a session load may both set the switches at once: one derivation at a time, so
    // the filter settings always match one whole set of switches. The audio thread never calls this.
    const juce::SpinLock::ScopedLockType lock (bandsLock);

    const float lo = bandSplitLow.load(), hi = bandSplitHigh.load();
    const bool low = bandLow.load(), mid = bandMid.load(), top = bandTop.load();

    if (low)
    {
        hpOn.store (false);

        if (top)
        {
            lpOn.store (false);
        }
        else
        {
            lpFreq.store (mid ? hi : lo);
            lpOn.store (true);
        }
    }
    else
    {
        hpFreq.store (mid ? lo : (top ? hi : 20000.0f));
        hpOn.store (true);

        if (mid && ! top)
        {
            lpFreq.store (hi);
            lpOn.store (true);
        }
        else
        {
            lpOn.store (false);
        }
    }

    updateHighPass();
    updateBandLowPass();
}

void TapeDelay::setHold (bool shouldHold) noexcept
{
    if (shouldHold)
    {
        feedbackRampSec.store (0.05f);
        hold.store (true);
        return;
    }

    if (hold.load())
        feedbackRampSec.store (2.2f);

    hold.store (false);
}

void TapeDelay::resetToDefaults() noexcept
{
    delayMs.store (375.0f);
    updateDelaySamples();
    setFeedback (0.31f);
    mix.store (1.0f);
    damp.store (0.0f);
    updateDampFilter();
    output.store (1.0f);
    bandLow.store (false);
    setBands();
    bandMid.store (true);
    setBands();
    bandTop.store (true);
    setBands();

    setHold (false);
    sandHOn.store (false);
    sandHDelaySamples.store (delaySamples.load());
    enabled.store (true);
    saturation.store (1.5f);
    tapeLPFreq.store (4500.0f);
    updateTapeFilters();
    sandHRate.store (0.1f);
    sandHDepth.store (0.0f);
}

//==============================================================================
void TapeDelay::addToInput (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    if (! enabled.load (std::memory_order_relaxed) || ! (gain > 0.0f))
        return;

    if (input.getNumSamples() != ringLength || ringLength < 2)
        return;

    const int n = (int) block.getNumSamples();
    const auto channels = block.getNumChannels();
    const float* left = channels > 0 ? block.getChannelPointer (0) : nullptr;
    const float* right = channels > 1 ? block.getChannelPointer (1) : left;
    auto* ringL = input.getWritePointer (0);
    auto* ringR = input.getWritePointer (1);

    int j = writeIndex;
    for (int i = 0; i < n; ++i)
    {
        const float l = left != nullptr ? gain * left[i] : 0.0f;
        const float r = right != nullptr ? gain * right[i] : l;
        ringL[j] += sendSample (l);
        ringR[j] += sendSample (r);

        if (++j == ringLength)
            j = 0;
    }
}

void TapeDelay::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    const int n = (int) block.getNumSamples();
    if (n <= 0 || tape.getNumSamples() != ringLength || ringLength < 2)
        return;

    // Block settings. `hold` and `feedback` before the ramp time: their writers store the ramp
    // time first.
    const bool frozen = hold.load();
    const float feedbackTarget = frozen ? 1.0f : setting (feedback, 0.31f, 0.0f, maxFeedback);
    const float rampSec = setting (feedbackRampSec, 0.05f, 0.0f, 60.0f);

    if (rampSec != lastRampSec)
    {
        const float current = feedbackSmoother.getCurrentValue();
        feedbackSmoother.reset ((int) std::floor (rampSec * rate));
        feedbackSmoother.setCurrentAndTargetValue (current);
        lastRampSec = rampSec;
    }

    feedbackSmoother.setTargetValue (feedbackTarget);
    inputGateSmoother.setTargetValue (frozen ? 0.0f : 1.0f);

    const float mixGain = setting (mix, 1.0f, 0.0f, 1.0f);
    const float outGain = setting (output, 1.0f, 0.0f, 1.0f);
    const float wetGain = mixGain * outGain * (frozen ? 0.85f : 1.0f);

    const double wowStep = setting (wowRate, 0.5f, 0.0f, 3.0f) / rate;
    const double flutterStep = setting (flutterRate, 6.0f, 0.0f, 15.0f) / rate;
    const float wowMs = setting (wowDepth, 0.4f, 0.0f, 2.0f);
    const float flutterMs = setting (flutterDepth, 0.08f, 0.0f, 0.5f);
    const float drive = setting (saturation, 1.5f, 0.0f, 4.0f);
    const float inverseDrive = drive > 0.0f ? 1.0f / drive : 0.0f;
    const float msToSamples = (float) (0.001 * rate);

    const bool wander = sandHOn.load (std::memory_order_relaxed);
    const double wanderStep = setting (sandHRate, 2.0f, 0.1f, 20.0f) / rate;
    const float wanderMs = setting (sandHDepth, 100.0f, 0.0f, 500.0f);
    const float baseMs = delayMs.load (std::memory_order_relaxed);
    const float wanderCentreMs = std::isfinite (baseMs) ? baseMs : 375.0f;

    const int longest = ringLength - 1;
    const float fixedDelay = (float) juce::jlimit (1, longest, delaySamples.load (std::memory_order_relaxed));
    int wanderDelay = juce::jlimit (1, longest, sandHDelaySamples.load (std::memory_order_relaxed));

    if (designSerial.load (std::memory_order_acquire) != appliedDesignSerial)
        designFilters();

    const bool dampOn = setting (damp, 0.0f, 0.0f, 1.0f) > 0.01f;
    const bool highPassOn = hpOn.load (std::memory_order_relaxed);
    const bool lowPassOn = lpOn.load (std::memory_order_relaxed);

    // A stage switched on starts from silence rather than from what it held when it stopped.
    if (dampOn && ! dampWasOn)     for (auto& f : dampLowPass)  f.clearState();
    if (highPassOn && ! hpWasOn)   for (auto& f : bandHighPass) f.clearState();
    if (lowPassOn && ! lpWasOn)    for (auto& f : bandLowPass)  f.clearState();
    dampWasOn = dampOn;
    hpWasOn = highPassOn;
    lpWasOn = lowPassOn;

    float* tapeL = tape.getWritePointer (0);
    float* tapeR = tape.getWritePointer (1);
    float* inL = input.getWritePointer (0);
    float* inR = input.getWritePointer (1);
    const auto channels = block.getNumChannels();
    float* outL = channels > 0 ? block.getChannelPointer (0) : nullptr;
    float* outR = channels > 1 ? block.getChannelPointer (1) : nullptr;

    // Working copies of the loop state: the output block cannot alias them, so they stay in
    // registers instead of going back to memory every sample.
    double wow = wowPhase, flutter = flutterPhase, wanderPhase = sandHPhase;
    float glide = smoothedDelay;
    float blockPeak = 0.0f;
    int w = writeIndex;

    // What moves on whether or not anything sounds: the wow, flutter and wander phases, the
    // wander's random draws, and the delay glide. Shared by the computed and the skipped loop.
    const auto movePhases = [&]
    {
        wow += wowStep;
        if (wow >= 1.0) wow -= 1.0;
        flutter += flutterStep;
        if (flutter >= 1.0) flutter -= 1.0;
    };

    const auto moveHeads = [&]
    {
        movePhases();

        // Sample-and-hold wander: a new random delay time at each step.
        if (wander)
        {
            wanderPhase += wanderStep;
            if (wanderPhase >= 1.0)
            {
                wanderPhase -= 1.0;
                const float value = random.nextFloat();
                sandHValue.store (value, std::memory_order_relaxed);
                const float ms = juce::jlimit (minDelayMs, maxDelayMs, wanderCentreMs + (value - 0.5f) * 2.0f * wanderMs);
                wanderDelay = millisecondsToSamples (ms, rate, ringLength);
                sandHDelaySamples.store (wanderDelay, std::memory_order_relaxed);
            }
        }

        glide = glideTowards (glide, wander ? (float) wanderDelay : fixedDelay);
    };

    skipped = skipWhenQuiet && loopIsSilent (dampOn, highPassOn, lowPassOn) && inputIsSilent (n);

    if (skipped)
    {
        // Silent tape, silent filters, nothing sent: every sample would read, filter, feed back
        // and write exact zeros. Only what moves on regardless is advanced, step by step as the
        // loop below would, so the phases and glides round the same way.
        for (int i = 0; i < n && feedbackSmoother.isSmoothing(); ++i)
            feedbackSmoother.getNextValue();

        for (int i = 0; i < n && inputGateSmoother.isSmoothing(); ++i)
            inputGateSmoother.getNextValue();

        if (! wander && glide == fixedDelay)
        {
            // The glide rests on its target (where its step is exactly zero): only the phases move.
            for (int i = 0; i < n; ++i)
                movePhases();
        }
        else
        {
            for (int i = 0; i < n; ++i)
                moveHeads();
        }

        // The ring is consumed (and any negative zero in it cleared) as the loop would.
        forRingRuns (w, n, ringLength, [inL, inR] (int from, int count)
        {
            std::fill (inL + from, inL + from + count, 0.0f);
            std::fill (inR + from, inR + from + count, 0.0f);
        });

        // The output is left alone: a silent echo adds -0, which changes no sample (see below).
        w = (w + n) % ringLength;
        silentWrites = juce::jmin (ringLength, silentWrites + n);
    }
    else
    {
        auto fbRamp = feedbackSmoother, gate = inputGateSmoother;
        int lastSoundWritten = -1;

        struct ReadHead { float fraction; int newer, older; };

        // Moves the heads one sample on and finds where the read head sits between two samples.
        const auto readHead = [&]
        {
            moveHeads();

            // Wow and flutter, in ms.
            float modMs = 0.0f;
            if (wowMs > 0.0f)     modMs += sineOfPhase (wow) * wowMs;
            if (flutterMs > 0.0f) modMs += sineOfPhase (flutter) * flutterMs;

            const float headDelay = wander ? (float) wanderDelay : glide;

            // Read behind the write head: at least one sample, at most the whole ring.
            const float offset = juce::jlimit (1.0f, (float) longest, headDelay + modMs * msToSamples);
            const int whole = (int) offset;
            int newer = w - whole;
            if (newer < 0) newer += ringLength;
            return ReadHead { offset - (float) whole, newer, newer == 0 ? ringLength - 1 : newer - 1 };
        };

       #if VELTRANE_TAPE_LANES
        BiquadLanes headLow (tapeLowPass), headHigh (tapeHighPass), damping (dampLowPass);
        BiquadLanes sendHigh (bandHighPass), sendLow (bandLowPass);
        const __m128 zero = _mm_setzero_ps(), signBit = _mm_set1_ps (-0.0f);
        const __m128 driveLanes = _mm_set1_ps (drive), inverseDriveLanes = _mm_set1_ps (inverseDrive);
        const __m128 wetGainLanes = _mm_set1_ps (wetGain);
        __m128 peak = zero;

        for (int i = 0; i < n; ++i)
        {
            const float fb = fbRamp.getNextValue();
            const float inGain = gate.getNextValue();
            const auto [fraction, newer, older] = readHead();

            const __m128 read = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (fraction), lanesOf (tapeL[older], tapeR[older])),
                                            _mm_mul_ps (_mm_set1_ps (1.0f - fraction), lanesOf (tapeL[newer], tapeR[newer])));

            // The worn head on every repeat; a frozen loop keeps a quarter of it.
            __m128 wet = headHigh.process (headLow.process (read));

            if (dampOn)
                wet = damping.process (wet);

            if (frozen)
                wet = _mm_add_ps (read, _mm_mul_ps (_mm_sub_ps (wet, read), _mm_set1_ps (0.25f)));

            __m128 fed = _mm_mul_ps (wet, _mm_set1_ps (fb));

            if (frozen)
            {
                fed = eachChannel (fed, holdKnee);
            }
            else
            {
                if (drive > 0.01f && inGain > 0.01f)
                    fed = _mm_mul_ps (tanhPadeLanes (_mm_mul_ps (fed, driveLanes)), inverseDriveLanes);

                if (fb > 0.99f)
                    fed = eachChannel (fed, [] (float x) { return 0.92f * fastTanh (x * (1.0f / 0.92f)); });
                else
                    fed = clampLanes (fed, -0.98f, 0.98f);
            }

            // What the senders put in, through the band switches, then onto the tape: tiny or NaN
            // values become exactly zero, the rest is clamped to ±1.5.
            __m128 send = lanesOf (inL[w], inR[w]);

            if (highPassOn)
                send = sendHigh.process (send);

            if (lowPassOn)
                send = sendLow.process (send);

            __m128 written = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (inGain), send), fed);
            written = _mm_and_ps (_mm_cmpge_ps (magnitude (written), _mm_set1_ps (tinyState)), written);
            written = clampLanes (written, -1.5f, 1.5f);

            tapeL[w] = leftOf (written);
            tapeR[w] = rightOf (written);
            inL[w] = 0.0f;
            inR[w] = 0.0f;

            if (anyOf (_mm_cmpneq_ps (written, zero)))
                lastSoundWritten = i;

            // The soft limit only bends what passes ±1.2. Then -(0 - y), as below.
            __m128 y = _mm_mul_ps (wetGainLanes, wet);
            if (anyOf (_mm_cmpgt_ps (magnitude (y), _mm_set1_ps (1.2f))))
                y = eachChannel (y, softLimit);

            y = _mm_xor_ps (_mm_sub_ps (zero, y), signBit);
            peak = _mm_max_ps (peak, magnitude (y));

            if (outL != nullptr) outL[i] += leftOf (y);
            if (outR != nullptr) outR[i] += rightOf (y);

            if (++w == ringLength)
                w = 0;
        }

        blockPeak = std::max (leftOf (peak), rightOf (peak));

        headLow.storeStates (tapeLowPass);
        headHigh.storeStates (tapeHighPass);
        damping.storeStates (dampLowPass);
        sendHigh.storeStates (bandHighPass);
        sendLow.storeStates (bandLowPass);
       #else
        auto headLow = tapeLowPass, headHigh = tapeHighPass, damping = dampLowPass;
        auto sendHigh = bandHighPass, sendLow = bandLowPass;
        for (int i = 0; i < n; ++i)
        {
            const float fb = fbRamp.getNextValue();
            const float inGain = gate.getNextValue();

            const auto [fraction, newer, older] = readHead();

            const float readL = fraction * tapeL[older] + (1.0f - fraction) * tapeL[newer];
            const float readR = fraction * tapeR[older] + (1.0f - fraction) * tapeR[newer];

            // The worn head on every repeat; a frozen loop keeps a quarter of it.
            float wetL = headHigh[0].process (headLow[0].process (readL));
            float wetR = headHigh[1].process (headLow[1].process (readR));

            if (dampOn)
            {
                wetL = damping[0].process (wetL);
                wetR = damping[1].process (wetR);
            }

            if (frozen)
            {
                wetL = readL + (wetL - readL) * 0.25f;
                wetR = readR + (wetR - readR) * 0.25f;
            }

            float fbL = wetL * fb;
            float fbR = wetR * fb;

            if (frozen)
            {
                fbL = holdKnee (fbL);
                fbR = holdKnee (fbR);
            }
            else
            {
                if (drive > 0.01f && inGain > 0.01f)
                {
                    fbL = tanhPade (fbL * drive) * inverseDrive;
                    fbR = tanhPade (fbR * drive) * inverseDrive;
                }

                if (fb > 0.99f)
                {
                    fbL = 0.92f * fastTanh (fbL * (1.0f / 0.92f));
                    fbR = 0.92f * fastTanh (fbR * (1.0f / 0.92f));
                }
                else
                {
                    fbL = juce::jlimit (-0.98f, 0.98f, fbL);
                    fbR = juce::jlimit (-0.98f, 0.98f, fbR);
                }
            }

            // What the senders put in, through the band switches, then onto the tape.
            float sendL = inL[w];
            float sendR = inR[w];

            if (highPassOn)
            {
                sendL = sendHigh[0].process (sendL);
                sendR = sendHigh[1].process (sendR);
            }

            if (lowPassOn)
            {
                sendL = sendLow[0].process (sendL);
                sendR = sendLow[1].process (sendR);
            }

            const float writtenL = tapeSample (inGain * sendL + fbL);
            const float writtenR = tapeSample (inGain * sendR + fbR);
            tapeL[w] = writtenL;
            tapeR[w] = writtenR;
            inL[w] = 0.0f;
            inR[w] = 0.0f;

            if (writtenL != 0.0f || writtenR != 0.0f)
                lastSoundWritten = i;

            // -(0 - y) is y, except that a zero of either sign becomes -0: a silent echo then adds
            // -0, which leaves every sample as it is, so a skipped block need not touch the output.
            const float yL = -(0.0f - softLimit (wetGain * wetL));
            const float yR = -(0.0f - softLimit (wetGain * wetR));
            blockPeak = juce::jmax (blockPeak, std::abs (yL), std::abs (yR));

            if (outL != nullptr) outL[i] += yL;
            if (outR != nullptr) outR[i] += yR;

            if (++w == ringLength)
                w = 0;
        }


        tapeLowPass = headLow;
        tapeHighPass = headHigh;
        dampLowPass = damping;
        bandHighPass = sendHigh;
        bandLowPass = sendLow;
       #endif

        silentWrites = juce::jmin (ringLength, lastSoundWritten >= 0 ? n - 1 - lastSoundWritten : silentWrites + n);
        feedbackSmoother = fbRamp;
        inputGateSmoother = gate;

        for (auto* pair : { &bandHighPass, &bandLowPass, &dampLowPass, &tapeLowPass, &tapeHighPass })
            for (auto& f : *pair)
                f.settle();
    }

    writeIndex = w;
    wowPhase = wow;
    flutterPhase = flutter;
    sandHPhase = wanderPhase;
    smoothedDelay = glide;

    meter.store (meter.load (std::memory_order_relaxed) * 0.85f + blockPeak * 0.15f, std::memory_order_relaxed);
}
