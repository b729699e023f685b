#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/Sse2Support.h"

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

   #if VELTRANE_SSE2
    /** `safeSample` for four samples, with identical results. */
    inline __m128 safeSample (__m128 x) noexcept
    {
        const __m128 magnitude = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        const __m128 finite = _mm_cmple_ps (magnitude, _mm_set1_ps (3.40282347e+38f)); // false for NaN and inf
        const __m128 limited = _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-1000.0f)), _mm_set1_ps (1000.0f));
        return _mm_and_ps (finite, limited);
    }

   #endif

    /** `safeSample` over a run of samples. */
    inline void safeSamples (const float* in, float* out, int count) noexcept
    {
        int i = 0;
       #if VELTRANE_SSE2
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps (out + i, safeSample (_mm_loadu_ps (in + i)));
       #endif
        for (; i < count; ++i)
            out[i] = safeSample (in[i]);
    }

    /** A finite value limited to lo..hi; a non-finite one gives `fallback`. */
    inline float finiteClamp (float v, float lo, float hi, float fallback) noexcept
    {
        return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
    }

    //==============================================================================
    /*
        tanh within 1e-7 of the true value (absolute) over the whole float range, at a fraction of
        the library's cost. Below 0.625 in magnitude an odd polynomial keeps small signals exact in
        relative terms; above it, 1 - 2 / (exp (2|x|) + 1) with exp built from a power-of-two split
        and a polynomial for the fraction. The scalar and SSE forms give identical bits.
    */
    namespace TanhApprox
    {
        constexpr float smallLimit = 0.625f;
        constexpr float largeLimit = 9.0f;          // tanh (9) is 1 within float resolution
        constexpr float twoLog2e = 2.8853900817779268f;
        constexpr float p0 = 1.0f, p1 = -0.33333259862947528f, p2 = 0.13331114055689769f,
                        p3 = -0.053720107656628939f, p4 = 0.020588191454586372f, p5 = -0.0056571351843803915f;
        constexpr float e0 = 1.0f, e1 = 0.6931472067028326f, e2 = 0.24022650922288758f, e3 = 0.055503272266703021f,
                        e4 = 0.0096180566785246381f, e5 = 0.0013400428177615838f, e6 = 0.00015461444698569129f;
    }

    inline float tanhApprox (float x) noexcept
    {
        using namespace TanhApprox;
        const float a = std::abs (x);

        if (a < smallLimit)
        {
            const float t = x * x;
            return x * (((((p5 * t + p4) * t + p3) * t + p2) * t + p1) * t + p0);
        }

        const float y = (a < largeLimit ? a : largeLimit) * twoLog2e; // a NaN lands on the limit
        const int n = (int) (y + 0.5f);
        const float f = y - (float) n;
        const float fraction = (((((e6 * f + e5) * f + e4) * f + e3) * f + e2) * f + e1) * f + e0;

        const std::uint32_t scaleBits = (std::uint32_t) (n + 127) << 23;
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));

        const float r = 1.0f - 2.0f / (fraction * scale + 1.0f);
        return std::signbit (x) ? -r : r;
    }

   #if VELTRANE_SSE2
    inline __m128 tanhApprox (__m128 x) noexcept
    {
        using namespace TanhApprox;
        const __m128 signMask = _mm_set1_ps (-0.0f);
        const __m128 sign = _mm_and_ps (x, signMask);
        const __m128 a = _mm_andnot_ps (signMask, x);

        const __m128 t = _mm_mul_ps (x, x);
        __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (p5), t), _mm_set1_ps (p4));
        p = _mm_add_ps (_mm_mul_ps (p, t), _mm_set1_ps (p3));
        p = _mm_add_ps (_mm_mul_ps (p, t), _mm_set1_ps (p2));
        p = _mm_add_ps (_mm_mul_ps (p, t), _mm_set1_ps (p1));
        p = _mm_add_ps (_mm_mul_ps (p, t), _mm_set1_ps (p0));
        const __m128 small = _mm_mul_ps (x, p);

        const __m128 y = _mm_mul_ps (_mm_min_ps (a, _mm_set1_ps (largeLimit)), _mm_set1_ps (twoLog2e));
        const __m128i n = _mm_cvttps_epi32 (_mm_add_ps (y, _mm_set1_ps (0.5f)));
        const __m128 f = _mm_sub_ps (y, _mm_cvtepi32_ps (n));
        __m128 q = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (e6), f), _mm_set1_ps (e5));
        q = _mm_add_ps (_mm_mul_ps (q, f), _mm_set1_ps (e4));
        q = _mm_add_ps (_mm_mul_ps (q, f), _mm_set1_ps (e3));
        q = _mm_add_ps (_mm_mul_ps (q, f), _mm_set1_ps (e2));
        q = _mm_add_ps (_mm_mul_ps (q, f), _mm_set1_ps (e1));
        q = _mm_add_ps (_mm_mul_ps (q, f), _mm_set1_ps (e0));
        const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 large = _mm_or_ps (_mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (_mm_mul_ps (q, scale), one))), sign);

        const __m128 isSmall = _mm_cmplt_ps (a, _mm_set1_ps (smallLimit));
        return _mm_or_ps (_mm_and_ps (isSmall, small), _mm_andnot_ps (isSmall, large));
    }
   #endif
}
