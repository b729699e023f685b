/*
 * Checks that every crash trigger strikes the spring reverb with the right strength and in the
 * right block. Each case renders a fresh PlayedProcessor twice, once driven by the trigger and
 * once by direct crash() calls, and compares the audio sample by sample. A separate test checks
 * that a strike made just before releaseResources and prepareToPlay leaves no sound once playback
 * starts again.
 */
#include "processor/PlayedProcessor.h"
#include "support/SignalMeasure.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>

// A crash is heard only through the spring reverb. Each case plays the same blocks twice: once
// through the trigger under test, once with the reverb struck directly with the strength (and at
// the block) the trigger should produce. Identical output means the trigger struck exactly so.
namespace
{
    // Each render runs this many blocks; the latest action in any case sits at block 9, so the
    // later blocks carry the reverb tail into the comparison.
    constexpr int blocks = 24;

    using BlockAction = std::function<void (PlayedProcessor&)>;

    // Builds a new processor on every call so the trigger render and the expected render start
    // from identical state. Each action runs before its block is played, and the stereo output is
    // laid end to end, so block 3 fills samples 3 * blockSize up to 4 * blockSize - 1.
    juce::AudioBuffer<float> renderCrashes (const std::map<int, BlockAction>& beforeBlock)
    {
        PlayedProcessor played;
        played.processor.tapeDelay.enabled = false;  // only the spring: nothing else may differ

        juce::AudioBuffer<float> heard (2, blocks * PlayedProcessor::blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            // A map key holds at most one action per block; two actions in the same block have to
            // be joined with both().
            if (const auto action = beforeBlock.find (b); action != beforeBlock.end())
                action->second (played);

            const auto block = played.play();
            for (int c = 0; c < 2; ++c)
                heard.copyFrom (c, b * PlayedProcessor::blockSize, block, c, 0, PlayedProcessor::blockSize);
        }

        return heard;
    }

    // Strikes the reverb directly and so bypasses every trigger path; this is the reference the
    // triggers are measured against.
    BlockAction strike (float strength)
    {
        return [strength] (PlayedProcessor& p) { p.processor.springReverb.crash (strength); };
    }

    BlockAction note (const juce::MidiMessage& message)
    {
        // Queues the MIDI message at the render's current position before the block plays, so the
        // trigger acts within that same block.
        return [message] (PlayedProcessor& p) { p.render.addMidi (message, p.render.position); };
    }

    BlockAction crashParameter (float value)
    {
        // Moves the host parameter named "crash", the route a host takes when automating the
        // crash.
        return [value] (PlayedProcessor& p) { p.render.setParameter ("crash", value); };
    }

    BlockAction both (BlockAction first, BlockAction second)
    {
        // Runs first and then second in one block; the last case depends on this order.
        return [first, second] (PlayedProcessor& p) { first (p); second (p); };
    }

    // Demands exact equality with no tolerance, so a strength that differs by one float step, or a
    // strike one block late, fails. Both buffers come from renderCrashes and so share one size.
    bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return false;
        return true;
    }

    float loudness (const juce::AudioBuffer<float>& heard)
    {
        // RMS of the left channel only.
        return SignalMeasure::rms (heard.getReadPointer (0), heard.getNumSamples());
    }
}

TEST (CrashTrigger, EachTriggerStrikesTheSpringAsExpected)
{
    // Every comparison below is between crashes: a silent spring would make them all pass.
    ASSERT_GT (loudness (renderCrashes ({ { 0, strike (1.0f) } })), 0.01f) << "the spring reverb must sound a crash";

    // trigger is what the host or panel does; expected is the direct strikes it should amount to.
    struct Case
    {
        const char* what;
        std::map<int, BlockAction> trigger, expected;
    };

    // Strength follows velocity / 127 with a floor: velocity 64 gives 64/127 ≈ 0.504, while
    // velocity 1 would give about 0.008 and is raised to 0.05. The MIDI channel plays no part (1,
    // 16 and 10 are used). The parameter strikes on a rise: 0.6 and then 1.0 again do not
    // re-strike, and only after it falls to 0.0 at block 7 does 1.0 at block 9 strike. A rise and
    // a request in the same block give one strike in that block and one in the next.
    const Case cases[] {
        { "note 45 at velocity 127 strikes at full strength",
          { { 2, note (noteOn (1, 45, 127)) } }, { { 2, strike (1.0f) } } },
        { "note 45 at velocity 1 strikes at the least strength",
          { { 2, note (noteOn (16, 45, 1)) } }, { { 2, strike (0.05f) } } },
        { "note 45 at velocity 64 strikes at half strength",
          { { 2, note (noteOn (10, 45, 64)) } }, { { 2, strike (64.0f / 127.0f) } } },
        { "the note-off of 45 does nothing",
          { { 2, note (noteOn (1, 45, 90)) }, { 4, note (noteOff (1, 45)) } }, { { 2, strike (90.0f / 127.0f) } } },
        { "a crash parameter held on strikes once",
          { { 1, crashParameter (1.0f) } }, { { 1, strike (1.0f) } } },
        { "the crash parameter must fall before it strikes again",
          { { 1, crashParameter (1.0f) }, { 3, crashParameter (0.6f) }, { 5, crashParameter (1.0f) },
            { 7, crashParameter (0.0f) }, { 9, crashParameter (1.0f) } },
          { { 1, strike (1.0f) }, { 9, strike (1.0f) } } },
        { "each editor request strikes once",
          { { 1, [] (PlayedProcessor& p) { p.processor.crashRequest = 1; } },
            { 6, [] (PlayedProcessor& p) { p.processor.crashRequest = 1; } } },
          { { 1, strike (1.0f) }, { 6, strike (1.0f) } } },
        { "a parameter rise and a request in one block strike in that block and the next",
          { { 1, both (crashParameter (1.0f), [] (PlayedProcessor& p) { p.processor.crashRequest = 1; }) } },
          { { 1, strike (1.0f) }, { 2, strike (1.0f) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto heard = renderCrashes (c.trigger);
        // Guards against a trigger that produces silence, which its expected render could also
        // produce.
        EXPECT_GT (loudness (heard), 0.0f);
        EXPECT_TRUE (sameAudio (heard, renderCrashes (c.expected)));
    }

    // Strengths of 1.0 against 0.05 must give more than 1.5 times the RMS.
    EXPECT_GT (loudness (renderCrashes ({ { 2, note (noteOn (1, 45, 127)) } })),
               1.5f * loudness (renderCrashes ({ { 2, note (noteOn (1, 45, 1)) } })))
        << "a harder note crashes louder";
}

TEST (CrashTrigger, ACrashStruckAsTheHostStopsAudioIsNotHeardWhenItStartsAgain)
{
    // The springs' delay lines hold a strike back for about 55 ms: listen for a quarter of a second.
    constexpr int blocksToListen = 48;
    // Takes the loudest block RMS over the listening window, so a strike delayed by the delay
    // lines is still caught.
    const auto listen = [] (PlayedProcessor& played)
    {
        float loudest = 0.0f;
        for (int b = 0; b < blocksToListen; ++b)
            loudest = std::max (loudest, loudness (played.play()));
        return loudest;
    };

    PlayedProcessor playing, stopped;
    // Both processors play one block before the strike, so they differ only in what happens
    // afterwards.
    for (auto* played : { &playing, &stopped })
    {
        played->play();
        played->processor.springReverb.crash (1.0f);  // the reverb panel's CRASH button
    }

    // Stopping and restarting at the same rate and block size has to discard the strike still
    // pending in the springs; listen then has to return exactly zero.
    stopped.processor.releaseResources();
    stopped.processor.prepareToPlay (PlayedProcessor::sampleRate, PlayedProcessor::blockSize);

    EXPECT_GT (listen (playing), 0.01f) << "struck while playing, it is heard";
    EXPECT_EQ (listen (stopped), 0.0f) << "struck as audio stopped, it is gone";
}
