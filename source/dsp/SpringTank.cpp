#include "dsp/SpringTank.h"
#include "dsp/SpringMath.h"

#include <algorithm>
#include <cmath>

using SpringMath::flushTiny;

void SpringTank::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;

    stages = requestedStages;
    sampleRate = newSampleRate;
    stageLength = (int) std::clamp (std::lround (sampleRate / (2.0 * stageSpacingHz)), 1L, (long) SpringLine::maxStageLength);

    double s = spread.load (std::memory_order_relaxed);
    s = std::isfinite (s) ? std::clamp (s, 0.0, 0.5) : 0.03;

    left.prepare (sampleRate, (1.0 - s) * nominalDelaySeconds, stages, stageLength, leftSeed);
    right.prepare (sampleRate, (1.0 + s) * nominalDelaySeconds, stages, stageLength, rightSeed);

    leftToneCoef = rightToneCoef = (float) SpringMath::onePoleStep (5200.0, sampleRate);
    leftBassCoef = rightBassCoef = (float) SpringMath::onePoleStep (180.0, sampleRate);

    const auto setUp = [this] (juce::SmoothedValue<float>& smoother, const std::atomic<float>& control, float fallback)
    {
        smoother.reset ((int) std::floor (0.02 * sampleRate));
        smoother.setCurrentAndTargetValue (SpringMath::finiteClamp (control.load (std::memory_order_relaxed), 0.0f, 1.0f, fallback));
    };

    setUp (dwellSmoother, dwell, 0.25f);
    setUp (decaySmoother, tankDecay, 0.55f);
    setUp (dampingSmoother, tankDamping, 0.35f);
    setUp (dispersionSmoother, dispersionAmount, 0.62f);

    leftToneState = rightToneState = leftBassState = rightBassState = 0.0f;
    controls = {};
    prepared = true;
}

void SpringTank::reset() noexcept
{
    left.clear();
    right.clear();
    leftToneState = rightToneState = leftBassState = rightBassState = 0.0f;
}

void SpringTank::startCrash (float amplitude) noexcept
{
    left.startCrash (amplitude);
    right.startCrash (amplitude);
}

void SpringTank::retargetSmoothers() noexcept
{
    const auto retarget = [] (juce::SmoothedValue<float>& smoother, const std::atomic<float>& control)
    {
        const float v = control.load (std::memory_order_relaxed);
        if (std::isfinite (v))
            smoother.setTargetValue (std::clamp (v, 0.0f, 1.0f));
    };

    retarget (dwellSmoother, dwell);
    retarget (decaySmoother, tankDecay);
    retarget (dampingSmoother, tankDamping);
    retarget (dispersionSmoother, dispersionAmount);
}

void SpringTank::advanceControls() noexcept
{
    auto& c = controls;

    if (const float v = dwellSmoother.getNextValue(); v != c.dwell)
    {
        c.dwell = v;
        c.drive = 1.0f + 19.0f * v;
        c.tanhOfDrive = std::tanh (c.drive);
    }

    if (const float v = decaySmoother.getNextValue(); v != c.decay)
    {
        c.decay = v;
        c.feedback = 0.55f + 0.42f * v;
    }

    if (const float v = dampingSmoother.getNextValue(); v != c.damping)
    {
        c.damping = v;
        c.toneStep = left.toneStep (2500.0f + 2500.0f * v);
    }

    if (const float v = dispersionSmoother.getNextValue(); v != c.dispersion)
    {
        c.dispersion = v;
        c.allpassCoef = 0.22f + 0.46f * v;
    }
}

float SpringTank::outputStage (float y, float& tone, float toneCoef, float& bass, float bassCoef) noexcept
{
    tone = flushTiny (tone + (y - tone) * toneCoef);
    bass = flushTiny (bass + (tone - bass) * bassCoef);
    return 0.75f * SpringMath::tanhApprox ((tone + 0.35f * bass) * 1.4f);
}

void SpringTank::process (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    if (! prepared || input == nullptr || outLeft == nullptr || outRight == nullptr || count <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    retargetSmoothers();

    for (int i = 0; i < count; ++i)
    {
        advanceControls();
        const auto& c = controls;

        // A damaged sample would otherwise ring in the springs for ever.
        const float x = SpringMath::safeSample (input[i]);

        const float yL = left.processSample (x, c.drive, c.tanhOfDrive, c.feedback, c.allpassCoef, c.toneStep);
        const float yR = right.processSample (x, c.drive, c.tanhOfDrive, c.feedback, c.allpassCoef, c.toneStep);

        outLeft[i] = outputStage (yL, leftToneState, leftToneCoef, leftBassState, leftBassCoef);
        outRight[i] = outputStage (yR, rightToneState, rightToneCoef, rightBassState, rightBassCoef);
    }
}
