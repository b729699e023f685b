/*
 * Turns an output-filter setting into its readout text and maps cutoffs to and from the knob.
 * nearestPoint picks the closest detent, isPoint and isInSweep test a cutoff, and sweptCutoff and
 * sweepReach are inverse logarithmic maps between knob reach and cutoff across the span of the
 * outer two points.
 */
#include "panels/effects/ReverbOutputFilterSetting.h"

#include <algorithm>
#include <cmath>

juce::String ReverbOutputFilterSetting::text() const
{
    if (! isOn)
        return "OPEN";

    // At 1000 Hz and above the cutoff reads in kHz to one decimal (2200 gives "2.2k"); below it is
    // cut to whole hertz (330 gives "330 Hz").
    const auto frequency = cutoffHz >= 1000.0f ? juce::String (cutoffHz / 1000.0f, 1) + "k"
                                               : juce::String ((int) cutoffHz) + " Hz";

    return frequency + (highPass ? " HP" : " LP");
}

int ReverbOutputFilterSetting::nearestPoint (float cutoffHz) noexcept
{
    // The cutoff is clamped to 38..20000 Hz and compared in log distance; for 800 Hz the distance
    // to 1030 is about 0.25 and to 330 about 0.89, so index 3 wins, and on an exact tie the lower
    // index stays because the test is strict.
    const float c = std::isfinite (cutoffHz) ? juce::jlimit (38.0f, 20000.0f, cutoffHz) : 20000.0f;
    const float target = std::log (c);

    int best = 0;

    for (int k = 1; k < (int) points.size(); ++k)
        if (std::abs (std::log (points[(size_t) k]) - target) < std::abs (std::log (points[(size_t) best]) - target))
            best = k;

    return best;
}

bool ReverbOutputFilterSetting::isPoint (float cutoffHz) noexcept
{
    // Exact float equality: only a cutoff stored as exactly one of the eight values counts.
    return std::find (points.begin(), points.end(), cutoffHz) != points.end();
}

bool ReverbOutputFilterSetting::isInSweep (float cutoffHz) noexcept
{
    return std::isfinite (cutoffHz) && cutoffHz >= points.front() && cutoffHz <= points.back();
}

namespace
{
    // The sweep starts where the first detent sits, so both ends agree with the stepped knob; the
    // short stretch between the open band and that detent holds the first cutoff.
    constexpr double sweepStart = 0.125;

    double sweepSpan() noexcept
    {
        return std::log ((double) ReverbOutputFilterSetting::points.back() / (double) ReverbOutputFilterSetting::points.front());
    }
}

float ReverbOutputFilterSetting::sweptCutoff (double reach, bool highPass) noexcept
{
    const double r = std::isfinite (reach) ? reach : 0.0;
    // Reach up to 0.125 gives u = 0, the open end's point; reach 0.5625 gives u = 0.5.
    const double u = juce::jlimit (0.0, 1.0, (r - sweepStart) / (1.0 - sweepStart));
    const double lowest = points.front(), highest = points.back();
    // Low-pass at u = 0.5 gives 8100 / sqrt(8100 / 50), about 636 Hz; high-pass at the same u
    // gives 50 * sqrt(162), also about 636 Hz, the geometric middle.
    const double hz = highPass ? lowest * std::exp (u * sweepSpan()) : highest * std::exp (-u * sweepSpan());

    return juce::jlimit (points.front(), points.back(), (float) hz);
}

double ReverbOutputFilterSetting::sweepReach (float cutoffHz, bool highPass) noexcept
{
    const float c = std::isfinite (cutoffHz) ? juce::jlimit (points.front(), points.back(), cutoffHz) : points.back();
    const double u = highPass ? std::log ((double) c / (double) points.front()) / sweepSpan()
                              : std::log ((double) points.back() / (double) c) / sweepSpan();

    // The inverse of sweptCutoff: u is mapped back into 0.125..1.
    return sweepStart + (1.0 - sweepStart) * juce::jlimit (0.0, 1.0, u);
}
