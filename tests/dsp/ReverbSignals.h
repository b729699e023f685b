#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** Test signals for the reverb and its tank. */
namespace ReverbSignals
{
    /** Uniform white noise of the given peak amplitude, reproducible from its seed. */
    std::vector<float> noise (int length, float amplitude, juce::int64 seed = 11);

    /** A wailing, clipped tone like the siren at full send. */
    std::vector<float> sirenLike (int length, double sampleRate, float amplitude);
}
