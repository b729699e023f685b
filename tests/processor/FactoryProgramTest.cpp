/*
 * Checks the factory program set as a host sees it: 28 programs, index 0 named INIT and 1 to 27
 * named from the table below. Selecting a program writes the voice fields, a drive of 4, the siren
 * volume and engine 1, and raises uiRefreshFlag so that an open editor re-reads the siren, while
 * decay and the sends are left as they were. Indices past the end go to the last program, negative
 * indices go to INIT, and INIT loads no sound. The host's parameters show a loaded program only
 * once timerCallback has run.
 */
#include "processor/FactorySirenProgram.h"
#include "processor/KlaxmoorAudioProcessor.h"
#include <gtest/gtest.h>

namespace
{
    // One row per program, holding the voice fields plus the engine-wide volume; route is compared
    // as an integer.
    struct ExpectedProgram
    {
        const char* name;
        int route;
        float pitch, depth, rate, charge, fall, pulseWidth, tone, volume;
    };

    // Host programs 1..27, as the factory sound set defines them.
    const ExpectedProgram expectedPrograms[] {
        { "CLASSIC WAIL",  2, 250, 17.5f, 1.23f, 100, 440, 0.47f, 4000, 0.7f },
        { "BELLS ONE",     1, 255, 5.9f, 7.2f, 20, 20, 0.47f, 4000, 0.62f },
        { "BELLS TWO",     1, 274, 10.3f, 7.2f, 20, 20, 0.47f, 4000, 0.62f },
        { "BELLS THREE",   1, 314, 16.4f, 7.2f, 20, 20, 0.47f, 4200, 0.6f },
        { "SIREN ALARM",   1, 255, 5.9f, 1.45f, 30, 30, 0.47f, 4000, 0.65f },
        { "ALARM FAST",    1, 255, 5.9f, 3.3f, 25, 25, 0.47f, 4000, 0.65f },
        { "DEEP ALARM",    2, 75, 6.5f, 1.46f, 80, 300, 0.47f, 3200, 0.72f },
        { "DEEP PULSER",   1, 92, 0, 3.2f, 10, 10, 0.97f, 3200, 0.72f },
        { "DOT HI",        1, 560, 0, 7.2f, 15, 15, 0.48f, 4600, 0.58f },
        { "DOT MID",       1, 249, 0, 7.2f, 15, 15, 0.48f, 4000, 0.65f },
        { "DOT LOW",       1, 114, 0, 7.2f, 15, 15, 0.44f, 3400, 0.72f },
        { "DIVE",          2, 44, 18.7f, 0.05f, 200, 10400, 0.47f, 3400, 0.7f },
        { "DIP N RISE",    2, 50, 43.5f, 0.05f, 3000, 6000, 0.47f, 3800, 0.66f },
        { "DUB RAY ONE",   0, 183, 0, 0.55f, 100, 300, 0.47f, 3600, 0.7f },
        { "DUB RAY TWO",   0, 405, 0, 0.55f, 100, 300, 0.47f, 4000, 0.66f },
        { "SPECTRE TRAIN", 2, 346, 7.2f, 1.5f, 90, 320, 0.47f, 4000, 0.64f },
        { "SPECTRE LOW",   2, 158, 6.8f, 1.47f, 110, 300, 0.47f, 3500, 0.7f },
        { "SKY RISER",     2, 790, 17.1f, 0.05f, 5000, 3000, 0.47f, 4800, 0.55f },
        { "GROUND RISER",  2, 42, 35.5f, 0.05f, 3500, 3000, 0.47f, 3600, 0.68f },
        { "RED CANNON",    1, 86, 0, 7.2f, 10, 10, 0.95f, 3200, 0.72f },
        { "RAY BLASTER",   2, 155, 4.6f, 3.3f, 40, 100, 0.47f, 3600, 0.68f },
        { "RAY BLASTER 2", 2, 331, 5.7f, 3.25f, 45, 110, 0.47f, 4000, 0.64f },
        { "PULSE WAVE HI", 2, 248, 11.8f, 1.5f, 90, 320, 0.47f, 4000, 0.66f },
        { "PULSE WAVE",    2, 116, 11.1f, 1.47f, 90, 320, 0.47f, 3400, 0.7f },
        { "PURE TONE HI",  0, 311, 0, 0.55f, 100, 300, 0.47f, 4000, 0.66f },
        { "PURE TONE LOW", 0, 254, 0, 0.55f, 100, 300, 0.47f, 3800, 0.68f },
        { "PURE TONE MID", 0, 272, 0, 0.55f, 100, 300, 0.47f, 3900, 0.67f },
    };

    // Reads each atomic on the voice and compares it with the row; drive is not in the row because
    // it is expected to be 4 for every program.
    void expectVoiceHolds (KlaxmoorAudioProcessor& p, const ExpectedProgram& e)
    {
        const auto& voice = p.sirenEngine.voice;
        EXPECT_EQ (voice.route.load(), e.route);
        EXPECT_FLOAT_EQ (voice.pitch.load(), e.pitch);
        EXPECT_FLOAT_EQ (voice.depth.load(), e.depth);
        EXPECT_FLOAT_EQ (voice.rate.load(), e.rate);
        EXPECT_FLOAT_EQ (voice.charge.load(), e.charge);
        EXPECT_FLOAT_EQ (voice.fall.load(), e.fall);
        EXPECT_FLOAT_EQ (voice.pulseWidth.load(), e.pulseWidth);
        EXPECT_FLOAT_EQ (voice.tone.load(), e.tone);
        EXPECT_FLOAT_EQ (voice.drive.load(), 4.0f) << "every program drives the voice at 4";
        EXPECT_FLOAT_EQ (p.sirenEngine.volume.load(), e.volume);
    }
}

TEST (FactoryPrograms, HostsSeeInitAndTwentySevenNamedPrograms)
{
    KlaxmoorAudioProcessor p;
    // INIT plus the 27 factory programs.
    ASSERT_EQ (p.getNumPrograms(), 28);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "INIT");

    for (int program = 1; program <= 27; ++program)
        EXPECT_EQ (p.getProgramName (program), expectedPrograms[program - 1].name) << "program " << program;

    // Any name lookup outside 0..27, negative or too high, reports INIT rather than failing.
    for (const int outside : { -1, -100, 28, 1000 })
        EXPECT_EQ (p.getProgramName (outside), "INIT") << "index " << outside;

    // Keeps the table behind the processor the same length as the host's list of named programs.
    ASSERT_EQ (FactorySirenProgram::table().size(), 27u);
}

TEST (FactoryPrograms, EveryProgramLoadsItsVoiceAndVolume)
{
    for (int program = 1; program <= 27; ++program)
    {
        const auto& expected = expectedPrograms[program - 1];
        SCOPED_TRACE (expected.name);
        KlaxmoorAudioProcessor p;
        // Non-default values written before loading show which fields a program overwrites: drive
        // must come back as 4, while decay and delaySend must keep 2.0 and 0.3.
        p.sirenEngine.voice.drive = 7.5f;
        p.sirenEngine.decay = 2.0f;
        p.mix.delaySend = 0.3f;

        p.setCurrentProgram (program);

        EXPECT_EQ (p.getCurrentProgram(), program);
        EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), expected.name);
        expectVoiceHolds (p, expected);
        EXPECT_EQ (p.sirenEngine.engine.load(), 1);
        EXPECT_FLOAT_EQ (p.sirenEngine.decay.load(), 2.0f) << "programs leave the release alone";
        EXPECT_FLOAT_EQ (p.mix.delaySend.load(), 0.3f) << "programs leave the sends alone";
        EXPECT_EQ (p.uiRefreshFlag.load(), 1) << "an open editor re-reads the siren";
    }
}

TEST (FactoryPrograms, OutOfRangeIndicesAndInit)
{
    KlaxmoorAudioProcessor p;

    // An index of 40 is clamped to 27, so the last row (PURE TONE MID) is loaded.
    p.setCurrentProgram (40);
    EXPECT_EQ (p.getCurrentProgram(), 27);
    expectVoiceHolds (p, expectedPrograms[26]);

    // Loads program 5 and then clears the flag, so the voice left by INIT and the flag raised by
    // INIT can both be checked.
    p.setCurrentProgram (5);
    p.uiRefreshFlag = 0;

    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (p.getCurrentProgram()), "INIT");
    // INIT changes no sound, so program 5's voice (row index 4) is still in place.
    expectVoiceHolds (p, expectedPrograms[4]);
    EXPECT_EQ (p.sirenProgram.get().presetName, "") << "the program screen names no program";
    EXPECT_EQ (p.uiRefreshFlag.load(), 1) << "INIT loads nothing, yet an open window shows its screen";

    p.setCurrentProgram (5);
    p.uiRefreshFlag = 0;
    // A negative index goes to INIT (0) rather than being clamped to program 1, and the voice
    // again stays program 5's.
    p.setCurrentProgram (-3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    expectVoiceHolds (p, expectedPrograms[4]);
    EXPECT_EQ (p.uiRefreshFlag.load(), 1);
}

TEST (FactoryPrograms, AProgramShowsInTheHostParametersAtTheNextTick)
{
    KlaxmoorAudioProcessor p;
    // Program 18 has a pitch of 790, a depth of 17.1, a rate of 0.05 and a volume of 0.55.
    p.setCurrentProgram (18);  // SKY RISER
    // Loading writes only the engine; the host parameters follow on this tick.
    p.timerCallback();

    const auto shows = [&p] (const char* id)
    {
        auto* param = p.parameters.getParameter (id);
        // Turns the parameter's normalised value back into its plain value.
        return param->convertFrom0to1 (param->getValue());
    };

    // Pitch gets the widest tolerance because it lies on a skewed range reaching up to 2200, where
    // one normalised step covers more hertz.
    EXPECT_NEAR (shows ("dr1Pitch"), 790.0f, 0.05f);
    EXPECT_NEAR (shows ("dr1Depth"), 17.1f, 1e-3f);
    EXPECT_NEAR (shows ("dr1Speed"), 0.05f, 1e-4f);
    EXPECT_NEAR (shows ("sirenVol"), 0.55f, 1e-5f);
}
