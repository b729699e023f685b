#include "dsp/TapeDelay.h"
#include "panels/siren/MiniDelayControls.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the click actions of a switch while keeping them.
    void countClicks (juce::Button& button, int& clicks)
    {
        button.onClick = [&clicks, action = button.onClick]
        {
            ++clicks;
            action();
        };
    }
}

TEST (MiniDelayControls, SwitchesStartFromTheEcho)
{
    for (bool state : { false, true })
    {
        TapeDelay delay;
        delay.enabled = state;
        delay.hold = state;
        MiniDelayControls controls (&delay, "DELAY");

        EXPECT_EQ (controls.onButton.getToggleState(), state);
        EXPECT_EQ (controls.infButton.getToggleState(), state);
        EXPECT_TRUE (controls.onButton.getClickingTogglesState());
        EXPECT_TRUE (controls.infButton.getClickingTogglesState());
        EXPECT_EQ (controls.title, "DELAY");
        EXPECT_EQ (controls.feedbackKnob->slider.getValue(), 0.35);
        EXPECT_FLOAT_EQ ((float) controls.feedbackKnob->slider.getMaximum(), TapeDelay::maxFeedback)
            << "any level the echo takes can be returned to";
        EXPECT_TRUE (controls.isTimerRunning());
        EXPECT_EQ (controls.getTimerInterval(), 100);

        // Building the controls writes nothing.
        EXPECT_EQ (delay.enabled.load(), state);
        EXPECT_EQ (delay.hold.load(), state);
    }
}

TEST (MiniDelayControls, SpinPushesTheFeedbackAndGlidesBackToWhatItFound)
{
    TapeDelay delay;
    MiniDelayControls controls (&delay, "DELAY");

    delay.setFeedback (0.6f);
    delay.enabled = false;

    controls.setSpin (true);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 1.1f);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.05f);
    EXPECT_TRUE (delay.enabled.load()) << "a throw always brings the echo in";
    EXPECT_FLOAT_EQ ((float) controls.feedbackKnob->slider.getValue(), 0.6f) << "FDBK holds the level found";

    controls.setSpin (true); // pressed again while held: still the level the throw found
    controls.setSpin (false);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.6f);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 1.6f);
    EXPECT_TRUE (delay.enabled.load());

    // A release without a throw moves nothing.
    delay.setFeedback (0.2f);
    controls.setSpin (false);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.2f);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.05f);

    // A level set while the throw is held stands.
    controls.setSpin (true);
    delay.setFeedback (0.9f);
    controls.setSpin (false);
    EXPECT_FLOAT_EQ (delay.feedback.load(), 0.9f);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.05f);
}

TEST (MiniDelayControls, ThrowAndReleaseAreHeard)
{
    // A click into the echo: held SPIN keeps the repeats up, released they die away over the glide.
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    TapeDelay delay;
    delay.prepare ({ rate, (juce::uint32) block, 2 });
    delay.delayMs = 100.0f;
    delay.updateDelaySamples();
    delay.mix = 1.0f;
    delay.wowDepth = 0.0f;
    delay.flutterDepth = 0.0f;
    MiniDelayControls controls (&delay, "DELAY");

    juce::AudioBuffer<float> buffer (2, block);
    const auto run = [&] (double seconds, bool click)
    {
        juce::ScopedNoDenormals noDenormals;
        float peak = 0.0f;
        for (int n = 0; n < (int) (seconds * rate / block); ++n)
        {
            buffer.clear();
            if (click && n == 0)
            {
                buffer.setSample (0, 0, 0.5f);
                buffer.setSample (1, 0, 0.5f);
            }

            delay.addToInput (juce::dsp::AudioBlock<const float> (buffer), 1.0f);
            buffer.clear();
            delay.process (juce::dsp::AudioBlock<float> (buffer));
            peak = juce::jmax (peak, buffer.getMagnitude (0, block));
        }
        return peak;
    };

    controls.setSpin (true);
    const float early = run (0.5, true);
    const float held = run (1.0, false);
    EXPECT_GT (early, 0.0f);
    EXPECT_GT (held, 0.5f * early) << "feedback above unity keeps the repeats going";

    controls.setSpin (false);
    run (1.6, false);
    const float after = run (1.5, false);
    EXPECT_LT (after, 0.2f * held) << "back at 0.31 the repeats die away";
    EXPECT_TRUE (delay.enabled.load());
}

TEST (MiniDelayControls, InfFollowsTheHoldRule)
{
    TapeDelay delay;
    MiniDelayControls controls (&delay, "DELAY");

    // A user click on INF toggles the switch with notification.
    delay.feedbackRampSec = 0.7f;
    controls.infButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.05f);

    controls.infButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 2.2f);

    // Switched off while the freeze already ended elsewhere: no glide is started.
    controls.infButton.setToggleState (true, juce::dontSendNotification);
    delay.feedbackRampSec = 0.7f;
    controls.infButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (delay.hold.load());
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.7f);
}

TEST (MiniDelayControls, TimerFollowsTheEchoWithoutClickActions)
{
    TapeDelay delay;
    MiniDelayControls controls (&delay, "DELAY");
    int onClicks = 0, infClicks = 0;
    countClicks (controls.onButton, onClicks);
    countClicks (controls.infButton, infClicks);

    // The delay panel switches the echo off and a MIDI note freezes it.
    delay.enabled = false;
    delay.feedbackRampSec = 0.9f;
    delay.hold = true;
    controls.timerCallback();

    EXPECT_FALSE (controls.onButton.getToggleState());
    EXPECT_TRUE (controls.infButton.getToggleState());
    EXPECT_EQ (onClicks, 0);
    EXPECT_EQ (infClicks, 0);
    EXPECT_FLOAT_EQ (delay.feedbackRampSec.load(), 0.9f) << "no freeze ramp written by the reconcile";

    // Now the on switch is in step, so switching it on runs its action again.
    controls.onButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (onClicks, 1);
    EXPECT_TRUE (delay.enabled.load());
}

TEST (MiniDelayControls, WithoutAnEchoNothingHappens)
{
    MiniDelayControls controls (nullptr, "DELAY");
    controls.setSpin (true);
    controls.setSpin (false);
    controls.onButton.setToggleState (true, juce::sendNotificationSync);
    controls.infButton.setToggleState (true, juce::sendNotificationSync);
    controls.setFreeze (false);
    controls.timerCallback();

    // Without an echo the throw found no level, and the timer has nothing to follow.
    EXPECT_EQ (controls.feedbackKnob->slider.getValue(), 0.35);
    EXPECT_TRUE (controls.onButton.getToggleState());
    EXPECT_FALSE (controls.infButton.getToggleState());
}
