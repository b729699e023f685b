#pragma once

#include <cstdint>
#include <cstring>

/** Whether a run of samples is exact silence: every sample +0 or -0 (NaN and denormals count as sound). */
struct SilentSamples
{
    static bool check (const float* samples, int count) noexcept
    {
        // On the bit patterns, so the loop vectorises and a NaN cannot slip through a compare.
        std::uint32_t bits = 0;
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t b;
            std::memcpy (&b, samples + i, sizeof b);
            bits |= b & 0x7fffffffu;
        }
        return bits == 0;
    }
};
