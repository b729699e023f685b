#pragma once

#include <juce_core/juce_core.h>
#include <array>

/** What the reverb strip's output-filter knob selects: one of eight points, low- or high-pass, or open. */
struct ReverbOutputFilterSetting
{
    float cutoffHz = 20000.0f;
    bool highPass = false;
    bool isOn = false;

    /** The eight filter points in Hz, low to high. */
    static constexpr std::array<float, 8> points { 50.0f, 120.0f, 330.0f, 1030.0f, 2200.0f, 3300.0f, 4700.0f, 8100.0f };

    /** "OPEN", or the cutoff and the filter type: "50 Hz HP", "2.2k LP". */
    juce::String text() const;

    /** The point nearest a cutoff on a logarithmic scale; a cutoff that is not a finite number counts as the top. */
    static int nearestPoint (float cutoffHz) noexcept;
};
