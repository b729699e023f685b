#include "panels/effects/ReverbOutputFilterSetting.h"

#include <cmath>

juce::String ReverbOutputFilterSetting::text() const
{
    if (! isOn)
        return "OPEN";

    const auto frequency = cutoffHz >= 1000.0f ? juce::String (cutoffHz / 1000.0f, 1) + "k"
                                               : juce::String ((int) cutoffHz) + " Hz";

    return frequency + (highPass ? " HP" : " LP");
}

int ReverbOutputFilterSetting::nearestPoint (float cutoffHz) noexcept
{
    const float c = std::isfinite (cutoffHz) ? juce::jlimit (38.0f, 20000.0f, cutoffHz) : 20000.0f;
    const float target = std::log (c);

    int best = 0;

    for (int k = 1; k < (int) points.size(); ++k)
        if (std::abs (std::log (points[(size_t) k]) - target) < std::abs (std::log (points[(size_t) best]) - target))
            best = k;

    return best;
}
