#pragma once

#include "ui/KnobComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class TapeDelay;

/**
    The siren section's handle on the tape echo: its on and freeze switches, the feedback level a
    SPIN throw returns to (the level it found when the throw began), and the throw itself. It has no visible area of its own; the siren
    panel's SPIN action and the editor's INF pad reach it.

    A 100 ms timer keeps the two switches in step with the echo when something else changes it,
    without running their click actions.
*/
class MiniDelayControls : public juce::Component,
                          public juce::Timer
{
public:
    /** `delayToControl` may be null (the switches then act on nothing). */
    MiniDelayControls (TapeDelay* delayToControl, const juce::String& title);
    ~MiniDelayControls() override;

    /**
        Pressed: the FDBK holder takes the echo's feedback as found and the throw goes on record
        with the echo (a session saved while it is held keeps that level), the echo is switched
        in and its feedback pushed to 1.1 within 50 ms, so the repeats grow; a press while a throw
        is held keeps the level the throw found. Released: the feedback glides over 1.6 s back to
        the FDBK level, unless something else (FEEDBACK, a delay preset, a session, the host) set
        another level during the throw, up to the release's own write: that one stands. A release
        without a throw, or after a restored session forgot it, does nothing.
    */
    void setSpin (bool pressed);

    /** Freezes the echo or ends its freeze directly, whatever the INF switch showed, and shows the state. */
    void setFreeze (bool frozen);

    /** Reconciles the switches with the echo's `enabled` and `hold`, without notification. */
    void timerCallback() override;

    /** The feedback of a held SPIN, and how long a released one takes to glide back. */
    static constexpr float spinFeedback = 1.1f;
    static constexpr float spinReleaseRampSec = 1.6f;

    TapeDelay* const delay;
    const juce::String title;
    juce::TextButton onButton { "ON" };
    std::unique_ptr<KnobComponent> feedbackKnob;
    juce::TextButton infButton { "INF" };

private:
    bool throwHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniDelayControls)
};
