/*
 * Makes deterministic test signals whose samples depend only on the arguments, so repeated calls
 * give identical vectors.
 */
#include "dsp/ReverbSignals.h"

#include <cmath>

namespace ReverbSignals
{
std::vector<float> noise (int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return v;
}

std::vector<float> sirenLike (int length, double sampleRate, float amplitude)
{
    constexpr double twoPi = 2.0 * 3.14159265358979323846;
    std::vector<float> v ((size_t) length);
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        // Frequency swings between 100 and 1100 Hz three times a second; accumulating the phase in
        // cycles keeps the wave continuous while the frequency moves.
        phase += (600.0 + 500.0 * std::sin (twoPi * 3.0 * t)) / sampleRate;
        // tanh(5·sin) squares off the wave, with peaks just under amplitude.
        v[i] = amplitude * (float) std::tanh (5.0 * std::sin (twoPi * phase));
    }
    return v;
}
}
