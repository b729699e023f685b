#include "panels/siren/MiniDelayControls.h"

#include "dsp/TapeDelay.h"

#include <cmath>

MiniDelayControls::MiniDelayControls (TapeDelay* delayToControl, const juce::String& titleText)
    : delay (delayToControl), title (titleText)
{
    onButton.setClickingTogglesState (true);
    onButton.setToggleState (delay != nullptr && delay->enabled.load(), juce::dontSendNotification);
    onButton.onClick = [this]
    {
        if (delay != nullptr)
            delay->enabled.exchange (onButton.getToggleState());
    };

    feedbackKnob = makeKnobComponent ("FDBK", 0.0, TapeDelay::maxFeedback, 0.35);

    infButton.setClickingTogglesState (true);
    infButton.setToggleState (delay != nullptr && delay->hold.load(), juce::dontSendNotification);
    infButton.onClick = [this]
    {
        if (delay != nullptr)
            delay->setHold (infButton.getToggleState());
    };

    addAndMakeVisible (onButton);
    addAndMakeVisible (*feedbackKnob);
    addAndMakeVisible (infButton);

    startTimer (100);
}

MiniDelayControls::~MiniDelayControls()
{
    stopTimer();
}

void MiniDelayControls::setSpin (bool pressed)
{
    if (delay == nullptr)
        return;

    if (pressed)
    {
        if (! throwHeld)
        {
            const float found = delay->feedback.load();
            feedbackKnob->slider.setValue (std::isfinite (found) ? found : 0.35f, juce::dontSendNotification);
            throwHeld = true;

            // On record with the echo before the feedback moves: a session saved while the throw
            // is held keeps this level.
            delay->beginThrow (spinFeedback, (float) feedbackKnob->slider.getValue());
        }

        // The on switch may not have caught up yet with an echo switched off elsewhere (its click
        // action would then not run), yet a throw always brings the echo in.
        delay->enabled.exchange (true);
        delay->setFeedback (spinFeedback);
        return;
    }

    if (! throwHeld)
        return;

    throwHeld = false;

    const auto level = (float) feedbackKnob->slider.getValue();
    const float restored = std::isfinite (level) ? juce::jlimit (0.0f, TapeDelay::maxFeedback, level) : 0.35f;

    // Only over the throw's own level: one set during the throw (FEEDBACK, a preset, a session,
    // the host), even while this runs, is the last word.
    delay->endThrow (restored, spinReleaseRampSec);
}

void MiniDelayControls::setFreeze (bool frozen)
{
    if (delay != nullptr)
        delay->setHold (frozen);

    infButton.setToggleState (frozen, juce::dontSendNotification);
}

void MiniDelayControls::timerCallback()
{
    if (delay == nullptr)
        return;

    const bool enabled = delay->enabled.load();
    const bool hold = delay->hold.load();

    if (onButton.getToggleState() != enabled)
        onButton.setToggleState (enabled, juce::dontSendNotification);

    if (infButton.getToggleState() != hold)
        infButton.setToggleState (hold, juce::dontSendNotification);
}
