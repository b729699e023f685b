#pragma once

#include <array>

/** One built-in echo setting of the delay strip: the values of its five knobs. */
struct DelayFactoryPreset
{
    const char* name;
    float delayMs, feedback, mix, damp, output;

    static constexpr int numPresets = 12;

    /** The built-in settings in menu order. */
    static const std::array<DelayFactoryPreset, numPresets>& table() noexcept;
};
