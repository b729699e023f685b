#include "dsp/TapeDelay.h"
#include "dsp/SilentSamples.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "dsp/Sse2Support.h"

namespace
{
    /** A setting's value as the echo may use it: non-finite falls back to the default, then the range. */
    float setting (float v, float fallback, float lo, float hi) noexcept
    {
        return juce::jlimit (lo, hi, std::isfinite (v) ? v : fallback);
    }

    float setting (const std::atomic<float>& field, float fallback, float lo, float hi) noexcept
    {
        return setting (field.load (std::memory_order_relaxed), fallback, lo, hi);
    }

    /** A setting as read, bit for bit, so that a changed sign of zero or a NaN counts as a change. */
    std::uint32_t bitsOf (const std::atomic<float>& field) noexcept
    {
        const float v = field.load (std::memory_order_relaxed);
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    float floatOf (std::uint32_t bits) noexcept
    {
        float v;
        std::memcpy (&v, &bits, sizeof (v));
        return v;
    }

    /** Clamp to ±1 for the input ring; NaN becomes silence. */
    float sendSample (float x) noexcept
    {
        return x >= -1.0f ? (x <= 1.0f ? x : 1.0f) : (x < -1.0f ? -1.0f : 0.0f);
    }

    /** Adds `gain` times `count` samples of a send channel (none: silence) into a run of the input ring. */
    void addSend (const float* source, float gain, float* ring, int count) noexcept
    {
        int i = 0;

       #if VELTRANE_SSE2
        if (source != nullptr)
        {
            // sendSample four at a time: at or above -1, the lesser of x and 1; below, -1; NaN, 0.
            const __m128 gainLanes = _mm_set1_ps (gain), one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f);
            for (; i + 4 <= count; i += 4)
            {
                const __m128 x = _mm_mul_ps (gainLanes, _mm_loadu_ps (source + i));
                const __m128 inRange = _mm_cmpge_ps (x, minusOne);
                const __m128 clamped = _mm_or_ps (_mm_and_ps (inRange, _mm_min_ps (x, one)),
                                                  _mm_andnot_ps (inRange, _mm_and_ps (_mm_cmplt_ps (x, minusOne), minusOne)));
                _mm_storeu_ps (ring + i, _mm_add_ps (_mm_loadu_ps (ring + i), clamped));
            }
        }
       #endif

        for (; i < count; ++i)
            ring[i] += sendSample (source != nullptr ? gain * source[i] : 0.0f);
    }

   #if ! VELTRANE_SSE2
    /** Clamp to ±1.5 for the tape; tiny or NaN values become exactly zero, so the loop can fall silent. */
    float tapeSample (float x) noexcept
    {
        if (! (std::abs (x) >= 1.0e-20f))
            return 0.0f;

        return x > 1.5f ? 1.5f : (x < -1.5f ? -1.5f : x);
    }
   #endif

    /** Frozen loop: gentle knee above 0.75 instead of saturation and limiting. */
    float holdKnee (float x) noexcept
    {
        const float magnitude = std::abs (x);
        if (magnitude <= 0.75f)
            return x;

        const float bent = 0.75f + 0.2f * TapeDelay::tanhPade ((magnitude - 0.75f) / 0.2f);
        return x < 0.0f ? -bent : bent;
    }

    /** Wet output soft limit above ±1.2; tops out just above ±1.35. */
    float softLimit (float y) noexcept
    {
        if (y > 1.2f)
            return 1.2f + 0.15f * TapeDelay::tanhPade ((y - 1.2f) * 3.0f);

        if (y < -1.2f)
            return -1.2f + 0.15f * TapeDelay::tanhPade ((y + 1.2f) * 3.0f);

        return y;
    }

    /** One step of the delay glide towards `target`. */
    float glideTowards (float glide, float target) noexcept
    {
        const float glided = glide + (target - glide) * 0.0008f;
        // Near the target the step drops below the float resolution of a long delay; creep on by
        // the smallest step so the glide still arrives.
        return (glided != glide || glided == target) ? glided : std::nextafter (glide, target);
    }

    /** Calls `visit (start, length)` for the one or two runs of a ring that `count` samples from `from` cover. */
    template <typename Visit>
    void forRingRuns (int from, int count, int ringLength, Visit&& visit)
    {
        const int first = juce::jmin (count, ringLength - from);
        visit (from, first);
        if (count > first)
            visit (0, count - first);
    }

    constexpr float tinyState = 1.0e-20f;

   #if VELTRANE_SSE2
    /*
        The echo in SSE lanes: the recursive filters with left and right side by side (and a second
        filter pair beside them), everything else four samples of one channel at a time. Every
        lane operation is the scalar one in the same order, with no fused multiply-add, so each
        lane computes exactly what the per-sample code would.
    */

    // Constants in lanes, kept in memory: written in place, GCC rebuilds each one in a register
    // (two instructions) every time round a loop that has no register to spare for it, where a
    // load from memory costs one instruction or none.
    const __m128 signBits = _mm_set1_ps (-0.0f), ones = _mm_set1_ps (1.0f), minusOnes = _mm_set1_ps (-1.0f);
    const __m128 halves = _mm_set1_ps (0.5f), quarters = _mm_set1_ps (0.25f), twoPi = _mm_set1_ps (6.283185f);
    const __m128 sineTerms[] = { _mm_set1_ps (-1.0f / 39916800.0f), _mm_set1_ps (1.0f / 362880.0f), _mm_set1_ps (-1.0f / 5040.0f),
                                 _mm_set1_ps (1.0f / 120.0f), _mm_set1_ps (-1.0f / 6.0f) };
    const __m128 twentySevens = _mm_set1_ps (27.0f), nines = _mm_set1_ps (9.0f), fours = _mm_set1_ps (4.0f), minusFours = _mm_set1_ps (-4.0f);
    const __m128 feedLimit = _mm_set1_ps (0.98f), minusFeedLimit = _mm_set1_ps (-0.98f);
    const __m128 tapeLimit = _mm_set1_ps (1.5f), minusTapeLimit = _mm_set1_ps (-1.5f), tinyStates = _mm_set1_ps (tinyState);
    const __m128 softLimitStart = _mm_set1_ps (1.2f);

    inline __m128 magnitude (__m128 v) noexcept            { return _mm_andnot_ps (signBits, v); }

    inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    /** `clamp (lo, hi, v)` as jlimit does it, for values that are not NaN. */
    inline __m128 clampLanes (__m128 v, __m128 lo, __m128 hi) noexcept
    {
        return _mm_min_ps (_mm_max_ps (v, lo), hi);
    }

    inline __m128 clampLanes (__m128 v, float lo, float hi) noexcept
    {
        return clampLanes (v, _mm_set1_ps (lo), _mm_set1_ps (hi));
    }

    inline bool anyLane (__m128 mask) noexcept              { return _mm_movemask_ps (mask) != 0; }

    /** A scalar shaping applied to each lane, for the rare stages that have no lane form. */
    template <typename Shape>
    __m128 eachLane (__m128 v, Shape&& shape) noexcept
    {
        alignas (16) float x[4];
        _mm_store_ps (x, v);
        return _mm_setr_ps (shape (x[0]), shape (x[1]), shape (x[2]), shape (x[3]));
    }

    /**
        TapeDelay::sineOfPhase in lanes, for phases in 0..1 already rounded to float. The fold
        works on the magnitude and puts the sign back at the end: rounding is symmetric about zero
        and the series is odd, so every step is the scalar one up to its sign.
    */
    inline __m128 sineLanes (__m128 p) noexcept
    {
        // Above half a cycle: p - 1. Then its sign and magnitude.
        p = select (_mm_cmpgt_ps (p, halves), _mm_sub_ps (p, ones), p);
        const __m128 sign = _mm_and_ps (p, signBits);
        __m128 a = magnitude (p);

        // Beyond a quarter: 0.5 - p, or -0.5 - p below zero.
        a = select (_mm_cmpgt_ps (a, quarters), _mm_sub_ps (halves, a), a);

        const __m128 x = _mm_mul_ps (twoPi, a);
        const __m128 x2 = _mm_mul_ps (x, x);
        __m128 series = _mm_add_ps (sineTerms[1], _mm_mul_ps (x2, sineTerms[0]));
        series = _mm_add_ps (sineTerms[2], _mm_mul_ps (x2, series));
        series = _mm_add_ps (sineTerms[3], _mm_mul_ps (x2, series));
        series = _mm_add_ps (sineTerms[4], _mm_mul_ps (x2, series));
        series = _mm_add_ps (ones, _mm_mul_ps (x2, series));
        return _mm_xor_ps (_mm_mul_ps (x, series), sign);
    }

    /** TapeDelay::tanhPade in lanes. */
    inline __m128 tanhPadeLanes (__m128 x) noexcept
    {
        const __m128 x2 = _mm_mul_ps (x, x);
        const __m128 ratio = _mm_div_ps (_mm_mul_ps (x, _mm_add_ps (x2, twentySevens)),
                                         _mm_add_ps (_mm_mul_ps (nines, x2), twentySevens));
        const __m128 saturated = select (_mm_cmpgt_ps (x, fours), ones, ratio);
        return select (_mm_cmplt_ps (x, minusFours), minusOnes, saturated);
    }

    /**
        Transposed direct-form II biquads for a block: one left/right pair in the two low lanes and
        another pair, or a stage that stays silent, in the two high lanes.
    */
    struct BiquadLanes
    {
        /** The coefficients as orderLanes put them, the states as orderStates put them. */
        template <typename Coefficients, typename States>
        BiquadLanes (const Coefficients& c, const States& states) noexcept
            : b0 (_mm_load_ps (c.b0)), b1 (_mm_load_ps (c.b1)), b2 (_mm_load_ps (c.b2)),
              a1 (_mm_load_ps (c.a1)), a2 (_mm_load_ps (c.a2)),
              s1 (_mm_load_ps (states.s1)), s2 (_mm_load_ps (states.s2))
        {
        }

        /** Puts one pair's states in the low lanes and another's (or zeros) in the high lanes. */
        template <typename States, typename Pair>
        static void orderStates (States& states, const Pair& low, const Pair* high) noexcept
        {
            _mm_store_ps (states.s1, gather (low, high, [] (const auto& f) { return f.s1; }));
            _mm_store_ps (states.s2, gather (low, high, [] (const auto& f) { return f.s2; }));
        }

        /** Puts one pair's coefficients in the low lanes and another's (or zeros) in the high lanes. */
        template <typename Coefficients, typename Pair>
        static void orderLanes (Coefficients& c, const Pair& low, const Pair* high) noexcept
        {
            _mm_store_ps (c.b0, gather (low, high, [] (const auto& f) { return f.b0; }));
            _mm_store_ps (c.b1, gather (low, high, [] (const auto& f) { return f.b1; }));
            _mm_store_ps (c.b2, gather (low, high, [] (const auto& f) { return f.b2; }));
            _mm_store_ps (c.a1, gather (low, high, [] (const auto& f) { return f.a1; }));
            _mm_store_ps (c.a2, gather (low, high, [] (const auto& f) { return f.a2; }));
        }

        /**
            Writes the states back, zeroing those that are tiny or not finite (as Biquad::settle
            does), so a tail ends in true silence.
        */
        template <typename States>
        void storeSettledStates (States& states) const noexcept
        {
            const auto settled = [] (__m128 s)
            {
                const __m128 size = magnitude (s);
                return _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (size, tinyStates),
                                               _mm_cmplt_ps (size, _mm_set1_ps (std::numeric_limits<float>::infinity()))), s);
            };

            _mm_store_ps (states.s1, settled (s1));
            _mm_store_ps (states.s2, settled (s2));
        }

        __m128 process (__m128 x) noexcept
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), s1);
            s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), s2);
            s2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
            return y;
        }

        __m128 b0, b1, b2, a1, a2, s1, s2;

    private:
        template <typename Pair, typename Get>
        static __m128 gather (const Pair& low, const Pair* high, Get&& get) noexcept
        {
            return high != nullptr ? _mm_setr_ps (get (low[0]), get (low[1]), get ((*high)[0]), get ((*high)[1]))
                                   : _mm_setr_ps (get (low[0]), get (low[1]), 0.0f, 0.0f);
        }
    };

    /** Samples the echo computes in one run; its working arrays live on the stack. */
    constexpr int maxRun = 64;

    /**
        Where the read head sits for each sample of a run: between the older sample and the one
        after it (the ring's first, after its last).
    */
    struct ReadPositions
    {
        alignas (16) float weights[2 * maxRun];   // the older and the newer sample's weight, side by side
        alignas (16) int older[maxRun];
        alignas (16) int whole[maxRun];           // whole samples behind the write head
        bool readWraps;                           // whether any older sample is the ring's last
    };

    /** What the read head's modulation needs from the block's settings. */
    struct ReadHeadShape { float wowMs, flutterMs, msToSamples, longest; };

    /**
        Fills `at` for `count` samples (a multiple of four) of a run that starts at ring position
        `writeStart` and does not cross the ring's end: the wow and flutter phases (as float pairs)
        modulate the delay, which is `delays` per sample or `restingDelay` throughout. Returns the
        smallest distance (in samples) between the read and the write head.
    */
    inline float findReadPositions (ReadPositions& at, const float* phases, const float* delays, float restingDelay,
                                    int count, const ReadHeadShape& shape, int writeStart, int ringLength) noexcept
    {
        const __m128i ring = _mm_set1_epi32 (ringLength), none = _mm_setzero_si128(), one = _mm_set1_epi32 (1);
        const __m128i last = _mm_set1_epi32 (ringLength - 1);
        __m128i atRingEnd = none;
        const bool wow = shape.wowMs > 0.0f, flutter = shape.flutterMs > 0.0f;
        __m128 nearest = _mm_set1_ps (shape.longest);

        for (int g = 0; g < count; g += 4)
        {
            // Wow and flutter, in ms.
            __m128 modMs = _mm_setzero_ps();
            if (wow || flutter)
            {
                const __m128 first = sineLanes (_mm_load_ps (phases + 2 * g)), second = sineLanes (_mm_load_ps (phases + 2 * g + 4));
                if (wow)     modMs = _mm_add_ps (modMs, _mm_mul_ps (_mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)), _mm_set1_ps (shape.wowMs)));
                if (flutter) modMs = _mm_add_ps (modMs, _mm_mul_ps (_mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)), _mm_set1_ps (shape.flutterMs)));
            }

            // Read behind the write head: at least one sample, at most the whole ring.
            const __m128 delay = delays != nullptr ? _mm_load_ps (delays + g) : _mm_set1_ps (restingDelay);
            const __m128 offset = clampLanes (_mm_add_ps (delay, _mm_mul_ps (modMs, _mm_set1_ps (shape.msToSamples))), 1.0f, shape.longest);
            nearest = _mm_min_ps (nearest, offset);

            const __m128i whole = _mm_cvttps_epi32 (offset);
            const __m128 fraction = _mm_sub_ps (offset, _mm_cvtepi32_ps (whole));
            const __m128 rest = _mm_sub_ps (ones, fraction);
            _mm_store_ps (at.weights + 2 * g, _mm_unpacklo_ps (fraction, rest));
            _mm_store_ps (at.weights + 2 * g + 4, _mm_unpackhi_ps (fraction, rest));
            _mm_store_si128 (reinterpret_cast<__m128i*> (at.whole + g), whole);

            // The older sample sits one before the newer, whole samples behind the write head.
            const __m128i writeHead = _mm_add_epi32 (_mm_set1_epi32 (writeStart + g), _mm_setr_epi32 (0, 1, 2, 3));
            __m128i older = _mm_sub_epi32 (_mm_sub_epi32 (writeHead, whole), one);
            older = _mm_add_epi32 (older, _mm_and_si128 (_mm_cmplt_epi32 (older, none), ring));
            _mm_store_si128 (reinterpret_cast<__m128i*> (at.older + g), older);
            atRingEnd = _mm_or_si128 (atRingEnd, _mm_cmpeq_epi32 (older, last));
        }

        at.readWraps = _mm_movemask_epi8 (atRingEnd) != 0;

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, nearest);
        return std::min ({ lanes[0], lanes[1], lanes[2], lanes[3] });
    }

    /** A ramp's values for the next `count` samples. */
    template <typename Smoother>
    void rampInto (Smoother& ramp, float* values, int count) noexcept
    {
        if (ramp.isSmoothing())
            for (int i = 0; i < count; ++i)
                values[i] = ramp.getNextValue();
        else
            std::fill (values, values + count, ramp.getTargetValue());
    }

    /**
        The worn head for samples `from` to `to` of a run: reads the tape between the two samples
        of each read position and writes the head's output as left/right pairs into `wet`. A
        frozen loop keeps a quarter of the head's colour. The head's low-pass and high-pass run in
        the low lanes of `first` and `second`; the send's band filters that are on (`sendStages`)
        run beside them in the high lanes, and the filtered send goes as pairs into `sends`.
    */
    template <bool damped, bool frozen, int sendStages>
    void runHead (BiquadLanes& first, BiquadLanes& second, BiquadLanes& damping, const float* tapeL, const float* tapeR,
                  int ringLength, const float* sendL, const float* sendR, const ReadPositions& at, int from, int to,
                  float* wet, float* sends) noexcept
    {
        const auto pairAt = [] (const float* p) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); };
        const int last = ringLength - 1;

        // Local copies, so the states stay in registers across the stores.
        auto f = first, s = second, d = damping;

        const auto run = [&] (auto readMayWrap)
        {
            for (int i = from; i < to; ++i)
            {
                // Each channel's older and newer sample, then both weighted: { older L, older R, newer L, newer R }.
                const int older = at.older[i];
                __m128 left, right;
                if (decltype (readMayWrap)::value && older == last)
                {
                    left = _mm_unpacklo_ps (_mm_load_ss (tapeL + older), _mm_load_ss (tapeL));
                    right = _mm_unpacklo_ps (_mm_load_ss (tapeR + older), _mm_load_ss (tapeR));
                }
                else
                {
                    left = pairAt (tapeL + older);
                    right = pairAt (tapeR + older);
                }

                const __m128 weights = pairAt (at.weights + 2 * i);
                const __m128 weighted = _mm_mul_ps (_mm_unpacklo_ps (left, right), _mm_unpacklo_ps (weights, weights));
                const __m128 read = _mm_add_ps (weighted, _mm_movehl_ps (weighted, weighted));

                __m128 x = read;
                if constexpr (sendStages > 0)
                    x = _mm_movelh_ps (read, _mm_unpacklo_ps (_mm_load_ss (sendL + i), _mm_load_ss (sendR + i)));

                const __m128 firstOut = f.process (x);
                __m128 y = s.process (firstOut);

                if constexpr (sendStages == 1) _mm_storeh_pi (reinterpret_cast<__m64*> (sends + 2 * i), firstOut);
                if constexpr (sendStages == 2) _mm_storeh_pi (reinterpret_cast<__m64*> (sends + 2 * i), y);

                if constexpr (damped) y = d.process (y);
                if constexpr (frozen) y = _mm_add_ps (read, _mm_mul_ps (_mm_sub_ps (y, read), quarters));
                _mm_storel_pi (reinterpret_cast<__m64*> (wet + 2 * i), y);
            }
        };

        // Only a read whose older sample is the ring's last needs its newer one from the start.
        if (at.readWraps)
            run (std::true_type());
        else
            run (std::false_type());

        first = f;
        second = s;
        damping = d;
    }

    using HeadRun = void (*) (BiquadLanes&, BiquadLanes&, BiquadLanes&, const float*, const float*, int, const float*, const float*,
                              const ReadPositions&, int, int, float*, float*);

    /** runHead for the block's switches: [damped][frozen][send stages]. */
    constexpr HeadRun headRuns[2][2][3] = {
        { { runHead<false, false, 0>, runHead<false, false, 1>, runHead<false, false, 2> },
          { runHead<false, true, 0>,  runHead<false, true, 1>,  runHead<false, true, 2> } },
        { { runHead<true, false, 0>,  runHead<true, false, 1>,  runHead<true, false, 2> },
          { runHead<true, true, 0>,   runHead<true, true, 1>,   runHead<true, true, 2> } }
    };

    /** The block's settings for what the head's output becomes, ready in lanes. */
    struct FeedShape
    {
        FeedShape (float drive, float inverseDrive, float wetGain, bool isFrozen) noexcept
            : driveLanes (_mm_set1_ps (drive)), inverseDriveLanes (_mm_set1_ps (inverseDrive)),
              wetGainLanes (_mm_set1_ps (wetGain)), driving (drive > 0.01f), frozen (isFrozen)
        {
        }

        __m128 driveLanes, inverseDriveLanes, wetGainLanes;
        bool driving, frozen;
    };

    /** The left and the right channel of four left/right pairs. */
    forcedinline void splitPairs (const float* pairs, __m128& left, __m128& right) noexcept
    {
        const __m128 p = _mm_loadu_ps (pairs), q = _mm_loadu_ps (pairs + 4);
        left = _mm_shuffle_ps (p, q, _MM_SHUFFLE (2, 0, 2, 0));
        right = _mm_shuffle_ps (p, q, _MM_SHUFFLE (3, 1, 3, 1));
    }

    /** The drive's saturation: tanhPade of the drive times the signal, divided by the drive. */
    forcedinline __m128 saturateFour (const FeedShape& shape, __m128 fed) noexcept
    {
        return _mm_mul_ps (tanhPadeLanes (_mm_mul_ps (fed, shape.driveLanes)), shape.inverseDriveLanes);
    }

    /** Past unity the loop is held below ±0.92 by a tanh instead of the hard limit. */
    forcedinline __m128 overUnityFour (__m128 fed) noexcept
    {
        return eachLane (fed, [] (float x) { return 0.92f * TapeDelay::fastTanh (x * (1.0f / 0.92f)); });
    }

    /**
        Four samples of one channel's feedback: saturated and limited, or bent by the frozen loop's
        knee. The ramps may move within the four: `saturating` and `overUnity` say per sample
        whether the drive has input to shape and whether the feedback is past unity.
    */
    forcedinline __m128 feedFour (const FeedShape& shape, __m128 wet, __m128 fb, __m128 saturating, __m128 overUnity) noexcept
    {
        __m128 fed = _mm_mul_ps (wet, fb);

        if (shape.frozen)
            return eachLane (fed, holdKnee);

        if (anyLane (saturating))
            fed = select (saturating, saturateFour (shape, fed), fed);

        const __m128 limited = clampLanes (fed, minusFeedLimit, feedLimit);
        return anyLane (overUnity) ? select (overUnity, overUnityFour (fed), limited) : limited;
    }

    /** feedFour for ramps that stand still, so each choice holds for the whole run. */
    forcedinline __m128 feedFour (const FeedShape& shape, __m128 wet, __m128 fb, bool saturating, bool overUnity) noexcept
    {
        __m128 fed = _mm_mul_ps (wet, fb);

        if (shape.frozen)
            return eachLane (fed, holdKnee);

        if (saturating)
            fed = saturateFour (shape, fed);

        return overUnity ? overUnityFour (fed) : clampLanes (fed, minusFeedLimit, feedLimit);
    }

    /**
        Four samples of one channel onto the tape: the send plus the feedback, where tiny or NaN
        values become exactly zero and the rest is clamped to ±1.5. Returns which of them sound.
    */
    forcedinline int writeFour (__m128 fed, __m128 inGain, __m128 send, float* tape) noexcept
    {
        __m128 written = _mm_add_ps (_mm_mul_ps (inGain, send), fed);
        written = _mm_and_ps (_mm_cmpge_ps (magnitude (written), tinyStates), written);
        written = clampLanes (written, minusTapeLimit, tapeLimit);
        _mm_storeu_ps (tape, written);
        return _mm_movemask_ps (_mm_cmpneq_ps (written, _mm_setzero_ps()));
    }

    /**
        Four samples of one channel's wet signal, soft-limited, added into the output (if the
        channel is there). The soft limit only bends what passes ±1.2. Then -(0 - y): y, except
        that a zero of either sign becomes -0, so a silent echo adds -0, which leaves every sample
        as it is and a skipped block need not touch the output.
    */
    forcedinline void emitFour (const FeedShape& shape, __m128 wet, float* out, __m128& peak) noexcept
    {
        __m128 y = _mm_mul_ps (shape.wetGainLanes, wet);
        if (anyLane (_mm_cmpgt_ps (magnitude (y), softLimitStart)))
            y = eachLane (y, softLimit);

        y = _mm_xor_ps (_mm_sub_ps (_mm_setzero_ps(), y), signBits);
        peak = _mm_max_ps (peak, magnitude (y));

        if (out != nullptr)
            _mm_storeu_ps (out, _mm_add_ps (_mm_loadu_ps (out), y));
    }

    inline float* offsetOrNull (float* p, int i) noexcept              { return p != nullptr ? p + i : nullptr; }
    inline const float* offsetOrNull (const float* p, int i) noexcept  { return p != nullptr ? p + i : nullptr; }

    /** A run's feedback amounts and input gates: per sample while they ramp, else one value each. */
    struct Ramps
    {
        const float* feedback;
        const float* gain;
        float steadyFeedback, steadyGain;
        bool steady;
    };

    /**
        `groups` groups of four samples from the head's output (left/right pairs) to the tape and
        the output: the feedback plus the send onto the tape, then the wet signal into the output.
        The send is either left/right pairs (`sendPairs`, from the band filters) or the input
        ring's two runs. Returns the last sample that wrote sound, or -1.
    */
    template <bool sendPairs>
    int feedGroups (const FeedShape& shape, const float* wet, const float* sends, const float* sendL, const float* sendR,
                    const Ramps& ramps, float* tapeL, float* tapeR, float* outL, float* outR, int groups, __m128& peak) noexcept
    {
        static constexpr int highestLane[16] = { -1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3 };
        int last = -1;

        const auto sendsAt = [&] (int i, __m128& l, __m128& r)
        {
            if constexpr (sendPairs)
            {
                splitPairs (sends + 2 * i, l, r);
            }
            else
            {
                l = _mm_loadu_ps (sendL + i);
                r = _mm_loadu_ps (sendR + i);
            }
        };

        if (ramps.steady)
        {
            const __m128 fb = _mm_set1_ps (ramps.steadyFeedback), inGain = _mm_set1_ps (ramps.steadyGain);
            const bool saturating = shape.driving && ramps.steadyGain > 0.01f, overUnity = ramps.steadyFeedback > 0.99f;

            for (int i = 0; i < 4 * groups; i += 4)
            {
                __m128 wetL, wetR, sL, sR;
                splitPairs (wet + 2 * i, wetL, wetR);
                sendsAt (i, sL, sR);

                const int sound = writeFour (feedFour (shape, wetL, fb, saturating, overUnity), inGain, sL, tapeL + i)
                                | writeFour (feedFour (shape, wetR, fb, saturating, overUnity), inGain, sR, tapeR + i);
                if (sound != 0)
                    last = i + highestLane[sound];
            }
        }
        else
        {
            for (int i = 0; i < 4 * groups; i += 4)
            {
                __m128 wetL, wetR, sL, sR;
                splitPairs (wet + 2 * i, wetL, wetR);
                sendsAt (i, sL, sR);

                const __m128 fb = _mm_loadu_ps (ramps.feedback + i), inGain = _mm_loadu_ps (ramps.gain + i);
                const __m128 saturating = shape.driving ? _mm_cmpgt_ps (inGain, _mm_set1_ps (0.01f)) : _mm_setzero_ps();
                const __m128 overUnity = _mm_cmpgt_ps (fb, _mm_set1_ps (0.99f));

                const int sound = writeFour (feedFour (shape, wetL, fb, saturating, overUnity), inGain, sL, tapeL + i)
                                | writeFour (feedFour (shape, wetR, fb, saturating, overUnity), inGain, sR, tapeR + i);
                if (sound != 0)
                    last = i + highestLane[sound];
            }
        }

        // A local peak: the output stores cannot then make it go back to memory.
        __m128 highest = peak;
        for (int i = 0; i < 4 * groups; i += 4)
        {
            __m128 wetL, wetR;
            splitPairs (wet + 2 * i, wetL, wetR);
            emitFour (shape, wetL, offsetOrNull (outL, i), highest);
            emitFour (shape, wetR, offsetOrNull (outR, i), highest);
        }
        peak = highest;

        return last;
    }

    /**
        Samples `from` to `to` of a run through feedGroups; the arrays are indexed from the run's
        start, the tape and output pointers point at it. A last group of fewer than four goes
        through zero-padded copies, whose extra lanes write and add silence: they neither sound
        nor raise the peak. Returns the last sample (from the run's start) that wrote sound, or -1.
    */
    template <bool sendPairs>
    int feedRun (const FeedShape& shape, const float* wet, const float* sends, const float* sendL, const float* sendR,
                 const Ramps& ramps, float* tapeL, float* tapeR, float* outL, float* outR, int from, int to, __m128& peak) noexcept
    {
        const int groups = (to - from) / 4;
        const auto rampsFrom = [&ramps] (int i) { return Ramps { ramps.feedback + i, ramps.gain + i, ramps.steadyFeedback, ramps.steadyGain, ramps.steady }; };

        int last = feedGroups<sendPairs> (shape, wet + 2 * from, offsetOrNull (sends, 2 * from), offsetOrNull (sendL, from),
                                          offsetOrNull (sendR, from), rampsFrom (from), tapeL + from, tapeR + from,
                                          offsetOrNull (outL, from), offsetOrNull (outR, from), groups, peak);
        if (last >= 0)
            last += from;

        const int i = from + 4 * groups;
        if (const int left = to - i; left > 0)
        {
            alignas (16) float wetPart[8] = {}, sendPart[8] = {}, sendPartL[4] = {}, sendPartR[4] = {};
            alignas (16) float fbPart[4] = {}, gainPart[4] = {};
            alignas (16) float tapePartL[4] = {}, tapePartR[4] = {}, outPartL[4] = {}, outPartR[4] = {};
            std::copy (wet + 2 * i, wet + 2 * to, wetPart);
            if constexpr (sendPairs)
            {
                std::copy (sends + 2 * i, sends + 2 * to, sendPart);
            }
            else
            {
                std::copy (sendL + i, sendL + to, sendPartL);
                std::copy (sendR + i, sendR + to, sendPartR);
            }

            // The padding feeds back nothing: ramps that stand still go through per sample here.
            const Ramps rampsPart { fbPart, gainPart, 0.0f, 0.0f, false };
            std::fill (fbPart, fbPart + left, ramps.steadyFeedback);
            std::fill (gainPart, gainPart + left, ramps.steadyGain);
            if (! ramps.steady)
            {
                std::copy (ramps.feedback + i, ramps.feedback + to, fbPart);
                std::copy (ramps.gain + i, ramps.gain + to, gainPart);
            }

            if (outL != nullptr) std::copy (outL + i, outL + to, outPartL);
            if (outR != nullptr) std::copy (outR + i, outR + to, outPartR);

            const int sound = feedGroups<sendPairs> (shape, wetPart, sendPart, sendPartL, sendPartR, rampsPart, tapePartL, tapePartR,
                                                     outL != nullptr ? outPartL : nullptr, outR != nullptr ? outPartR : nullptr, 1, peak);

            std::copy (tapePartL, tapePartL + left, tapeL + i);
            std::copy (tapePartR, tapePartR + left, tapeR + i);
            if (outL != nullptr) std::copy (outPartL, outPartL + left, outL + i);
            if (outR != nullptr) std::copy (outPartR, outPartR + left, outR + i);

            if (sound >= 0)
                last = i + sound;
        }

        return last;
    }
   #endif
}

//==============================================================================
void TapeDelay::Biquad::setCoefficients (const std::array<float, 6>& c) noexcept
{
    // ArrayCoefficients come normalised (a0 = 1): { b0, b1, b2, a0, a1, a2 }.
    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[4];
    a2 = c[5];
}

void TapeDelay::Biquad::settle() noexcept
{
    // Under flush-to-zero a decaying biquad can hover around 1e-37 for ever.
    if (! (std::abs (s1) >= tinyState) || ! std::isfinite (s1)) s1 = 0.0f;
    if (! (std::abs (s2) >= tinyState) || ! std::isfinite (s2)) s2 = 0.0f;
}

//==============================================================================
TapeDelay::TapeDelay()
{
    inputGateSmoother.setCurrentAndTargetValue (1.0f);
    feedbackSmoother.setCurrentAndTargetValue (feedback.load());

    // The band filter follows the band switches from the start, as it does after any writer (a
    // session restore among them) sets them: a new instance sounds like its own saved session.
    setBands();
    designFilters();
}

float TapeDelay::tanhPade (float x) noexcept
{
    if (x > 4.0f)
        return 1.0f;

    if (x < -4.0f)
        return -1.0f;

    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

float TapeDelay::sineOfPhase (double phase) noexcept
{
    // Fold the cycle onto a quarter, where an odd series to x^11 is good to about 1e-7.
    float p = (float) phase;
    if (p > 0.5f) p -= 1.0f;
    if (p > 0.25f) p = 0.5f - p;
    else if (p < -0.25f) p = -0.5f - p;

    const float x = 6.283185f * p;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                  + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

float TapeDelay::fastTanh (float x) noexcept
{
    // 1 - 2 / (e^2|x| + 1): one exp instead of the library's expm1 and divisions; within 1e-7.
    const float magnitude = std::min (std::abs (x), 20.0f);
    const float t = 1.0f - 2.0f / (std::exp (2.0f * magnitude) + 1.0f);
    return x < 0.0f ? -t : t;
}

int TapeDelay::millisecondsToSamples (float ms, double sr, int ringLength) noexcept
{
    // In double and bounded before the conversion, so no stray time can overflow an int.
    const double samples = (double) ms * 0.001 * sr;
    if (! (samples >= 1.0))
        return 1;

    return (int) juce::jmin (samples, (double) juce::jmax (1, ringLength - 1));
}

//==============================================================================
void TapeDelay::prepare (const juce::dsp::ProcessSpec& setup)
{
    rate = (setup.sampleRate > 0.0 && std::isfinite (setup.sampleRate)) ? setup.sampleRate : 44100.0;
    ringLength = juce::jmax (2, (int) (rate * 4.0));
    sampleRate.store (rate);
    length.store (ringLength);

    tape.setSize (2, ringLength);
    input.setSize (2, ringLength);
    tape.clear();
    input.clear();
    silentWrites = ringLength;

    writeIndex = 0;
    sandHPhase = 0.0;
    sandHValue.store (0.5f);
    wowPhase = flutterPhase = 0.0;

    updateDelaySamples();
    smoothedDelay = (float) delaySamples.load();

    feedbackSmoother.reset ((int) std::floor (0.05 * rate));
    feedbackSmoother.setCurrentAndTargetValue (setting (feedback, 0.31f, 0.0f, maxFeedback));
    lastRampSec = 0.05f;
    inputGateSmoother.reset ((int) std::floor (0.01 * rate));
    inputGateSmoother.setCurrentAndTargetValue (1.0f);

    updateHighPass();
    updateBandLowPass();
    updateDampFilter();
    updateTapeFilters();
    designFilters();
    resetFilters();
}

void TapeDelay::reset()
{
    tape.clear();
    input.clear();
    silentWrites = ringLength;
    writeIndex = 0;
    resetFilters();
    wowPhase = flutterPhase = 0.0;
    updateDelaySamples();
    smoothedDelay = (float) delaySamples.load();
}

void TapeDelay::resetFilters() noexcept
{
    statesInLanes = false;

    for (auto* pair : { &bandHighPass, &bandLowPass, &dampLowPass, &tapeLowPass, &tapeHighPass })
        for (auto& f : *pair)
            f.clearState();
}

bool TapeDelay::loopIsSilent (bool dampOn, bool highPassOn, bool lowPassOn) const noexcept
{
    if (silentWrites < ringLength)
        return false;

    const auto still = [] (const BiquadPair& pair)
    {
        return pair[0].s1 == 0.0f && pair[0].s2 == 0.0f && pair[1].s1 == 0.0f && pair[1].s2 == 0.0f;
    };

    return still (tapeLowPass) && still (tapeHighPass)
        && (! dampOn || still (dampLowPass))
        && (! highPassOn || still (bandHighPass))
        && (! lowPassOn || still (bandLowPass));
}

bool TapeDelay::inputIsSilent (int count) const noexcept
{
    if (count > ringLength)
        return false;

    bool silent = true;
    forRingRuns (writeIndex, count, ringLength, [this, &silent] (int start, int runLength)
    {
        silent = silent && SilentSamples::check (input.getReadPointer (0, start), runLength)
                        && SilentSamples::check (input.getReadPointer (1, start), runLength);
    });
    return silent;
}

//==============================================================================
void TapeDelay::updateDelaySamples() noexcept
{
    const float ms = delayMs.load();
    const int samples = millisecondsToSamples (std::isfinite (ms) ? ms : 375.0f, sampleRate.load(), length.load());
    delaySamples.store (samples);
    sandHDelaySamples.store (samples);
}

void TapeDelay::setFeedback (float newFeedback) noexcept
{
    if (! std::isfinite (newFeedback))
        return;

    // The ramp time first: the audio thread reads the feedback before the ramp time, so it never
    // pairs the new target with an older ramp.
    feedbackRampSec.store (0.05f);
    feedback.store (juce::jlimit (0.0f, maxFeedback, newFeedback));
}

bool TapeDelay::replaceFeedback (float expected, float newFeedback, float rampSec, float tolerance) noexcept
{
    if (! std::isfinite (newFeedback) || ! std::isfinite (rampSec))
        return false;

    const auto holdsExpected = [expected, tolerance] (float v) { return std::abs (v - expected) <= tolerance; };
    float found = feedback.load();

    if (! holdsExpected (found))
        return false;

    const float target = juce::jlimit (0.0f, maxFeedback, newFeedback);

    // The ramp time first, as in setFeedback. Should the feedback move meanwhile, the ramp found
    // here goes back (unless a newer one has been stored).
    const float previousRampSec = feedbackRampSec.exchange (rampSec);

    // Each try compares with the value it last read: nothing written after that read is lost.
    do
    {
        if (feedback.compare_exchange_weak (found, target))
            return true;
    }
    while (holdsExpected (found));

    feedbackRampSec.compare_exchange_strong (rampSec, previousRampSec);
    return false;
}

void TapeDelay::beginThrow (float thrownLevel, float returnLevel) noexcept
{
    if (! std::isfinite (thrownLevel) || ! std::isfinite (returnLevel))
        return;

    thrownFeedback.store (juce::jlimit (0.0f, maxFeedback, thrownLevel));
    throwReturnFeedback.store (juce::jlimit (0.0f, maxFeedback, returnLevel));
}

bool TapeDelay::endThrow (float returnLevel, float rampSec) noexcept
{
    float returning = throwReturnFeedback.load();

    if (returning < 0.0f)
        return false;

    const bool wrote = replaceFeedback (thrownFeedback.load(), returnLevel, rampSec, 1.0e-4f);

    // Only after the feedback went back: a save in between still finds the throw on record. A
    // throw begun or forgotten meanwhile is left as it is.
    throwReturnFeedback.compare_exchange_strong (returning, -1.0f);
    return wrote;
}

void TapeDelay::forgetThrow() noexcept
{
    throwReturnFeedback.store (-1.0f);
}

float TapeDelay::settledFeedback() const noexcept
{
    const float level = feedback.load();
    const float returning = throwReturnFeedback.load();

    if (returning >= 0.0f && std::abs (level - thrownFeedback.load()) <= 1.0e-4f)
        return returning;

    return level;
}

void TapeDelay::publishDesign (std::atomic<float>& designHz, float hz) noexcept
{
    if (! (sampleRate.load (std::memory_order_relaxed) > 0.0))
        return;

    designHz.store (hz, std::memory_order_relaxed);
    designSerial.fetch_add (1, std::memory_order_release);
}

void TapeDelay::updateHighPass() noexcept     { publishDesign (designHighPassHz, hpFreq.load()); }
void TapeDelay::updateBandLowPass() noexcept  { publishDesign (designBandLowPassHz, lpFreq.load()); }
void TapeDelay::updateDampFilter() noexcept   { publishDesign (designDampHz, tapeLPFreq.load()); }
void TapeDelay::updateTapeFilters() noexcept  { publishDesign (designTapeHz, tapeLPFreq.load()); }

void TapeDelay::designFilters() noexcept
{
    // The serial first: a design published while this runs is picked up on the next block.
    appliedDesignSerial = designSerial.load (std::memory_order_acquire);

    // Kept below Nyquist so that low session rates never get an unstable feedback loop.
    const float highest = (float) (0.49 * rate);
    const auto frequency = [highest] (const std::atomic<float>& hz, float fallback, float lo, float hi)
    {
        return juce::jmin (highest, setting (hz, fallback, lo, hi));
    };

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto bandHighCoefficients = Design::makeHighPass (rate, frequency (designHighPassHz, 280.0f, minFilterFreq, maxFilterFreq), 0.707f);
    const auto bandLowCoefficients = Design::makeLowPass (rate, frequency (designBandLowPassHz, 20000.0f, minFilterFreq, maxFilterFreq), 0.707f);
    const auto damping = Design::makeLowPass (rate, frequency (designDampHz, 4500.0f, minTapeLPFreq, maxTapeLPFreq), 0.707f);
    const auto head = Design::makeLowPass (rate, frequency (designTapeHz, 4500.0f, minTapeLPFreq, maxTapeLPFreq), 0.6f);
    const auto rumble = Design::makeHighPass (rate, juce::jmin (highest, tapeHighPassFreq), 0.5f);

    for (int c = 0; c < 2; ++c)
    {
        bandHighPass[(size_t) c].setCoefficients (bandHighCoefficients);
        bandLowPass[(size_t) c].setCoefficients (bandLowCoefficients);
        dampLowPass[(size_t) c].setCoefficients (damping);
        tapeLowPass[(size_t) c].setCoefficients (head);
        tapeHighPass[(size_t) c].setCoefficients (rumble);
    }

    blockShape.valid = false;
}

void TapeDelay::shapeBlock (const std::array<std::uint32_t, BlockShape::numRaw>& raw, bool frozen, bool highPassOn, bool lowPassOn) noexcept
{
    // The lanes may be arranged anew.
    statesToPairs();

    auto& s = blockShape;
    s.raw = raw;
    s.frozen = frozen;
    s.highPassOn = highPassOn;
    s.lowPassOn = lowPassOn;

    const auto value = [&raw] (int i, float fallback, float lo, float hi) { return setting (floatOf (raw[(size_t) i]), fallback, lo, hi); };

    const float mixGain = value (0, 1.0f, 0.0f, 1.0f);
    const float outGain = value (1, 1.0f, 0.0f, 1.0f);
    s.wetGain = mixGain * outGain * (frozen ? 0.85f : 1.0f);

    s.wowStep = value (2, 0.5f, 0.0f, 3.0f) / rate;
    s.flutterStep = value (3, 6.0f, 0.0f, 15.0f) / rate;
    s.wowMs = value (4, 0.4f, 0.0f, 2.0f);
    s.flutterMs = value (5, 0.08f, 0.0f, 0.5f);
    s.drive = value (6, 1.5f, 0.0f, 4.0f);
    s.inverseDrive = s.drive > 0.0f ? 1.0f / s.drive : 0.0f;
    s.msToSamples = (float) (0.001 * rate);

    s.wanderStep = value (7, 2.0f, 0.1f, 20.0f) / rate;
    s.wanderMs = value (8, 100.0f, 0.0f, 500.0f);
    const float baseMs = floatOf (raw[9]);
    s.wanderCentreMs = std::isfinite (baseMs) ? baseMs : 375.0f;

    s.dampOn = value (10, 0.0f, 0.0f, 1.0f) > 0.01f;

   #if VELTRANE_SSE2
    const auto [firstSend, secondSend] = sendStagesInLanes (highPassOn, lowPassOn);
    BiquadLanes::orderLanes (s.first, tapeLowPass, firstSend);
    BiquadLanes::orderLanes (s.second, tapeHighPass, secondSend);
    BiquadLanes::orderLanes (s.damping, dampLowPass, static_cast<const BiquadPair*> (nullptr));
   #endif

    s.valid = true;
}

std::pair<TapeDelay::BiquadPair*, TapeDelay::BiquadPair*> TapeDelay::sendStagesInLanes (bool highPassOn, bool lowPassOn) noexcept
{
    // The send's band filters that are on ride in the head filters' spare lanes, in order.
    return { highPassOn ? &bandHighPass : (lowPassOn ? &bandLowPass : nullptr), highPassOn && lowPassOn ? &bandLowPass : nullptr };
}

void TapeDelay::statesToPairs() noexcept
{
    if (! statesInLanes)
        return;

    statesInLanes = false;

    const auto put = [] (const LaneStates& states, BiquadPair& low, BiquadPair* high)
    {
        low[0].s1 = states.s1[0];
        low[1].s1 = states.s1[1];
        low[0].s2 = states.s2[0];
        low[1].s2 = states.s2[1];

        if (high != nullptr)
        {
            (*high)[0].s1 = states.s1[2];
            (*high)[1].s1 = states.s1[3];
            (*high)[0].s2 = states.s2[2];
            (*high)[1].s2 = states.s2[3];
        }
    };

    // In the arrangement they were kept in.
    const auto [firstSend, secondSend] = sendStagesInLanes (blockShape.highPassOn, blockShape.lowPassOn);
    put (laneStates[0], tapeLowPass, firstSend);
    put (laneStates[1], tapeHighPass, secondSend);
    put (laneStates[2], dampLowPass, nullptr);
}

void TapeDelay::statesToLanes() noexcept
{
   #if VELTRANE_SSE2
    const auto [firstSend, secondSend] = sendStagesInLanes (blockShape.highPassOn, blockShape.lowPassOn);
    BiquadLanes::orderStates (laneStates[0], tapeLowPass, static_cast<const BiquadPair*> (firstSend));
    BiquadLanes::orderStates (laneStates[1], tapeHighPass, static_cast<const BiquadPair*> (secondSend));
    BiquadLanes::orderStates (laneStates[2], dampLowPass, static_cast<const BiquadPair*> (nullptr));
    statesInLanes = true;
   #endif
}

void TapeDelay::setBands() noexcept
{
    // A panel and a session load may both set the switches at once: one derivation at a time, so
    // the filter settings always match one whole set of switches. The audio thread never calls this.
    const juce::SpinLock::ScopedLockType lock (bandsLock);

    const float lo = bandSplitLow.load(), hi = bandSplitHigh.load();
    const bool low = bandLow.load(), mid = bandMid.load(), top = bandTop.load();

    if (low)
    {
        hpOn.store (false);

        if (top)
        {
            lpOn.store (false);
        }
        else
        {
            lpFreq.store (mid ? hi : lo);
            lpOn.store (true);
        }
    }
    else
    {
        hpFreq.store (mid ? lo : (top ? hi : 20000.0f));
        hpOn.store (true);

        if (mid && ! top)
        {
            lpFreq.store (hi);
            lpOn.store (true);
        }
        else
        {
            lpOn.store (false);
        }
    }

    updateHighPass();
    updateBandLowPass();
}

void TapeDelay::setHold (bool shouldHold) noexcept
{
    if (shouldHold)
    {
        feedbackRampSec.store (0.05f);
        hold.store (true);
        return;
    }

    if (hold.load())
        feedbackRampSec.store (2.2f);

    hold.store (false);
}

void TapeDelay::resetToDefaults() noexcept
{
    delayMs.store (375.0f);
    updateDelaySamples();
    setFeedback (0.31f);
    mix.store (1.0f);
    damp.store (0.0f);
    updateDampFilter();
    output.store (1.0f);
    bandLow.store (false);
    setBands();
    bandMid.store (true);
    setBands();
    bandTop.store (true);
    setBands();

    setHold (false);
    sandHOn.store (false);
    sandHDelaySamples.store (delaySamples.load());
    enabled.store (true);
    saturation.store (1.5f);
    tapeLPFreq.store (4500.0f);
    updateTapeFilters();
    sandHRate.store (0.1f);
    sandHDepth.store (0.0f);
}

//==============================================================================
void TapeDelay::addToInput (const juce::dsp::AudioBlock<const float>& block, float gain) noexcept
{
    if (! enabled.load (std::memory_order_relaxed) || ! (gain > 0.0f))
        return;

    if (input.getNumSamples() != ringLength || ringLength < 2)
        return;

    const int n = (int) block.getNumSamples();
    const auto channels = block.getNumChannels();
    const float* left = channels > 0 ? block.getChannelPointer (0) : nullptr;
    const float* right = channels > 1 ? block.getChannelPointer (1) : left;
    auto* ringL = input.getWritePointer (0);
    auto* ringR = input.getWritePointer (1);

    // In runs that stop at the ring's end.
    for (int done = 0, j = writeIndex; done < n;)
    {
        const int count = juce::jmin (n - done, ringLength - j);
        addSend (left != nullptr ? left + done : nullptr, gain, ringL + j, count);
        addSend (right != nullptr ? right + done : nullptr, gain, ringR + j, count);
        done += count;
        j += count;
        if (j == ringLength)
            j = 0;
    }
}

void TapeDelay::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! enabled.load (std::memory_order_relaxed))
        return;

    const int n = (int) block.getNumSamples();
    if (n <= 0 || tape.getNumSamples() != ringLength || ringLength < 2)
        return;

    // Block settings. `hold` and `feedback` before the ramp time: their writers store the ramp
    // time first.
    const bool frozen = hold.load();
    const float feedbackTarget = frozen ? 1.0f : setting (feedback, 0.31f, 0.0f, maxFeedback);
    const float rampSec = setting (feedbackRampSec, 0.05f, 0.0f, 60.0f);

    if (rampSec != lastRampSec)
    {
        const float current = feedbackSmoother.getCurrentValue();
        feedbackSmoother.reset ((int) std::floor (rampSec * rate));
        feedbackSmoother.setCurrentAndTargetValue (current);
        lastRampSec = rampSec;
    }

    feedbackSmoother.setTargetValue (feedbackTarget);
    inputGateSmoother.setTargetValue (frozen ? 0.0f : 1.0f);

    if (designSerial.load (std::memory_order_acquire) != appliedDesignSerial)
        designFilters();

    const bool highPassOn = hpOn.load (std::memory_order_relaxed);
    const bool lowPassOn = lpOn.load (std::memory_order_relaxed);

    // Each setting read once; what they come to is worked out again only when one changed.
    const std::array<std::uint32_t, BlockShape::numRaw> raw { bitsOf (mix), bitsOf (output), bitsOf (wowRate), bitsOf (flutterRate),
                                                             bitsOf (wowDepth), bitsOf (flutterDepth), bitsOf (saturation),
                                                             bitsOf (sandHRate), bitsOf (sandHDepth), bitsOf (delayMs), bitsOf (damp) };
    if (! blockShape.valid || raw != blockShape.raw || frozen != blockShape.frozen
        || highPassOn != blockShape.highPassOn || lowPassOn != blockShape.lowPassOn)
        shapeBlock (raw, frozen, highPassOn, lowPassOn);

    const float wetGain = blockShape.wetGain;
    const double wowStep = blockShape.wowStep, flutterStep = blockShape.flutterStep, wanderStep = blockShape.wanderStep;
    const float wowMs = blockShape.wowMs, flutterMs = blockShape.flutterMs;
    const float drive = blockShape.drive, inverseDrive = blockShape.inverseDrive;
    const float msToSamples = blockShape.msToSamples;
    const bool wander = sandHOn.load (std::memory_order_relaxed);
    const float wanderMs = blockShape.wanderMs, wanderCentreMs = blockShape.wanderCentreMs;

    const int longest = ringLength - 1;
    const float fixedDelay = (float) juce::jlimit (1, longest, delaySamples.load (std::memory_order_relaxed));
    int wanderDelay = juce::jlimit (1, longest, sandHDelaySamples.load (std::memory_order_relaxed));

    const bool dampOn = blockShape.dampOn;

    // A stage switched on starts from silence rather than from what it held when it stopped.
    if ((dampOn && ! dampWasOn) || (highPassOn && ! hpWasOn) || (lowPassOn && ! lpWasOn))
        statesToPairs();

    if (dampOn && ! dampWasOn)     for (auto& f : dampLowPass)  f.clearState();
    if (highPassOn && ! hpWasOn)   for (auto& f : bandHighPass) f.clearState();
    if (lowPassOn && ! lpWasOn)    for (auto& f : bandLowPass)  f.clearState();
    dampWasOn = dampOn;
    hpWasOn = highPassOn;
    lpWasOn = lowPassOn;

    float* tapeL = tape.getWritePointer (0);
    float* tapeR = tape.getWritePointer (1);
    float* inL = input.getWritePointer (0);
    float* inR = input.getWritePointer (1);
    const auto channels = block.getNumChannels();
    float* outL = channels > 0 ? block.getChannelPointer (0) : nullptr;
    float* outR = channels > 1 ? block.getChannelPointer (1) : nullptr;

    // Working copies of the loop state: the output block cannot alias them, so they stay in
    // registers instead of going back to memory every sample.
    double wow = wowPhase, flutter = flutterPhase, wanderPhase = sandHPhase;
    float glide = smoothedDelay;
    float blockPeak = 0.0f;
    int w = writeIndex;

    // What moves on whether or not anything sounds: the wow, flutter and wander phases, the
    // wander's random draws, and the delay glide. Shared by the computed and the skipped loop.
    const auto movePhases = [&]
    {
        wow += wowStep;
        if (wow >= 1.0) wow -= 1.0;
        flutter += flutterStep;
        if (flutter >= 1.0) flutter -= 1.0;
    };

    const auto moveDelay = [&]
    {
        // Sample-and-hold wander: a new random delay time at each step.
        if (wander)
        {
            wanderPhase += wanderStep;
            if (wanderPhase >= 1.0)
            {
                wanderPhase -= 1.0;
                const float value = random.nextFloat();
                sandHValue.store (value, std::memory_order_relaxed);
                const float ms = juce::jlimit (minDelayMs, maxDelayMs, wanderCentreMs + (value - 0.5f) * 2.0f * wanderMs);
                wanderDelay = millisecondsToSamples (ms, rate, ringLength);
                sandHDelaySamples.store (wanderDelay, std::memory_order_relaxed);
            }
        }

        glide = glideTowards (glide, wander ? (float) wanderDelay : fixedDelay);
    };

    const auto moveHeads = [&]
    {
        movePhases();
        moveDelay();
    };

    // Only a tape that has fallen silent asks the stages whether they are still.
    if (silentWrites >= ringLength)
        statesToPairs();

    skipped = skipWhenQuiet && loopIsSilent (dampOn, highPassOn, lowPassOn) && inputIsSilent (n);

    if (skipped)
    {
        // Silent tape, silent filters, nothing sent: every sample would read, filter, feed back
        // and write exact zeros. Only what moves on regardless is advanced, step by step as the
        // loop below would, so the phases and glides round the same way.
        for (int i = 0; i < n && feedbackSmoother.isSmoothing(); ++i)
            feedbackSmoother.getNextValue();

        for (int i = 0; i < n && inputGateSmoother.isSmoothing(); ++i)
            inputGateSmoother.getNextValue();

        if (! wander && glide == fixedDelay)
        {
            // The glide rests on its target (where its step is exactly zero): only the phases move.
            for (int i = 0; i < n; ++i)
                movePhases();
        }
        else
        {
            for (int i = 0; i < n; ++i)
                moveHeads();
        }

        // The ring is consumed (and any negative zero in it cleared) as the loop would.
        forRingRuns (w, n, ringLength, [inL, inR] (int from, int count)
        {
            std::fill (inL + from, inL + from + count, 0.0f);
            std::fill (inR + from, inR + from + count, 0.0f);
        });

        // The output is left alone: a silent echo adds -0, which changes no sample (see below).
        w = (w + n) % ringLength;
        silentWrites = juce::jmin (ringLength, silentWrites + n);
    }
    else
    {
        auto fbRamp = feedbackSmoother, gate = inputGateSmoother;
        int lastSoundWritten = -1;

       #if VELTRANE_SSE2
        // The block goes in runs that never cross the ring's end. Per run, first what does not
        // depend on the tape (head positions, ramps, the filtered send), four samples at a time
        // where it can; then the head filters sample by sample, which only the recursion needs;
        // then feedback, tape and output four samples at a time again.
        const FeedShape shape (drive, inverseDrive, wetGain, frozen);

        // The send's band filters that are on ride in the head filters' spare lanes, in order.
        const int sendStages = (highPassOn ? 1 : 0) + (lowPassOn ? 1 : 0);
        if (! statesInLanes)
            statesToLanes();

        BiquadLanes first (blockShape.first, laneStates[0]), second (blockShape.second, laneStates[1]),
                    damping (blockShape.damping, laneStates[2]);
        const HeadRun runHeadFor = headRuns[dampOn ? 1 : 0][frozen ? 1 : 0][sendStages];
        __m128 peak = _mm_setzero_ps();

        alignas (16) float phases[2 * maxRun];    // wow and flutter, side by side
        alignas (16) float heads[maxRun];         // the delay the head reads at, where it moves
        alignas (16) ReadPositions at;
        alignas (16) float feedbacks[maxRun], gains[maxRun];
        alignas (16) float wets[2 * maxRun];      // head output, left and right side by side
        alignas (16) float sends[2 * maxRun];     // filtered send, left and right side by side

        for (int done = 0; done < n;)
        {
            const int count = std::min ({ maxRun, n - done, ringLength - w });
            const int padded = (count + 3) & ~3;

            // Wow and flutter: both phases step in one register, with the scalar steps and wraps.
            // A phase only grows until it wraps, so if neither reached a cycle by the run's end,
            // none did on the way and the run needs no test per sample.
            const __m128d phaseStep = _mm_setr_pd (wowStep, flutterStep), cycle = _mm_set1_pd (1.0);
            __m128d phase = _mm_setr_pd (wow, flutter);
            for (int i = 0; i < count; ++i)
            {
                phase = _mm_add_pd (phase, phaseStep);
                _mm_storel_pi (reinterpret_cast<__m64*> (phases + 2 * i), _mm_cvtpd_ps (phase));
            }

            if (_mm_movemask_pd (_mm_cmpge_pd (phase, cycle)) != 0)
            {
                phase = _mm_setr_pd (wow, flutter);
                for (int i = 0; i < count; ++i)
                {
                    phase = _mm_add_pd (phase, phaseStep);
                    phase = _mm_sub_pd (phase, _mm_and_pd (_mm_cmpge_pd (phase, cycle), cycle));
                    _mm_storel_pi (reinterpret_cast<__m64*> (phases + 2 * i), _mm_cvtpd_ps (phase));
                }
            }
            wow = _mm_cvtsd_f64 (phase);
            flutter = _mm_cvtsd_f64 (_mm_unpackhi_pd (phase, phase));
            std::fill (phases + 2 * count, phases + 2 * padded, 0.0f);

            // The delay moves only while it glides or wanders; otherwise it is one value.
            const float restingDelay = glide;
            const bool delayMoves = wander || glide != fixedDelay;
            if (delayMoves)
            {
                for (int i = 0; i < count; ++i)
                {
                    moveDelay();
                    heads[i] = wander ? (float) wanderDelay : glide;
                }
                std::fill (heads + count, heads + padded, (float) longest);
            }

            const bool steady = ! fbRamp.isSmoothing() && ! gate.isSmoothing();
            if (! steady)
            {
                rampInto (fbRamp, feedbacks, count);
                rampInto (gate, gains, count);
            }
            const Ramps ramps { feedbacks, gains, fbRamp.getTargetValue(), gate.getTargetValue(), steady };

            const float nearest = findReadPositions (at, phases, delayMoves ? heads : nullptr, restingDelay, padded,
                                                     ReadHeadShape { wowMs, flutterMs, msToSamples, (float) longest },
                                                     w, ringLength);

            // A run's tape is written after its head filters ran, so no sample of a run may read
            // where an earlier sample of the same run writes. The delay keeps them apart except
            // at the shortest times, where the block goes in shorter runs.
            for (int from = 0; from < count;)
            {
                int to = count;
                if (! (nearest >= (float) count))
                    for (to = from + 1; to < count && at.whole[to] > to - from; ++to) {}

                runHeadFor (first, second, damping, tapeL, tapeR, ringLength, inL + w, inR + w, at, from, to, wets, sends);

                float* const outFrom = outL != nullptr ? outL + done : nullptr;
                float* const outFromR = outR != nullptr ? outR + done : nullptr;
                const int last = sendStages > 0
                    ? feedRun<true> (shape, wets, sends, nullptr, nullptr, ramps, tapeL + w, tapeR + w, outFrom, outFromR, from, to, peak)
                    : feedRun<false> (shape, wets, nullptr, inL + w, inR + w, ramps, tapeL + w, tapeR + w, outFrom, outFromR, from, to, peak);

                if (last >= 0)
                    lastSoundWritten = done + last;

                from = to;
            }

            std::fill (inL + w, inL + w + count, 0.0f);
            std::fill (inR + w, inR + w + count, 0.0f);

            done += count;
            w += count;
            if (w == ringLength)
                w = 0;
        }

        alignas (16) float peaks[4];
        _mm_store_ps (peaks, peak);
        blockPeak = std::max ({ peaks[0], peaks[1], peaks[2], peaks[3] });

        // Settled in lanes; the stages that did not run were settled when they last ran.
        first.storeSettledStates (laneStates[0]);
        second.storeSettledStates (laneStates[1]);
        damping.storeSettledStates (laneStates[2]);
       #else
        struct ReadHead { float fraction; int newer, older; };

        // Moves the heads one sample on and finds where the read head sits between two samples.
        const auto readHead = [&]
        {
            moveHeads();

            // Wow and flutter, in ms.
            float modMs = 0.0f;
            if (wowMs > 0.0f)     modMs += sineOfPhase (wow) * wowMs;
            if (flutterMs > 0.0f) modMs += sineOfPhase (flutter) * flutterMs;

            const float headDelay = wander ? (float) wanderDelay : glide;

            // Read behind the write head: at least one sample, at most the whole ring.
            const float offset = juce::jlimit (1.0f, (float) longest, headDelay + modMs * msToSamples);
            const int whole = (int) offset;
            int newer = w - whole;
            if (newer < 0) newer += ringLength;
            return ReadHead { offset - (float) whole, newer, newer == 0 ? ringLength - 1 : newer - 1 };
        };

        auto headLow = tapeLowPass, headHigh = tapeHighPass, damping = dampLowPass;
        auto sendHigh = bandHighPass, sendLow = bandLowPass;
        for (int i = 0; i < n; ++i)
        {
            const float fb = fbRamp.getNextValue();
            const float inGain = gate.getNextValue();

            const auto [fraction, newer, older] = readHead();

            const float readL = fraction * tapeL[older] + (1.0f - fraction) * tapeL[newer];
            const float readR = fraction * tapeR[older] + (1.0f - fraction) * tapeR[newer];

            // The worn head on every repeat; a frozen loop keeps a quarter of it.
            float wetL = headHigh[0].process (headLow[0].process (readL));
            float wetR = headHigh[1].process (headLow[1].process (readR));

            if (dampOn)
            {
                wetL = damping[0].process (wetL);
                wetR = damping[1].process (wetR);
            }

            if (frozen)
            {
                wetL = readL + (wetL - readL) * 0.25f;
                wetR = readR + (wetR - readR) * 0.25f;
            }

            float fbL = wetL * fb;
            float fbR = wetR * fb;

            if (frozen)
            {
                fbL = holdKnee (fbL);
                fbR = holdKnee (fbR);
            }
            else
            {
                if (drive > 0.01f && inGain > 0.01f)
                {
                    fbL = tanhPade (fbL * drive) * inverseDrive;
                    fbR = tanhPade (fbR * drive) * inverseDrive;
                }

                if (fb > 0.99f)
                {
                    fbL = 0.92f * fastTanh (fbL * (1.0f / 0.92f));
                    fbR = 0.92f * fastTanh (fbR * (1.0f / 0.92f));
                }
                else
                {
                    fbL = juce::jlimit (-0.98f, 0.98f, fbL);
                    fbR = juce::jlimit (-0.98f, 0.98f, fbR);
                }
            }

            // What the senders put in, through the band switches, then onto the tape.
            float sendL = inL[w];
            float sendR = inR[w];

            if (highPassOn)
            {
                sendL = sendHigh[0].process (sendL);
                sendR = sendHigh[1].process (sendR);
            }

            if (lowPassOn)
            {
                sendL = sendLow[0].process (sendL);
                sendR = sendLow[1].process (sendR);
            }

            const float writtenL = tapeSample (inGain * sendL + fbL);
            const float writtenR = tapeSample (inGain * sendR + fbR);
            tapeL[w] = writtenL;
            tapeR[w] = writtenR;
            inL[w] = 0.0f;
            inR[w] = 0.0f;

            if (writtenL != 0.0f || writtenR != 0.0f)
                lastSoundWritten = i;

            // -(0 - y) is y, except that a zero of either sign becomes -0: a silent echo then adds
            // -0, which leaves every sample as it is, so a skipped block need not touch the output.
            const float yL = -(0.0f - softLimit (wetGain * wetL));
            const float yR = -(0.0f - softLimit (wetGain * wetR));
            blockPeak = juce::jmax (blockPeak, std::abs (yL), std::abs (yR));

            if (outL != nullptr) outL[i] += yL;
            if (outR != nullptr) outR[i] += yR;

            if (++w == ringLength)
                w = 0;
        }


        tapeLowPass = headLow;
        tapeHighPass = headHigh;
        dampLowPass = damping;
        bandHighPass = sendHigh;
        bandLowPass = sendLow;

        for (auto* pair : { &bandHighPass, &bandLowPass, &dampLowPass, &tapeLowPass, &tapeHighPass })
            for (auto& f : *pair)
                f.settle();
       #endif

        silentWrites = juce::jmin (ringLength, lastSoundWritten >= 0 ? n - 1 - lastSoundWritten : silentWrites + n);
        feedbackSmoother = fbRamp;
        inputGateSmoother = gate;
    }

    writeIndex = w;
    wowPhase = wow;
    flutterPhase = flutter;
    sandHPhase = wanderPhase;
    smoothedDelay = glide;

    meter.store (meter.load (std::memory_order_relaxed) * 0.85f + blockPeak * 0.15f, std::memory_order_relaxed);
}
