#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/** Small numeric pieces shared by the spring reverb, its tank and its lines. */
namespace SpringMath
{
    /**
        Filter states below this magnitude are set to exactly zero. Under flush-to-zero a one-pole
        state can otherwise stall just above the smallest normal number instead of reaching zero,
        and a tail that never reaches zero keeps the whole tank busy.
    */
    constexpr float tinyState = 1.0e-20f;

    inline float flushTiny (float v) noexcept
    {
        return std::abs (v) < tinyState ? 0.0f : v;
    }

    /** One step of the 32-bit xorshift generator; returns the new state. */
    inline std::uint32_t xorshift (std::uint32_t& s) noexcept
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }

    /** White noise in -1..1 from the low 24 bits of a generator state. */
    inline float noiseFrom (std::uint32_t s) noexcept
    {
        return (float) (s & 0xFFFFFFu) / 8388607.5f - 1.0f;
    }

    /**
        A design frequency limited to 0.49 of the sample rate, so a corner set for 44.1 kHz and up
        never lands above Nyquist (where a biquad turns unstable) at 22.05 or 32 kHz.
    */
    inline double designFrequency (double hz, double sampleRate) noexcept
    {
        return std::min (hz, 0.49 * sampleRate);
    }

    /** 1 - exp(-2π f / sr): the step of a one-pole low-pass with corner f. */
    inline double onePoleStep (double hz, double sampleRate) noexcept
    {
        return 1.0 - std::exp (-2.0 * 3.14159265358979323846 * designFrequency (hz, sampleRate) / sampleRate);
    }

    /**
        An input sample as the reverb takes it: non-finite values become silence and absurd ones
        are limited far above any real signal, so no state can overflow.
    */
    inline float safeSample (float x) noexcept
    {
        return std::isfinite (x) ? std::clamp (x, -1000.0f, 1000.0f) : 0.0f;
    }

    /** A finite value limited to lo..hi; a non-finite one gives `fallback`. */
    inline float finiteClamp (float v, float lo, float hi, float fallback) noexcept
    {
        return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
    }
}
