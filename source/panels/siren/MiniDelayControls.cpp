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

    feedbackKnob = makeKnobComponent ("FDBK", 0.0, 0.95, 0.35);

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
        // The on switch may not have caught up yet with an echo switched off elsewhere (its click
        // action would then not run), yet a throw always brings the echo in.
        delay->enabled.exchange (true);
        delay->setFeedback (spinFeedback);
        return;
    }

    const auto level = (float) feedbackKnob->slider.getValue();
    const float restored = std::isfinite (level) ? juce::jlimit (0.0f, TapeDelay::maxFeedback, level) : 0.35f;

    // The longer ramp first, so the audio thread never pairs the new target with the throw's 50 ms.
    delay->feedbackRampSec.exchange (spinReleaseRampSec);
    delay->feedback.exchange (restored);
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
