#include "dsp/TransistorVoice.h"
#include <cmath>
#include <limits>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // The sweep kinds the loop is specialised for: the four routes, then the two special modes.
    constexpr int chopSweep = 4, relaxSweep = 5;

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

    // Parts of the loop that provably leave their state where it is for the whole call are left
    // out: a wail that has fallen to zero with no wail held, a bend at zero with nothing bending,
    // an amplitude or chop gate at the fixed point of its own step. Each step of such a part
    // would give back the state it was given, and its contribution to the sound is an exact zero
    // or one, so the samples are the same.
    const bool wailIdle = ! wailFast && ! wailSlow && wailEnv == 0.0;
    const bool bendIdle = bendTarget == 0.0 && bend == 0.0;
    const bool ampSettled = ampTarget + (amp - ampTarget) * ampCoef == amp;
    const bool gateSettled = ! chopMode && gateSmooth + (1.0 - gateSmooth) * gateStep == gateSmooth;
    const bool quietParts = specialised && wailIdle && bendIdle && ampSettled && (chopMode || gateSettled);

    // A route out of range keeps the general loop.
    const int sweep = chopMode ? chopSweep : relaxMode ? relaxSweep : (routeNow >= 0 && routeNow <= 3) ? routeNow : -1;

    const auto renderSamples = [&] (auto restFlag, auto sweepKind, auto quietFlag)
    {
        constexpr bool atRest = decltype (restFlag)::value;
        constexpr int fixedSweep = decltype (sweepKind)::value;
        constexpr bool quiet = decltype (quietFlag)::value;

        const bool chopping = fixedSweep >= 0 ? fixedSweep == chopSweep : chopMode;
        const bool relaxing = fixedSweep >= 0 ? fixedSweep == relaxSweep : relaxMode;
        const int routing = fixedSweep < 0 ? routeNow : chopping ? 1 : relaxing ? 2 : fixedSweep;

        std::array<double, numSmoothers> settled {};
        for (size_t k = 0; k < settled.size(); ++k)
            settled[k] = smoothers[k].getTargetValue();

        const auto next = [this, &settled] (int index)
        {
            return atRest ? settled[(size_t) index] : smoothers[(size_t) index].getNextValue();
        };

        // The state, in locals for the loop.
        double lfo = lfoPhase, charged = chargeEnv, squared = squareEnv, wail = wailEnv, bent = bend;
        double gate = gateSmooth, phase = oscPhase, hpIn = hpPrevIn, hp = hpState, low = lowState;
        double toned = toneState, smoothedOut = outState, level = amp, freq = frequency;
        bool high = relaxHigh, fastWail = lastWailFast;

        // At rest the settings are constants: what depends on them alone is worked out here,
        // once, by the same expressions the loop would use.
        if (atRest)
        {
            const double d = settled[depthIndex], wr = settled[wailRangeIndex];
            const double drv = settled[driveIndex], tn = settled[toneIndex];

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

            if (drv != terms.drive)
            {
                terms.drive = drv;
                terms.driveHigh = std::tanh ((1.0 * 0.8 + 0.07) * (drv * 6.0 + 1.0));
                terms.driveLow = std::tanh ((-1.0 * 0.8 + 0.07) * (drv * 6.0 + 1.0));
            }

            if (tn != terms.tone)
            {
                terms.tone = tn;
                terms.toneStep = 1.0 - std::exp (-twoPi * tn / sr);
            }
        }

        const double restSweepStep = settled[rateIndex] / sr;
        const double restDepthScale = terms.depthRatio * settled[pitchIndex];
        const double restWailScale = terms.wailRatio * settled[pitchIndex];
        const double restPlateaus[] = { terms.driveLow, terms.driveHigh };   // looked up, not selected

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
            lfo += atRest ? restSweepStep : r / sr;
            if (lfo >= 1.0)
                lfo -= 1.0;

            // Called with the target as a constant in each half of the sweep, a long-lasting
            // and so well-predicted branch, rather than a selected value.
            const auto followTarget = [&] (double target)
            {
                if (target > charged)
                    charged += (target - charged) * chargeStep;
                else
                    charged = std::max (charged - fallStep, target);

                squared += (target - squared) * squareSmooth;
            };

            if (relaxing)
            {
                if (charged > 0.985)
                    high = true;
                else if (charged < 0.015)
                    high = false;

                followTarget (high ? 0.0 : 1.0);
            }
            else if (lfo < 0.5)
            {
                followTarget (1.0);
            }
            else
            {
                followTarget (0.0);
            }

            double m = 0.0;
            switch (routing)
            {
                case 1: m = chopping ? 0.0 : squared; break;
                case 2: m = charged; break;
                case 3: m = (charged + squared) * 0.5; break;
                default: break;
            }

            // Wail swell.
            if (! quiet)
            {
                if (wailFast)
                {
                    fastWail = true;
                    wail += (1.0 - wail) * fastSwell;
                }
                else if (wailSlow)
                {
                    fastWail = false;
                    wail += (1.0 - wail) * slowSwell;
                }
                else
                {
                    wail = std::max (wail - (fastWail ? fastRelease : slowRelease), 0.0);
                }
            }

            // Frequency with sweep, wail and bend.
            if (! atRest && d != terms.depth)
            {
                terms.depth = d;
                terms.depthRatio = std::exp2 (d / 12.0) - 1.0;
            }

            if (! atRest && wr != terms.wailRange)
            {
                terms.wailRange = wr;
                terms.wailRatio = std::exp2 (wr / 12.0) - 1.0;
            }

            // With the wail at zero its term is an exact zero, and adding it changes no bit of
            // the positive sum before it.
            double f = p + (atRest ? restDepthScale : terms.depthRatio * p) * m;
            if (! quiet)
                f = f + (atRest ? restWailScale : terms.wailRatio * p) * wail;

            if (! quiet)
            {
                bent += (bendTarget - bent) * bendStep;
                if (std::abs (bent) > 1e-4)
                    f *= std::exp2 (bent);
            }

            // Quiet and at rest, f = p + (a finite product of terms >= 0) >= p >= 40: only the
            // top of the range can bind.
            freq = atRest && quiet ? std::min (7500.0, f) : juce::jlimit (20.0, 7500.0, f);
            const double dt = freq / sr;

            // Pulse duty and chop gate.
            double duty;
            if (chopping)
            {
                duty = 0.47;
                gate += ((pw > lfo ? 1.0 : 0.0) - gate) * gateStep;
            }
            else
            {
                const double pwEff = routing != 0 ? pw - (1.0 - m) * 0.18 : pw;
                duty = juce::jlimit (0.08, 0.92, pwEff);

                if (! quiet)
                    gate += (1.0 - gate) * gateStep;
            }

            // Band-limited pulse: the two-sample corrections (polyBlep, with dt > 0 here) apply
            // only next to the edges; elsewhere the pulse sits on one of its two plateaus.
            phase += dt;
            if (phase >= 1.0)
                phase -= 1.0;

            double q = phase - duty;
            if (q < 0.0)
                q += 1.0;

            const double edge = 1.0 - dt;
            const bool nearEdge = phase < dt || phase > edge || q < dt || q > edge;

            if (! atRest && drv != terms.drive)
            {
                terms.drive = drv;
                terms.driveHigh = std::tanh ((1.0 * 0.8 + 0.07) * (drv * 6.0 + 1.0));
                terms.driveLow = std::tanh ((-1.0 * 0.8 + 0.07) * (drv * 6.0 + 1.0));
            }

            // Drive, edge and body, tone, output smoothing.
            double x;
            if (! nearEdge)
            {
                x = atRest ? restPlateaus[duty > phase ? 1 : 0] : duty > phase ? terms.driveHigh : terms.driveLow;
            }
            else
            {
                const double s = (duty > phase ? 1.0 : -1.0) + polyBlep (phase, dt) - polyBlep (q, dt);
                x = s == 1.0 ? terms.driveHigh
                  : s == -1.0 ? terms.driveLow
                  : std::tanh ((s * 0.8 + 0.07) * (drv * 6.0 + 1.0));
            }

            const double h = hp * hpCoef + (x - hpIn);
            hpIn = x;
            hp = h;
            low += (x - low) * lowCoef;

            if (! atRest && tn != terms.tone)
            {
                terms.tone = tn;
                terms.toneStep = 1.0 - std::exp (-twoPi * tn / sr);
            }

            toned += terms.toneStep * ((low * 0.8 + h) - toned);
            smoothedOut += (toned - smoothedOut) * outStep;

            if (! quiet)
                level = ampTarget + (level - ampTarget) * ampCoef;

            const double chop = chopping ? gate * 0.95 + 0.05 : 1.0;
            out[i] += (float) (smoothedOut * lvl * level * chop);
        }

        // A part left out has stepped to its fixed point: the one step the loop would have
        // taken turns a zero of either sign into +0.
        if (quiet)
        {
            wail = 0.0;
            bent = 0.0;
        }

        lfoPhase = lfo; chargeEnv = charged; squareEnv = squared; wailEnv = wail; bend = bent;
        gateSmooth = gate; oscPhase = phase; hpPrevIn = hpIn; hpState = hp; lowState = low;
        toneState = toned; outState = smoothedOut; amp = level; frequency = freq;
        relaxHigh = high; lastWailFast = fastWail;
    };

    using Any = std::integral_constant<int, -1>;
    using False = std::false_type;
    using True = std::true_type;

    const auto atRestWith = [&] (auto sweepKind)
    {
        if (quietParts)
            renderSamples (True {}, sweepKind, True {});
        else
            renderSamples (True {}, sweepKind, False {});
    };

    switch (anySmoothing || ! specialised ? -1 : sweep)
    {
        case 0:          atRestWith (std::integral_constant<int, 0> {}); break;
        case 1:          atRestWith (std::integral_constant<int, 1> {}); break;
        case 2:          atRestWith (std::integral_constant<int, 2> {}); break;
        case 3:          atRestWith (std::integral_constant<int, 3> {}); break;
        case chopSweep:  atRestWith (std::integral_constant<int, chopSweep> {}); break;
        case relaxSweep: atRestWith (std::integral_constant<int, relaxSweep> {}); break;
        default:         renderSamples (False {}, Any {}, False {}); break;
    }

    derived = terms;

    lastFrequency.store ((float) frequency, std::memory_order_relaxed);
}
