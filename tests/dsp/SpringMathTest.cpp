#include "dsp/SpringMath.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

// The fast tanh stands in for the library's wherever the springs saturate: it must stay within
// 1e-6 of the true value everywhere, keep tiny signals exact in relative terms, be odd, and give
// the same bits in its scalar and SSE forms.
TEST (SpringMath, TanhApproximationStaysWithinOneMillionth)
{
    double worst = 0.0, worstAt = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) i * 6.0e-5f;
        const double error = std::abs ((double) SpringMath::tanhApprox (x) - std::tanh ((double) x));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LT (worst, 1.0e-6) << "at " << worstAt;

    for (const float x : { 1.0e-30f, 3.0e-12f, 1.0e-6f, 2.0e-4f, 0.01f })
    {
        EXPECT_NEAR (SpringMath::tanhApprox (x) / std::tanh ((double) x), 1.0, 1.0e-6) << x;
        EXPECT_EQ (SpringMath::tanhApprox (-x), -SpringMath::tanhApprox (x));
    }

    EXPECT_EQ (SpringMath::tanhApprox (0.0f), 0.0f);
    EXPECT_NEAR (SpringMath::tanhApprox (1.0e30f), 1.0f, 1.0e-7f);
    EXPECT_NEAR (SpringMath::tanhApprox (-std::numeric_limits<float>::infinity()), -1.0f, 1.0e-7f);
    EXPECT_LE (std::abs (SpringMath::tanhApprox (std::numeric_limits<float>::quiet_NaN())), 1.0f);
}

#if VELTRANE_SSE2
TEST (SpringMath, TanhApproximationGivesTheSameBitsInBothForms)
{
    for (int i = -40000; i <= 40000; ++i)
    {
        alignas (16) float in[4] = { (float) i * 3.1e-4f, (float) i * -1.7e-5f, (float) i * 2.3e-3f, (float) i * 1.0e-8f };
        alignas (16) float out[4];
        _mm_store_ps (out, SpringMath::tanhApprox (_mm_load_ps (in)));

        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (out[k], SpringMath::tanhApprox (in[k])) << in[k];
    }
}
#endif
