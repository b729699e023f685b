#include "dsp/TransistorVoice.h"
#include <cmath>
#include <limits>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** A setting as the voice may use it: non-finite falls back to the default, then the knob range. */
    double sanitised (const std::atomic<float>& field, float fallback, float lo, float hi) noexcept
    {
        const float v = field.load (std::memory_order_relaxed);
        return (double) juce::jlimit (lo, hi, std::isfinite (v) ? v : fallback);
    }

    /** One-pole step with time constant `seconds`. */
    double onePoleStep (double seconds, double sr) noexcept
    {
        return 1.0 - std::exp (-1.0 / (sr * seconds));
    }
}

double TransistorVoice::polyBlep (double t, double dt) noexcept
{
    if (dt <= 0.0)
        return 0.0;

    if (t < dt)
    {
        const double x = t / dt;
        return x + x - x * x - 1.0;
    }

    if (t > 1.0 - dt)
    {
        const double x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }

    return 0.0;
}

std::array<double, TransistorVoice::numSmoothers> TransistorVoice::settingTargets() const noexcept
{
    return { sanitised (pitch, defaultPitch, minPitch, maxPitch),
             sanitised (depth, defaultDepth, minDepth, maxDepth),
             sanitised (rate, defaultRate, minRate, maxRate),
             sanitised (pulseWidth, defaultPulseWidth, minPulseWidth, maxPulseWidth),
             sanitised (outputLevel, defaultOutputLevel, 0.0f, 1.0f),
             sanitised (drive, defaultDrive, minDrive, maxDrive),
             sanitised (wailRange, defaultWailRange, 0.0f, 48.0f),
             sanitised (tone, defaultTone, minTone, maxTone) };
}

void TransistorVoice::prepare (double sr)
{
    if (! (sr > 0.0) || ! std::isfinite (sr))
        sr = 44100.0;

    sampleRate = sr;

    const auto targets = settingTargets();
    for (int i = 0; i < numSmoothers; ++i)
    {
        // Tone glides over 30 ms, the other settings over 15 ms.
        const double seconds = i == toneIndex ? 0.03 : 0.015;
        smoothers[(size_t) i].reset ((int) std::floor (seconds * sr));
        smoothers[(size_t) i].setCurrentAndTargetValue (targets[(size_t) i]);
    }

    derived = {};

    ampCoef = std::exp (-1.0 / (sr * 0.006));
    hpCoef = std::exp (-twoPi * 450.0 / sr);
    lowCoef = 1.0 - std::exp (-twoPi * 200.0 / sr);

    lfoPhase = oscPhase = chargeEnv = squareEnv = wailEnv = amp = bend = 0.0;
    toneState = outState = hpPrevIn = hpState = lowState = 0.0;
    gateSmooth = 1.0;
    relaxHigh = false;
    lastWailFast = true;
    prevAnyIn = false;
}

void TransistorVoice::render (float* out, int count)
{
    if (! (sampleRate > 0.0) || out == nullptr || count < 1)
        return;

    const double sr = sampleRate;

    // Settings become smoother targets once per call.
    const auto targets = settingTargets();
    for (int i = 0; i < numSmoothers; ++i)
        smoothers[(size_t) i].setTargetValue (targets[(size_t) i]);

    const double depthSetting = targets[depthIndex];
    const double rateSetting = targets[rateIndex];

    // Inputs, read once.
    const int routeNow = route.load (std::memory_order_relaxed);
    const bool wailFast = wailFastIn.load (std::memory_order_relaxed);
    const bool wailSlow = wailSlowIn.load (std::memory_order_relaxed);
    const bool rise = riseIn.load (std::memory_order_relaxed);
    const bool dive = diveIn.load (std::memory_order_relaxed);
    const bool anyIn = sounding.load (std::memory_order_relaxed) || wailFast || wailSlow || rise || dive;

    // Restarts.
    if (restartRequest.exchange (false, std::memory_order_acq_rel))
        lfoPhase = chargeEnv = squareEnv = wailEnv = 0.0;

    if (anyIn && ! prevAnyIn)
        lfoPhase = chargeEnv = squareEnv = 0.0;

    prevAnyIn = anyIn;

    // Per-call coefficients. The charge step is worked out again only when the charge time moves,
    // the steps that depend on the rate alone only when the rate does.
    const double chargeMs = sanitised (charge, defaultCharge, minCharge, maxCharge);
    const double fallMs = sanitised (fall, defaultFall, minFall, maxFall);

    if (chargeMs != derived.chargeMs)
    {
        derived.chargeMs = chargeMs;
        derived.chargeStep = 1.0 - std::exp (-1.0 / (std::max (chargeMs * 0.001, 0.001) * sr));
    }

    if (rateSteps.rate != sr)
    {
        rateSteps.rate = sr;
        rateSteps.fastSwell = onePoleStep (0.09, sr);
        rateSteps.slowSwell = onePoleStep (1.9, sr);
        rateSteps.squareSmooth = onePoleStep (0.012, sr);
        rateSteps.gateStep = onePoleStep (0.0015, sr);
        rateSteps.bendStep = onePoleStep (0.18, sr);
        rateSteps.fastRelease = 1.0 / (sr * 0.26);
        rateSteps.slowRelease = 1.0 / (sr * 0.65);
        rateSteps.outStep = 1.0 - std::exp (-twoPi * 7000.0 / sr);
    }

    const double chargeStep = derived.chargeStep;
    const double fallStep = 1.0 / std::max (fallMs * 0.001 * sr, 1.0);
    const double fastSwell = rateSteps.fastSwell, slowSwell = rateSteps.slowSwell;
    const double squareSmooth = rateSteps.squareSmooth, gateStep = rateSteps.gateStep;
    const double bendStep = rateSteps.bendStep, outStep = rateSteps.outStep;
    const double fastRelease = rateSteps.fastRelease, slowRelease = rateSteps.slowRelease;
    const bool chopMode = routeNow == 1 && depthSetting < 0.25;
    // Compared as the float the knob stored, so a rate of exactly 0.1 Hz still runs free.
    const bool relaxMode = routeNow == 2 && (float) rateSetting <= 0.1f;
    const double bendTarget = rise ? 1.0 : (dive ? -1.0 : 0.0);
    const double ampTarget = anyIn ? 1.0 : 0.0;

    // The transcendental terms depend on smoothed settings that are constant except while their
    // smoother ramps, and the drive stage mostly sees the two plateau values of the pulse: compute
    // each only when its input changes. The results are the same expressions, so this is exact.
    // The caches last from call to call; a local copy stays in registers through the loop.
    auto terms = derived;

    // A smoother at rest yields its target for every sample. With all of them at rest the loop
    // below sees constants, so everything derived from the settings alone (the sweep step among
    // them) is worked out once instead of once per sample: the same values, so this is exact.
    bool anySmoothing = false;
    for (const auto& smoother : smoothers)
        anySmoothing = anySmoothing || smoother.isSmoothing();

    const auto renderSamples = [&] (auto restFlag)
    {
        constexpr bool atRest = decltype (restFlag)::value;
        std::array<double, numSmoothers> settled {};
        for (size_t k = 0; k < settled.size(); ++k)
            settled[k] = smoothers[k].getTargetValue();

        const auto next = [this, &settled] (int index)
        {
            return atRest ? settled[(size_t) index] : smoothers[(size_t) index].getNextValue();
        };

        for (int i = 0; i < count; ++i)
        {
            const double p = next (pitchIndex);
            const double d = next (depthIndex);
            const double r = next (rateIndex);
            const double pw = next (pulseWidthIndex);
            const double lvl = next (outputLevelIndex);
            const double drv = next (driveIndex);
            const double wr = next (wailRangeIndex);
            const double tn = next (toneIndex);

            // Sweep clock and target.
            lfoPhase += r / sr;
            if (lfoPhase >= 1.0)
                lfoPhase -= 1.0;

            double target;
            if (relaxMode)
            {
                if (chargeEnv > 0.985)
                    relaxHigh = true;
                else if (chargeEnv < 0.015)
                    relaxHigh = false;

                target = relaxHigh ? 0.0 : 1.0;
            }
            else
            {
                target = lfoPhase < 0.5 ? 1.0 : 0.0;
            }

            if (target > chargeEnv)
                chargeEnv += (target - chargeEnv) * chargeStep;
            else
                chargeEnv = std::max (chargeEnv - fallStep, target);

            squareEnv += (target - squareEnv) * squareSmooth;

            double m = 0.0;
            switch (routeNow)
            {
                case 1: m = chopMode ? 0.0 : squareEnv; break;
                case 2: m = chargeEnv; break;
                case 3: m = (chargeEnv + squareEnv) * 0.5; break;
                default: break;
            }

            // Wail swell.
            if (wailFast)
            {
                lastWailFast = true;
                wailEnv += (1.0 - wailEnv) * fastSwell;
            }
            else if (wailSlow)
            {
                lastWailFast = false;
                wailEnv += (1.0 - wailEnv) * slowSwell;
            }
            else
            {
                wailEnv = std::max (wailEnv - (lastWailFast ? fastRelease : slowRelease), 0.0);
            }

            // Frequency with sweep, wail and bend.
            if (d != terms.depth)
            {
                terms.depth = d;
                terms.depthRatio = std::exp2 (d / 12.0) - 1.0;
            }

            if (wr != terms.wailRange)
            {
                terms.wailRange = wr;
                terms.wailRatio = std::exp2 (wr / 12.0) - 1.0;
            }

            double f = p + terms.depthRatio * p * m + terms.wailRatio * p * wailEnv;

            bend += (bendTarget - bend) * bendStep;
            if (std::abs (bend) > 1e-4)
                f *= std::exp2 (bend);

            frequency = juce::jlimit (20.0, 7500.0, f);
            const double dt = frequency / sr;

            // Pulse duty and chop gate.
            double duty, gateTarget = 1.0;
            if (chopMode)
            {
                duty = 0.47;
                gateTarget = pw > lfoPhase ? 1.0 : 0.0;
            }
            else
            {
                const double pwEff = routeNow != 0 ? pw - (1.0 - m) * 0.18 : pw;
                duty = juce::jlimit (0.08, 0.92, pwEff);
            }

            gateSmooth += (gateTarget - gateSmooth) * gateStep;

            // Band-limited pulse.
            oscPhase += dt;
            if (oscPhase >= 1.0)
                oscPhase -= 1.0;

            double q = oscPhase - duty;
            if (q < 0.0)
                q += 1.0;

            const double s = (duty > oscPhase ? 1.0 : -1.0) + polyBlep (oscPhase, dt) - polyBlep (q, dt);

            // Drive, edge and body, tone, output smoothing.
            if (drv != terms.drive)
            {
                terms.drive = drv;
                terms.driveHigh = std::tanh ((1.0 * 0.8 + 0.07) * (drv * 6.0 + 1.0));
                terms.driveLow = std::tanh ((-1.0 * 0.8 + 0.07) * (drv * 6.0 + 1.0));
            }

            const double x = s == 1.0 ? terms.driveHigh
                           : s == -1.0 ? terms.driveLow
                           : std::tanh ((s * 0.8 + 0.07) * (drv * 6.0 + 1.0));

            const double h = hpState * hpCoef + (x - hpPrevIn);
            hpPrevIn = x;
            hpState = h;
            lowState += (x - lowState) * lowCoef;

            if (tn != terms.tone)
            {
                terms.tone = tn;
                terms.toneStep = 1.0 - std::exp (-twoPi * tn / sr);
            }

            toneState += terms.toneStep * ((lowState * 0.8 + h) - toneState);
            outState += (toneState - outState) * outStep;

            amp = ampTarget + (amp - ampTarget) * ampCoef;

            const double chop = chopMode ? gateSmooth * 0.95 + 0.05 : 1.0;
            out[i] += (float) (outState * lvl * amp * chop);
        }
    };

    if (anySmoothing)
        renderSamples (std::false_type {});
    else
        renderSamples (std::true_type {});

    derived = terms;

    lastFrequency.store ((float) frequency, std::memory_order_relaxed);
}
