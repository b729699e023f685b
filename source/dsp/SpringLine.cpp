/*
 * Runs one feedback spring line per sample, in two calls that must alternate: `chainInput`
 * high-passes and drives the input and adds the crash burst and the stored feedback, and
 * `takeChainOutput` passes the loop signal through a tone low-pass and a DC blocker into the
 * circular line, reads it back at a slowly wandering fractional delay, and keeps the scaled read
 * as the next feedback. `prepare` derives every coefficient from the rate and then clears, and
 * `settleIfSilent` and `advancePositions` let a caller zero a line that has died out and move its
 * write position without per-sample work.
 */
#include "dsp/SpringLine.h"
#include "dsp/SpringMath.h"

#include <algorithm>
#include <cmath>


namespace
{
    constexpr double twoPi = 6.283185307179586476925;
}

// A rate or delay that is not positive and finite falls back to 44100 Hz or 0.056 s.
void SpringLine::prepare (double newSampleRate, double delaySeconds, std::uint32_t seed)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;

    if (! (delaySeconds > 0.0) || ! std::isfinite (delaySeconds))
        delaySeconds = 0.056;

    sampleRate = newSampleRate;
    twoPiOverRate = (float) (twoPi / sampleRate);

    baseDelay = (float) (sampleRate * delaySeconds);
    wanderDepth = (float) (sampleRate * 0.0003);

    // Room for the deepest wander plus a margin: at 48000 Hz and 0.056 s, 4 * 14.4 + 2688 =
    // 2745.6, rounded up to 2746, plus 8 gives 2754 samples.
    lineLength = std::max ((int) std::ceil (4.0f * wanderDepth + baseDelay) + 8, 4);
    line.assign ((size_t) lineLength, 0.0f);
    writeIndex = 0;

    hpCoef = (float) SpringMath::onePoleStep (105.0, sampleRate);
    toneCoef = (float) SpringMath::onePoleStep (3500.0, sampleRate);
    dcPole = (float) std::exp (-twoPi * 8.0 / sampleRate);
    wanderCoef = (float) SpringMath::onePoleStep (2.0, sampleRate);
    // A zero seed is replaced by 1.
    wanderSeed = seed != 0 ? seed : 1u;
    wanderState = 0.0f;

    // Band-pass biquad with alpha = sin(w) / (2 * 1.1); every coefficient is divided by a0 = 1 +
    // alpha, and b1 is zero.
    const double w = twoPi * SpringMath::designFrequency (240.0, sampleRate) / sampleRate;
    const double alpha = std::sin (w) / 2.2;
    crashB0 = (float) (alpha / (1.0 + alpha));
    crashB2 = (float) (-alpha / (1.0 + alpha));
    crashA1 = (float) (-2.0 * std::cos (w) / (1.0 + alpha));
    crashA2 = (float) ((1.0 - alpha) / (1.0 + alpha));
    // Envelope time constants of 70 ms for the band-passed part and 20 ms for the noise band.
    crashDecayA = (float) std::exp (-1.0 / (sampleRate * 0.07));
    crashDecayB = (float) std::exp (-1.0 / (sampleRate * 0.02));
    noiseLowCoef = (float) SpringMath::onePoleStep (2400.0, sampleRate);
    noiseBassCoef = (float) SpringMath::onePoleStep (180.0, sampleRate);

    clear();
}

void SpringLine::clear() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;

    hpState = toneState = previousTone = dcOut = 0.0f;
    crashX1 = crashX2 = crashY1 = crashY2 = 0.0f;
    crashEnvA = crashEnvB = crashAmp = 0.0f;
    noiseLowState = noiseBassState = 0.0f;
    feedbackSample = 0.0f;
}

void SpringLine::startCrash (float amplitude) noexcept
{
    crashEnvA = 1.0f;
    crashEnvB = 1.0f;
    crashAmp = amplitude;
}

float SpringLine::nextCrashSample() noexcept
{
    if (! crashActive())
        return 0.0f;

    const float p = SpringMath::noiseFrom (SpringMath::xorshift (crashSeed));
    const float q = SpringMath::noiseFrom (SpringMath::xorshift (crashSeed));

    // Direct form I, using the input and output histories of the two previous samples.
    const float bp = crashB0 * p + crashB2 * crashX2 - crashA1 * crashY1 - crashA2 * crashY2;
    crashX2 = crashX1;
    crashX1 = p;
    crashY2 = crashY1;
    crashY1 = bp;

    // Two cascaded one-pole low-passes at 2400 and 180 Hz; their difference below keeps the band
    // between them.
    noiseLowState += (q - noiseLowState) * noiseLowCoef;
    noiseBassState += (noiseLowState - noiseBassState) * noiseBassCoef;

    const float crash = ((noiseLowState - noiseBassState) * crashEnvB * 0.6f + crashEnvA * bp * 3.0f * 0.8f) * crashAmp;
    crashEnvA *= crashDecayA;
    crashEnvB *= crashDecayB;
    return crash;
}

float SpringLine::nextDelay() noexcept
{
    const float n = SpringMath::noiseFrom (SpringMath::xorshift (wanderSeed));
    wanderState += (n - wanderState) * wanderCoef;
    // The clamp to [1, length - 2] keeps both interpolation taps inside the line.
    return std::clamp (wanderState * wanderDepth + baseDelay, 1.0f, (float) (lineLength - 2));
}

float SpringLine::readDelayed (int writePosition, float delay) const noexcept
{
    float pos = (float) writePosition - delay;
    while (pos < 0.0f)
        pos += (float) lineLength;

    // Adding the length to a tiny negative position can round up to the length itself.
    int i0 = (int) pos;
    if (i0 >= lineLength)
        i0 -= lineLength;

    const int i1 = i0 + 1 < lineLength ? i0 + 1 : 0;
    // The linear-interpolation weight comes from the position before wrapping, so it stays in [0,
    // 1).
    const float frac = pos - (float) (int) pos;
    return frac * line[(size_t) i1] + (1.0f - frac) * line[(size_t) i0];
}

float SpringLine::chainInput (float x, float drive, float tanhOfDrive) noexcept
{
    hpState += (x - hpState) * hpCoef;
    const float l = SpringMath::tanhApprox ((x - hpState) * drive) / tanhOfDrive;
    // `feedbackSample` is the one set by the previous `takeChainOutput`, which is why the two
    // calls must alternate.
    return nextCrashSample() + l + feedbackSample;
}

float SpringLine::takeChainOutput (float u, float feedback, float toneStepValue) noexcept
{
    // No state inside the loop is flushed on its own: cutting one of them to zero while the others
    // ring on kicks the DC blocker and can keep a tiny limit cycle alive for ever.
    toneCoef = toneStepValue;
    toneState += (u - toneState) * toneCoef;
    // DC blocker: y = pole * y + x - previous x, with the pole set for 8 Hz.
    dcOut = dcPole * dcOut + (toneState - previousTone);
    previousTone = toneState;

    line[(size_t) writeIndex] = dcOut;
    if (++writeIndex >= lineLength)
        writeIndex = 0;

    const float y = readDelayed (nextDelay());
    feedbackSample = y * feedback;
    return y;
}

//==============================================================================
int SpringLine::longestRun() const noexcept
{
    // The wander stays within ±1 (a low-passed noise of ±1); the margin covers rounding.
    const float shortest = std::max (1.0f, baseDelay - 1.001f * wanderDepth - 1.0f);
    // At 48000 Hz and 0.056 s: 2688 - 14.41 - 1 = 2672.6, which gives 2672 - 2 = 2670.
    return std::max (0, (int) shortest - 2);
}

bool SpringLine::statesSilent() const noexcept
{
    const auto tiny = [] (float v) { return std::abs (v) < SpringMath::tinyState; };

    return ! crashActive() && tiny (hpState) && tiny (toneState) && tiny (previousTone)
        && tiny (dcOut) && tiny (feedbackSample);
}

bool SpringLine::settleIfSilent() noexcept
{
    if (! statesSilent())
        return false;

    const auto allTiny = [] (const float* data, size_t n)
    {
        float largest = 0.0f;
        for (size_t i = 0; i < n; ++i)
            largest = std::max (largest, std::abs (data[i]));
        return largest < SpringMath::tinyState;
    };

    if (! allTiny (line.data(), line.size()))
        return false;

    // Everything is already below `tinyState`, so exact zeros replace it and the next samples
    // start from a clean line.
    std::fill (line.begin(), line.end(), 0.0f);
    hpState = toneState = previousTone = dcOut = feedbackSample = 0.0f;
    return true;
}

void SpringLine::advancePositions (int count) noexcept
{
    // Reducing `count` first keeps the sum from overflowing on very large counts.
    if (lineLength > 0)
        writeIndex = (writeIndex + count % lineLength) % lineLength;
}
