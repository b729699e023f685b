#pragma once

#include <juce_core/juce_core.h>
#include <array>

/** What the reverb strip's output-filter knob selects: low- or high-pass at a cutoff, or open. With
    detents the cutoff is one of eight points; without, it sweeps smoothly between the outer two. */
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

    /** True when the cutoff is exactly one of the eight points. */
    static bool isPoint (float cutoffHz) noexcept;

    /** True when the smooth sweep can reach the cutoff: a finite number from the lowest point to the highest. */
    static bool isInSweep (float cutoffHz) noexcept;

    /** The smooth sweep's cutoff at `reach`, how far the knob has moved from its open end (0..1, the
        share of travel the eighths count in): the open end's point at the first eighth, the far
        end's at 1, logarithmic in between. Low-pass runs down from the top point, high-pass up
        from the bottom one. */
    static float sweptCutoff (double reach, bool highPass) noexcept;

    /** The reach at which the sweep gives a cutoff (held to the sweep's span; not a number counts as the top). */
    static double sweepReach (float cutoffHz, bool highPass) noexcept;
};
