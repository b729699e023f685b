#include "dsp/SirenRig.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int attackSamples = 192; // 4 ms at 48 kHz

    // Peak of each stretch of `length` samples, so the envelope can be followed through the audio.
    std::vector<float> stretchPeaks (const std::vector<float>& audio, int length)
    {
        std::vector<float> peaks;
        for (size_t start = 0; start + (size_t) length <= audio.size(); start += (size_t) length)
            peaks.push_back (SignalMeasure::peak (audio.data() + start, length));
        return peaks;
    }
}

TEST (SirenEnvelopeReset, ARequestedResetAttacksFromSilenceAtTheNextBlock)
{
    SirenRig rig;
    rig.startSteadyTone (500.0f);
    const auto steady = rig.render (0.02);
    const float full = SignalMeasure::peak (steady.data(), (int) steady.size());
    ASSERT_GT (full, 0.05f);
    ASSERT_FLOAT_EQ (rig.engine.env.load(), 1.0f);

    // Asked from the user interface while the gate stays open: the envelope is not touched there.
    rig.engine.requestEnvelopeReset();
    EXPECT_FLOAT_EQ (rig.engine.env.load(), 1.0f);

    const auto restarted = rig.renderSamples (2 * attackSamples);
    EXPECT_FALSE (rig.engine.envResetRequest.load()) << "taken up by the block";
    EXPECT_FLOAT_EQ (rig.engine.level.load(), 1.0f);

    // The first 4 ms rise from silence: each 24-sample stretch stays under the linear attack.
    const auto peaks = stretchPeaks (restarted, 24);
    for (size_t i = 0; i < (size_t) attackSamples / 24; ++i)
        EXPECT_LE (peaks[i], full * (float) (i + 1) * 24.0f / (float) attackSamples * 1.05f + 1.0e-4f) << "stretch " << i;

    EXPECT_LT (peaks[0], 0.2f * full);

    // The second 4 ms play at full level again (a whole period of the tone is looked at).
    EXPECT_GT (SignalMeasure::peak (restarted.data() + 2 * attackSamples - 96, 96), 0.95f * full);
}

TEST (SirenEnvelopeReset, WithoutARequestTheEnvelopeHolds)
{
    SirenRig rig;
    rig.startSteadyTone (500.0f);
    const auto steady = rig.render (0.02);
    const float full = SignalMeasure::peak (steady.data(), (int) steady.size());

    const auto next = rig.renderSamples (2 * attackSamples);
    EXPECT_GT (SignalMeasure::peak (next.data(), 96), 0.95f * full) << "the first period plays at full level";
}

TEST (SirenEnvelopeReset, TakenUpOnceAndAtTheStartOfABlock)
{
    SirenRig rig (48);
    rig.startSteadyTone (500.0f);

    rig.engine.requestEnvelopeReset();
    rig.renderSamples (48);
    EXPECT_NEAR (rig.engine.level.load(), 0.25f, 1.0e-5f);

    // Later blocks carry on from there: the request does not repeat.
    rig.renderSamples (48);
    EXPECT_NEAR (rig.engine.level.load(), 0.5f, 1.0e-5f);

    // A request made while the siren is closed and silent changes nothing audible.
    rig.render (0.1);
    rig.engine.setGate (false);
    rig.render (0.5);
    ASSERT_EQ (rig.engine.env.load(), 0.0f);
    rig.engine.requestEnvelopeReset();
    rig.engine.setGate (true);
    rig.renderSamples (48);
    EXPECT_NEAR (rig.engine.level.load(), 0.25f, 1.0e-5f);
}
