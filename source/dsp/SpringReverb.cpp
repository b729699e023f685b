/*
 * Runs the spring reverb on the audio thread and turns the settings that other threads write into
 * the tank's atomics. Each `process` call first takes any pending strike and the new wet-level,
 * snap and reset requests. It then either skips a provably silent block or splits the block into
 * runs of at most `preparedBlock` samples. Each run goes through the input band filter, the tank,
 * width and wet level, the optional output filter, and finally is added into the host block while
 * its peak is taken. Tiny filter states are flushed once per block, the meter is updated and the
 * send is marked consumed.
 */
#include "dsp/SpringReverb.h"
#include "dsp/SpringMath.h"

#include <algorithm>
#include <cmath>

using SpringMath::finiteClamp;
using SpringMath::flushTiny;

namespace
{
    // Settings reads need no ordering; only the send hand-over, the pending crash and the
    // snap/reset flags use acquire/release.
    constexpr auto relaxed = std::memory_order_relaxed;

    // Bounds for values that reach the audio path unclamped by their writers.
    constexpr float maxWidth = 4.0f;
    // Limits the tank's `crashScale` as it is read here; a non-finite value gives 1.
    constexpr float maxCrashScale = 16.0f;
}

//==============================================================================
void SpringReverb::OutputFilter::setCoefficients (const std::array<float, 6>& c) noexcept
{
    // The six values come in the order b0, b1, b2, a0, a1, a2, so everything is divided by c[3] to
    // make a0 equal to 1.
    const float a0 = c[3];
    b0 = c[0] / a0;
    b1 = c[1] / a0;
    b2 = c[2] / a0;
    a1 = c[4] / a0;
    a2 = c[5] / a0;
}

float SpringReverb::OutputFilter::processSample (float x) noexcept
{
    // Transposed direct form II: `s1` is rewritten before `s2`, so it still uses the previous
    // `s2`, which holds the second-order term.
    const float out = x * b0 + s1;
    s1 = x * b1 - out * a1 + s2;
    s2 = x * b2 - out * a2;
    return out;
}

void SpringReverb::OutputFilter::settleTinyState() noexcept
{
    // Both states go to zero together: zeroing one while the other rings can sustain a limit cycle.
    if (std::abs (s1) < SpringMath::tinyState && std::abs (s2) < SpringMath::tinyState)
        s1 = s2 = 0.0f;
}

//==============================================================================
SpringReverb::SpringReverb()
{
    // The tank's own defaults are not the reverb's: without this a new instance would ring with
    // another decay, brightness, spread and dispersion than the same settings give once set.
    setRoomSize (roomSize.load());
    setDamping (damping.load());
    setWidth (width.load());
    setDispersion (dispersion.load());
    setBands();
}

void SpringReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    // A zero, negative or non-finite rate falls back to 44.1 kHz; `preparedBlock` is at least 1,
    // so the splitting loop in `process` always advances.
    sampleRate = (spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate)) ? spec.sampleRate : 44100.0;
    preparedBlock = juce::jmax (1, (int) spec.maximumBlockSize);

    wet.setSize (2, preparedBlock);
    wet.clear();
    sendBuffer.setSize (2, preparedBlock);
    sendBuffer.clear();
    // Any send written before this prepare is dropped rather than read at the new size.
    sendFilled.store (false, std::memory_order_release);

    tank.requestedStages = 80;
    tank.prepare (sampleRate);

    work.setSize (1, preparedBlock);
    work.clear();

    // The wet-level ramp takes 15 ms; at 48 kHz that is floor (720) = 720 steps.
    wetGain.reset ((int) std::floor (0.015 * sampleRate));
    // The gain starts at the level itself, with no ramp; a non-finite `wetLevel` keeps the
    // previous target.
    wetGain.setCurrentAndTargetValue (finiteClamp (wetLevel.load (relaxed), 0.0f, 1.0f, wetGain.getTargetValue()));

    // The filters are designed here, before the first block, so that block never designs from scratch.
    filterSampleRate = sampleRate;
    outFilterLeft = {};
    outFilterRight = {};
    // `cutoffNow` is clamped to at least 38 Hz and `qNow` to at least 0.1, so neither can equal -1
    // and the design below always runs.
    designedCutoff = designedQ = -1.0f;
    cutoffNow = finiteClamp (outFiltCutoff.load (relaxed), minCutoff, maxCutoff, maxCutoff);
    qNow = finiteClamp (outFiltResonance.load (relaxed), minResonance, maxResonance, 0.707f);
    designOutputFilter();
}

void SpringReverb::reset()
{
    tank.reset();

    // A strike asked for while the host stops audio belongs to the sound that stopped.
    pendingCrash.store (-1.0f, std::memory_order_release);

    // The input and output filters hold the last of the send too: kept, it would sound again
    // through the cleared springs when playing resumes.
    hpState = lpState = 0.0f;
    outFilterLeft.resetState();
    outFilterRight.resetState();
    wetGain.setCurrentAndTargetValue (finiteClamp (wetLevel.load (relaxed), 0.0f, 1.0f, wetGain.getTargetValue()));
}

//==============================================================================
void SpringReverb::crash (float strength) noexcept
{
    // The stored value is never negative, so `process` sees it as pending; NaN becomes 0, which
    // still strikes at the smallest amplitude, (0.6 + 1.8 × 0) × scale.
    pendingCrash.store (std::isfinite (strength) ? std::clamp (strength, 0.0f, 1.0f) : 0.0f, std::memory_order_release);
}

void SpringReverb::setRoomSize (float x) noexcept
{
    if (! std::isfinite (x))
        return;

    // The raw value is kept as given, while the tank gets it limited to 0..1.
    roomSize.store (x);
    tank.tankDecay.store (std::clamp (x, 0.0f, 1.0f));
}

bool SpringReverb::replaceRoomSize (float expected, float x) noexcept
{
    if (! std::isfinite (x))
        return false;

    // On failure `compare_exchange_weak` writes the current value into `found`. The loop ends once
    // that differs from `expected`, and a spurious failure leaves `found` equal to `expected`, so
    // the exchange is retried.
    for (float found = roomSize.load(); found == expected;)
    {
        if (roomSize.compare_exchange_weak (found, x))
        {
            tank.tankDecay.store (std::clamp (x, 0.0f, 1.0f));
            return true;
        }
    }

    return false;
}

void SpringReverb::setDamping (float x) noexcept
{
    if (! std::isfinite (x))
        return;

    damping.store (x);
    // Brightness is the complement: damping 0.18 gives 0.82.
    tank.tankDamping.store (std::clamp (1.0f - x, 0.0f, 1.0f));
}

void SpringReverb::setWidth (float x) noexcept
{
    if (! std::isfinite (x))
        return;

    width.store (x);
    // Width 0..1 maps linearly to a spread of 0.02..0.04; for example 0.5 gives 0.03, and values
    // above 1 add nothing here.
    tank.spread.store (0.02 + 0.02 * (double) std::clamp (x, 0.0f, 1.0f));
}

void SpringReverb::setDispersion (float x) noexcept
{
    if (! std::isfinite (x))
        return;

    // Unlike the other setters, the stored value is already limited; the tank gets it rescaled to
    // 0..1, so 0.62 becomes about 0.689.
    const float d = std::clamp (x, 0.0f, 0.9f);
    dispersion.store (d);
    tank.dispersionAmount.store (std::clamp (d / 0.9f, 0.0f, 1.0f));
}

void SpringReverb::setBands() noexcept
{
    const juce::SpinLock::ScopedLockType lock (bandsLock);

    const bool lo = bandLow.load(), mid = bandMid.load(), top = bandTop.load();
    bool muted = false, hp = false, lp = false;
    float hpHz = hpFreq.load(), lpHz = lpFreq.load();

    // With no band on, the input is silenced and the stored frequencies are written back
    // unchanged.
    if (! lo && ! mid && ! top)
    {
        muted = true;
    }
    else if (lo && ! top)
    {
        // Low without top: low alone gives a 200 Hz low-pass, and low with mid gives a 4 kHz
        // low-pass.
        lp = true;
        lpHz = mid ? highBandHz : lowBandHz;
    }
    else if (! lo && mid)
    {
        // Mid without low: a 200 Hz high-pass, plus a 4 kHz low-pass when top is off (mid alone).
        hp = true;
        hpHz = lowBandHz;
        lp = ! top;
        if (lp)
            lpHz = highBandHz;
    }
    else if (! lo)
    {
        // Only top is on here, so a 4 kHz high-pass leaves just the upper band.
        hp = true;
        hpHz = highBandHz;
    }
    // Low and top together pass the whole range: no input filter.

    hpFreq.store (hpHz);
    lpFreq.store (lpHz);
    hpOn.store (hp);
    lpOn.store (lp);
    inputMuted.store (muted);
}

//==============================================================================
void SpringReverb::consumeSend() noexcept
{
    // The acquire pairs with the processor's release, so the clear cannot run before the
    // processor's writes are visible.
    if (sendFilled.load (std::memory_order_acquire))
    {
        sendBuffer.clear();
        sendFilled.store (false, std::memory_order_release);
    }
}

void SpringReverb::designOutputFilter() noexcept
{
    // The negated comparison also rejects NaN.
    if (! (filterSampleRate > 0.0))
        return;

    const bool highPass = outFiltHighPass.load (relaxed);
    // The design is skipped when cutoff, Q and type all match the last design, so an unchanged
    // filter costs nothing per chunk.
    if (cutoffNow == designedCutoff && qNow == designedQ && highPass == designedHighPass)
        return;

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    // The cutoff is limited to 0.49 of the rate, so 20 kHz at 32 kHz is designed at 15.68 kHz.
    const auto hz = (float) SpringMath::designFrequency (cutoffNow, filterSampleRate);
    const auto c = highPass ? Design::makeHighPass (filterSampleRate, hz, qNow)
                            : Design::makeLowPass (filterSampleRate, hz, qNow);
    outFilterLeft.setCoefficients (c);
    outFilterRight.setCoefficients (c);

    designedCutoff = cutoffNow;
    designedQ = qNow;
    designedHighPass = highPass;
}

void SpringReverb::glideOutputFilter (bool stepped, float cutoffTarget, float qTarget) noexcept
{
    // Each call covers 40 % of the remaining distance: from 1000 toward 2000 Hz the cutoff goes
    // 1400, then 1640. Stepped mode jumps only the cutoff, while Q always glides.
    cutoffNow = std::clamp (stepped ? cutoffTarget : cutoffNow + (cutoffTarget - cutoffNow) * 0.4f, minCutoff, maxCutoff);
    qNow = std::clamp (qNow + (qTarget - qNow) * 0.4f, minResonance, maxResonance);
}

void SpringReverb::filterInput (int offset, int count, bool filled) noexcept
{
    float* x = work.getWritePointer (0);

    if (inputMuted.load (relaxed))
    {
        std::fill (x, x + count, 0.0f);
        return;
    }

    const float sr = (float) sampleRate;
    const bool hp = hpOn.load (relaxed), lp = lpOn.load (relaxed);
    const float hpHz = finiteClamp (hpFreq.load (relaxed), 0.0f, sr, lowBandHz);
    const float lpHz = finiteClamp (lpFreq.load (relaxed), 0.0f, sr, highBandHz);
    // The high-pass pole is approximated as 1 - 2πf/sr; 200 Hz at 48 kHz gives about 0.974. The
    // 0.9999 ceiling keeps the pole below 1.
    const float c = std::clamp (1.0f - 6.2832f * hpHz / sr, 0.0f, 0.9999f);
    // The low-pass step is limited to 1, so a high corner at a low rate (4 kHz at 22.05 kHz gives
    // about 1.14) cannot overshoot.
    const float g = std::clamp (6.2832f * lpHz / sr, 0.0f, 1.0f);

    // Without a filled send, or with an offset past the buffer, the run reads nothing and becomes
    // silence; a one-channel send buffer is read as both channels.
    const int sendLength = filled ? juce::jlimit (0, count, sendBuffer.getNumSamples() - offset) : 0;
    const float* send0 = sendBuffer.getReadPointer (0, 0) + (sendLength > 0 ? offset : 0);
    const float* send1Channel = sendBuffer.getReadPointer (sendBuffer.getNumChannels() > 1 ? 1 : 0, 0) + (sendLength > 0 ? offset : 0);

    // The mono send first (four at a time where it can), then each filter over the whole run.
    int i = 0;
   #if VELTRANE_SSE2
    const __m128 half = _mm_set1_ps (0.5f);
    for (; i + 4 <= sendLength; i += 4)
        _mm_storeu_ps (x + i, SpringMath::safeSample (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (send0 + i), _mm_loadu_ps (send1Channel + i)), half)));
   #endif
    for (; i < sendLength; ++i)
        x[i] = SpringMath::safeSample ((send0[i] + send1Channel[i]) * 0.5f);
    std::fill (x + sendLength, x + count, 0.0f);

    if (hp)
    {
        for (i = 0; i < count; ++i)
        {
            // This is y = s[n] - s[n-1] with s[n] = x[n] + c·s[n-1]: a zero at DC and a pole at
            // `c`, so constant input decays to nothing.
            const float s = x[i] + c * hpState;
            x[i] = s - hpState;
            hpState = s;
        }
    }

    if (lp)
    {
        for (i = 0; i < count; ++i)
        {
            // One-pole low-pass: the state moves by the fraction `g` toward each input sample.
            lpState += (x[i] - lpState) * g;
            x[i] = lpState;
        }
    }
}

void SpringReverb::applyWidthAndLevel (int count, bool stereo) noexcept
{
    // The raw `width` is read here, limited to ±4; negative values swap the sides.
    const float w = finiteClamp (width.load (relaxed), -maxWidth, maxWidth, 1.0f);
    float* l = wet.getWritePointer (0);
    float* r = wet.getWritePointer (1);

    for (int i = 0; i < count; ++i)
    {
        const float mid = (l[i] + r[i]) * 0.5f;
        // The side signal is scaled by `w`: 0 gives mono, 1 leaves the tank's image as it is, 2
        // doubles the spread. The 0.6 below is a fixed headroom factor on top of the ramped gain.
        const float side = (l[i] - r[i]) * 0.5f * w;
        const float left = mid + side, right = mid - side;
        const float gain = wetGain.getNextValue() * 0.6f;

        if (stereo)
        {
            l[i] = gain * left;
            r[i] = gain * right;
        }
        else
        {
            // In mono the side terms cancel, so channel 0 gets the mid signal times the gain.
            l[i] = (left + right) * 0.5f * gain;
        }
    }
}

void SpringReverb::applyOutputFilter (int count, bool stereo) noexcept
{
    const bool stepped = outFiltStepped.load (relaxed);
    const float cutoffTarget = finiteClamp (outFiltCutoffTarget.load (relaxed), minCutoff, maxCutoff, cutoffNow);
    const float qTarget = finiteClamp (outFiltResonanceTarget.load (relaxed), minResonance, maxResonance, qNow);

    float* l = wet.getWritePointer (0);
    float* r = wet.getWritePointer (1);

    // Cutoff and Q glide once per 16 samples, and the coefficients are redesigned only when a
    // value actually changed.
    for (int start = 0; start < count; start += filterChunk)
    {
        const int end = juce::jmin (count, start + filterChunk);

        glideOutputFilter (stepped, cutoffTarget, qTarget);
        designOutputFilter();

        // Loudness compensation for resonance: Q up to 2 gives 1, while Q 8 gives 1/√4 = 0.5. The
        // tanh afterwards soft-limits peaks.
        const float comp = 1.0f / std::max (std::sqrt (qNow * 0.5f), 1.0f);

        for (int i = start; i < end; ++i)
            l[i] = SpringMath::tanhApprox (outFilterLeft.processSample (l[i]) * comp);

        if (stereo)
            for (int i = start; i < end; ++i)
                r[i] = SpringMath::tanhApprox (outFilterRight.processSample (r[i]) * comp);
    }
}

float SpringReverb::addToBus (const juce::dsp::AudioBlock<float>& block, int offset, int count) const noexcept
{
    const auto channels = block.getNumChannels();
    if (channels == 0)
        return 0.0f;

    float peak = 0.0f;
    // A single `peak` is shared by both channels, so the result is the largest magnitude added to
    // either one.
    const auto addChannel = [&] (size_t channel, const float* source)
    {
        float* dest = block.getChannelPointer (channel) + offset;
        int i = 0;

       #if VELTRANE_SSE2
        // Four at a time; the largest of a set of numbers does not depend on the order taken.
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 peaks = _mm_set1_ps (peak);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 x = _mm_loadu_ps (source + i);
            _mm_storeu_ps (dest + i, _mm_add_ps (_mm_loadu_ps (dest + i), x));
            peaks = _mm_max_ps (_mm_and_ps (x, magnitude), peaks); // a NaN keeps the peak, as std::max does
        }
        // Horizontal maximum: lanes 2 and 3 are folded onto 0 and 1, then lane 1 onto 0.
        peaks = _mm_max_ps (peaks, _mm_movehl_ps (peaks, peaks));
        peaks = _mm_max_ps (peaks, _mm_shuffle_ps (peaks, peaks, 1));
        peak = _mm_cvtss_f32 (peaks);
       #endif

        for (; i < count; ++i)
        {
            dest[i] += source[i];
            peak = std::max (peak, std::abs (source[i]));
        }
    };

    // A mono block gets only channel 0, which `applyWidthAndLevel` filled with the mid mix.
    addChannel (0, wet.getReadPointer (0));
    if (channels > 1)
        addChannel (1, wet.getReadPointer (1));

    return peak;
}

bool SpringReverb::skipSilence (int count, bool filterOn) noexcept
{
    // Silent in, silent tank, nothing left in the input or output filters: the block would add
    // exact zeros. Only what glides on is advanced, exactly as processing would.
    if (hpState != 0.0f || lpState != 0.0f)
        return false;

    if (filterOn && (outFilterLeft.s1 != 0.0f || outFilterLeft.s2 != 0.0f || outFilterRight.s1 != 0.0f || outFilterRight.s2 != 0.0f))
        return false;

    if (! tank.skipSilence (count))
        return false;

    // The gain ramp is advanced by up to `count` steps, stopping early once it reaches its target.
    for (int i = 0; i < count && wetGain.isSmoothing(); ++i)
        wetGain.getNextValue();

    if (filterOn)
    {
        const bool stepped = outFiltStepped.load (relaxed);
        const float cutoffTarget = finiteClamp (outFiltCutoffTarget.load (relaxed), minCutoff, maxCutoff, cutoffNow);
        const float qTarget = finiteClamp (outFiltResonanceTarget.load (relaxed), minResonance, maxResonance, qNow);

        // This mirrors the glide calls `process` would make: one per 16-sample chunk inside each
        // `preparedBlock` run. For 1000 samples with 512-sample runs that is 32 + 31 = 63 glides.
        for (int offset = 0; offset < count; offset += preparedBlock)
            for (int start = 0; start < juce::jmin (preparedBlock, count - offset); start += filterChunk)
                glideOutputFilter (stepped, cutoffTarget, qTarget);

        // Designing once at the end is enough because no sample is filtered in between; the next
        // block starts from the coefficients for the final cutoff and Q.
        designOutputFilter();
    }

    return true;
}

//==============================================================================
void SpringReverb::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Denormal flushing for the block is why the tiny-state flushes are needed for states to reach
    // exact zero.
    juce::ScopedNoDenormals noDenormals;

    if (! enabled.load (relaxed))
    {
        // A disabled reverb still consumes the send, so it is not read as fresh once the reverb is
        // enabled again.
        consumeSend();
        return;
    }

    // The exchange takes the strike exactly once; the amplitude spans 0.6 to 2.4 times the scale.
    const float strength = pendingCrash.exchange (-1.0f, std::memory_order_acquire);
    if (strength >= 0.0f)
    {
        const float scale = finiteClamp (tank.crashScale.load (relaxed), 0.0f, maxCrashScale, 1.0f);
        tank.startCrash ((0.6f + 1.8f * strength) * scale);
    }

    const int n = (int) block.getNumSamples();
    // An unprepared reverb or an empty block adds nothing, though a pending strike has already
    // been handed to the tank.
    if (preparedBlock <= 0 || work.getNumSamples() < preparedBlock || n <= 0)
    {
        consumeSend();
        return;
    }

    const bool filled = sendFilled.load (std::memory_order_acquire);
    const bool stereo = block.getNumChannels() >= 2;

    const float level = wetLevel.load (relaxed);
    if (std::isfinite (level))
        wetGain.setTargetValue (std::clamp (level, 0.0f, 1.0f));

    const bool filterOn = outFiltEnabled.load (relaxed);
    if (filterOn)
    {
        // A snap jumps cutoff and Q straight to their targets and designs at once, with no glide.
        if (outFiltSnap.exchange (false, std::memory_order_acquire))
        {
            cutoffNow = finiteClamp (outFiltCutoffTarget.load (relaxed), minCutoff, maxCutoff, cutoffNow);
            qNow = finiteClamp (outFiltResonanceTarget.load (relaxed), minResonance, maxResonance, qNow);
            designOutputFilter();
        }

        if (outFiltReset.exchange (false, std::memory_order_acquire))
        {
            outFilterLeft.resetState();
            outFilterRight.resetState();
        }
    }

    // Only a block without a filled send may be skipped; the meter then decays by 0.85 per block.
    if (! filled && skipSilence (n, filterOn))
    {
        meter.store (flushTiny (meter.load (relaxed) * 0.85f), relaxed);
        return;
    }

    float peak = 0.0f;

    // The processor never hands over more than the prepared block; a larger one is split.
    for (int offset = 0; offset < n; offset += preparedBlock)
    {
        const int count = juce::jmin (preparedBlock, n - offset);

        filterInput (offset, count, filled);
        tank.process (work.getReadPointer (0), wet.getWritePointer (0), wet.getWritePointer (1), count);
        applyWidthAndLevel (count, stereo);

        if (filterOn)
            applyOutputFilter (count, stereo);

        peak = std::max (peak, addToBus (block, offset, count));
    }

    // Once per block: states below 1e-20 would otherwise stall just above the smallest normal number.
    hpState = flushTiny (hpState);
    lpState = flushTiny (lpState);
    outFilterLeft.settleTinyState();
    outFilterRight.settleTinyState();

    // The meter keeps 85 % of its previous value and adds 15 % of the block peak: from 0, a peak
    // of 1 gives 0.15.
    meter.store (flushTiny (meter.load (relaxed) * 0.85f + peak * 0.15f), relaxed);
    consumeSend();
}
