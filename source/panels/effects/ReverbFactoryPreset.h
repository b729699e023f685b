#pragma once

#include <array>

/** One built-in tank setting of the reverb strip: the values of its six tank knobs. */
struct ReverbFactoryPreset
{
    const char* name;
    float decay, tone, mix, width, boing, dwell;

    static constexpr int numPresets = 5;

    /** The built-in settings in menu order; row 1, "ONE SPRING", is the strip's first sound. */
    static const std::array<ReverbFactoryPreset, numPresets>& table() noexcept;
};
